#pragma once
// Text search over a column of the grid's rows (the grid's FindText).

#include <QFlags>
#include <QString>

class TRowStore;

enum TSearchOption {
    soCaseInsensitive = 0x1,
    soContinueFromTop = 0x2,
    soFromSelected = 0x4,
    soSearchInvisible = 0x8,
    soExactMatch = 0x10,
    // The cell names the same file as the text: their normal forms
    // (NormalPath) are equal, code unit by code unit. Case and the other
    // options' containment do not apply.
    soSameFile = 0x20,
};
Q_DECLARE_FLAGS(TSearchOptions, TSearchOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSearchOptions)

// The first row from the start on whose cell in column `col` matches `text`,
// or -1. The scan starts after `focusedRow` with soFromSelected (at row 0 when
// no row has the focus) and at row 0 otherwise, passing over the rows that
// the grid's filter hides unless soSearchInvisible is given; with soFromSelected and
// soContinueFromTop a second scan runs from row 0. Case-insensitive without
// soExactMatch is containment of the lower-cased texts; an empty text is in no
// cell by containment.
int FindRow(const TRowStore& rows, int col, const QString& text, TSearchOptions options,
            int focusedRow);
