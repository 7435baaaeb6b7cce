/*
 * TGridSelection stores focus and anchor as row indices and the selection itself in the rows'
 * Selected flags. Every gesture goes through SelectOnly, SelectRange or SetSelected. fFirstSlot
 * and fLastSlot bound the pool slots that may hold a selected row, so SelectOnly clears only that
 * span. After the store sorts, reverses, removes, hides or clears rows, the matching notification
 * (Permuted, Reversed, RowRemoved, HiddenRowsLeft, Cleared) must be called to keep focus and
 * anchor on the right rows.
 */
#include "ui/grid/uGridSelection.h"

#include "ui/grid/uGridRows.h"

#include <algorithm>
#include <cstdint>

bool TGridSelection::Selected(int row) const {
    return row >= 0 && row < fRows.RowCount() && fRows.Row(row).Selected;
}

void TGridSelection::SetSelected(int row, bool value) {
    if (row < 0 || row >= fRows.RowCount())
        return;
    TGridRow& r = fRows.Row(row);
    r.Selected = value && !r.Hidden; // what the filter hides stays out
    if (r.Selected)
        MaySelect(row);
}

void TGridSelection::MaySelect(int row) {
    // Slots, not row indices, stay with rows when they are sorted, so the span stays valid after a
    // Permute.
    const std::size_t slot = std::size_t(fRows.SlotOf(row));
    fFirstSlot = std::min(fFirstSlot, slot);
    fLastSlot = std::max(fLastSlot, slot);
}

void TGridSelection::SelectOnly(int row) {
    // Only the slots that may hold a selected row are cleared: a search that
    // finds row after row (the duplicates of an import) does not walk the
    // whole table each time.
    TRowPool& pool = fRows.Pool();
    // An empty span (first SIZE_MAX, last 0) runs no iteration. Example: selections in slots 3 and
    // 40 clear slots 3 through 40.
    for (std::size_t slot = fFirstSlot; slot <= fLastSlot && slot < pool.size(); ++slot)
        pool[slot].Selected = false;
    // The span is emptied before SetSelected adds the new row's slot.
    fFirstSlot = SIZE_MAX;
    fLastSlot = 0;
    SetSelected(row, true);
}

void TGridSelection::SelectRange(int from, int to, bool keepOthers) {
    const int n = fRows.RowCount();
    const int lo = std::max(0, std::min(from, to));
    // Example: from -3, to 7 with 5 rows gives lo 0 and hi 4; with no rows hi is -1 and nothing is
    // selected.
    const int hi = std::min(n - 1, std::max(from, to));
    for (int i = 0; i < n; ++i) {
        if (i >= lo && i <= hi) {
            fRows.Row(i).Selected = !fRows.Row(i).Hidden; // what the filter hides stays out
            if (fRows.Row(i).Selected)
                MaySelect(i);
        } else if (!keepOthers) {
            // Clearing a row does not narrow the slot span; it only has to cover every selected
            // slot, not fit them.
            fRows.Row(i).Selected = false;
        }
    }
}

void TGridSelection::Click(int row, bool ctrl, bool shift) {
    // A Shift range leaves the anchor where it was; Shift with no anchor falls through to the Ctrl
    // or plain case.
    if (shift && fAnchor >= 0) {
        SelectRange(fAnchor, row, ctrl);
    } else if (ctrl) {
        SetSelected(row, !Selected(row));
        fAnchor = row;
    } else {
        SelectOnly(row);
        fAnchor = row;
    }
    fFocused = row;
}

bool TGridSelection::DragTo(int row) {
    if (fAnchor < 0 || row < 0 || row == fFocused)
        return false;
    SelectRange(fAnchor, row, false);
    fFocused = row;
    return true;
}

void TGridSelection::MoveFocus(int target, bool ctrl, bool shift) {
    if (shift && fAnchor >= 0) {
        SelectRange(fAnchor, target, ctrl);
    } else if (!ctrl || shift) {
        // Plain, or Shift with no anchor yet: the row alone, and it becomes the anchor.
        SelectOnly(target);
        fAnchor = target;
    }
    // Ctrl alone changes neither the selection nor the anchor.
    fFocused = target;
}

void TGridSelection::ToggleFocused() {
    if (fFocused < 0 || fFocused >= fRows.RowCount())
        return;
    SetSelected(fFocused, !Selected(fFocused));
    fAnchor = fFocused;
}

void TGridSelection::SelectAll() {
    SelectRange(0, fRows.RowCount() - 1, false);
}

bool TGridSelection::DoubleClick(int row) {
    if (fFocused == row)
        return false;
    SelectOnly(row);
    fAnchor = row;
    fFocused = row;
    return true;
}

void TGridSelection::SelectFound(int row) {
    SelectOnly(row);
    fAnchor = row;
    fFocused = row;
}

void TGridSelection::Permuted(const std::vector<int>& order) {
    int focused = -1, anchor = -1;
    // order[new] = old, so the new index is the i whose entry equals the old one. Example: order
    // {2, 0, 1} moves a focus at 0 to 1; a -1 is never found and stays -1.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == fFocused)
            focused = static_cast<int>(i);
        if (order[i] == fAnchor)
            anchor = static_cast<int>(i);
    }
    fFocused = focused;
    fAnchor = anchor;
}

void TGridSelection::Reversed() {
    const int n = fRows.RowCount();
    // Example: 10 rows, focus at 2 becomes 7.
    if (fFocused >= 0)
        fFocused = n - 1 - fFocused;
    if (fAnchor >= 0)
        fAnchor = n - 1 - fAnchor;
}

void TGridSelection::RowRemoved() {
    // Only clamps: in an empty table both become -1.
    const int last = fRows.RowCount() - 1;
    fFocused = std::min(fFocused, last);
    fAnchor = std::min(fAnchor, last);
}

void TGridSelection::HiddenRowsLeft() {
    auto hidden = [&](int row) { return row >= 0 && fRows.Row(row).Hidden; };
    if (hidden(fFocused))
        fFocused = -1;
    if (hidden(fAnchor))
        fAnchor = -1;
}

void TGridSelection::Cleared() {
    fFocused = -1;
    fAnchor = -1;
    // The slot span is emptied along with the pool.
    fFirstSlot = SIZE_MAX;
    fLastSlot = 0;
}
