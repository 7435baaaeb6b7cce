#pragma once
// Cells addressed by name (the grid's CellByName): a row or column argument is
// a keyword ("First", "Last", "Selected", in any case, before anything else),
// a column's component name (columns only, in any case), or an index as a
// number or as text.

#include <QVariant>

#include <optional>

// The row an argument names, or nothing when it names none (an index out of
// range is still returned: the cell access checks it).
std::optional<int> RowOfName(const QVariant& row, int rowCount, int focusedRow);
std::optional<int> ColumnOfName(const QVariant& col, int selectedColumn);
// The index of the column with that component name, compared without regard
// to case; -1 for none.
int ColumnIndexOfName(const QString& name);
