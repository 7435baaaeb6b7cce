/*
 * Keeps one grid column's attributes. Caption, hint, sort type, default width, fixed size and
 * alignment start from the column's ColumnDefs entry. Width, position and visibility are read from
 * and written to the grid's horizontal header at the column's logical index; the sorted mark is
 * kept by the grid. A change of alignment asks the grid to redraw that column.
 */
#include "ui/grid/uItemGridColumn.h"

#include "ui/grid/uItemGrid.h"

#include <QHeaderView>

#include <algorithm>

TItemGridColumn::TItemGridColumn(TItemGrid* grid, int index)
    : fGrid(grid), fIndex(index), fName(ColumnName(index)),
      fCaption(QString::fromUtf16(ColumnDefs[index].Caption)),
      fHint(QString::fromUtf16(ColumnDefs[index].Hint)), fSortType(ColumnDefs[index].SortType),
      fWidth(ColumnDefs[index].Width), fFixedSize(ColumnDefs[index].FixedSize),
      fAlignment(ColumnDefs[index].Alignment) {}

int TItemGridColumn::Width() const {
    const QHeaderView* h = fGrid->horizontalHeader();
    // A hidden or zero-width section reports the last width set or the default, so the width
    // survives hiding.
    if (!h->isSectionHidden(fIndex) && h->sectionSize(fIndex) > 0)
        return h->sectionSize(fIndex);
    return fWidth;
}

void TItemGridColumn::SetWidth(int Value) {
    // Widths below 8 become 8: SetWidth(3) stores and applies 8.
    fWidth = std::max(Value, 8);
    fGrid->horizontalHeader()->resizeSection(fIndex, fWidth);
}

int TItemGridColumn::Position() const {
    return fGrid->horizontalHeader()->visualIndex(fIndex);
}

void TItemGridColumn::SetPosition(int Value) {
    QHeaderView* h = fGrid->horizontalHeader();
    // Out-of-range positions are clamped: with nine columns, 20 becomes 8 and -1 becomes 0.
    const int to = std::clamp(Value, 0, ColumnCount - 1);
    const int from = h->visualIndex(fIndex);
    if (from != to)
        h->moveSection(from, to);
}

bool TItemGridColumn::Visible() const {
    return !fGrid->horizontalHeader()->isSectionHidden(fIndex);
}

void TItemGridColumn::SetVisible(bool Value) {
    fGrid->horizontalHeader()->setSectionHidden(fIndex, !Value);
}

bool TItemGridColumn::Sorted() const {
    return fGrid->SortedColumn() == fIndex;
}

void TItemGridColumn::SetSorted(bool Value) {
    // The grid holds the single sorted mark, so setting it here clears it on any other column.
    fGrid->SetSortMark(fIndex, Value);
}

void TItemGridColumn::SetAlignment(TAlignment Value) {
    fAlignment = Value;
    fGrid->ColumnChanged(fIndex);
}
