#pragma once
// Sorting the grid's rows by a column: text columns by their code units,
// case-sensitive; number, image and date columns by value.

#include <vector>

class TRowStore;

// The order that puts the rows in the column's order: result[new index] is the
// row's present index. Rows with equal keys keep their present order, so a
// sort never shuffles rows needlessly. Reads the rows, changes nothing.
std::vector<int> SortedOrder(const TRowStore& rows, int col, bool ascending);
