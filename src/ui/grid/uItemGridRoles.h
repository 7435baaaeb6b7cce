#pragma once
// What the grid's model answers besides Qt's own roles. Qt::DisplayRole is the
// text a cell shows ("45%" for a progress cell, none for the type image),
// Qt::EditRole the cell's text form as the table file holds it,
// Qt::DecorationRole the type image, Qt::TextAlignmentRole the column's
// alignment, Qt::AccessibleTextRole what a screen reader reads (the type in
// words, "40 %"), Qt::AccessibleDescriptionRole why the row's file is marked. Views, delegates and
// proxies read the rows through these roles, never through the row store.

#include "platform/FileCheck.h"

#include <QVariant>
#include <QtCore/qnamespace.h>

enum TGridRole : int {
    // The cell's value: the text of a text cell, the number of a number,
    // progress or date cell (a double), the type code of an image cell (an int).
    grValue = Qt::UserRole + 1,
    // The percentage of a progress cell (a double); nothing in other columns.
    grProgress,
    // The row is selected (bool).
    grSelected,
    // The row has the focus: the grid's SelectedRow (bool).
    grFocused,
    // Whether the row's file was found: a TFileState as an int. A row whose
    // file is missing or does not answer is drawn greyed, with a mark in the
    // Type cell, and Qt::ToolTipRole says why.
    grFileState,
};

// The tooltip of a row in that state ("File not found: <path>"); none for a
// file that is there or not checked.
QVariant FileStateToolTip(TFileState state, QStringView path);

// The type of an entry in words, as the Type cell's tooltip and a screen
// reader say it: "Audio", "Video", "Picture", "Document", "Archive",
// "Program", or "Other" for any other type code.
QString TypeWord(int type);
