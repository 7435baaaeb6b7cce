#pragma once
// Which rows of the grid are selected, which row has the focus and where a
// Shift range starts (the anchor), and how the user's gestures change them.
// A selection always covers whole rows; several rows may be selected at once.
// The rows' own flags are the selection, so it moves with them when they are
// sorted. A row hidden by the grid's filter is never selected: ranges and
// "every row" pass over it. Works on the row store alone: the grid turns mouse and keys into the
// gestures below, then scrolls and repaints.

#include <cstddef>
#include <cstdint>
#include <vector>

class TRowStore;

class TGridSelection {
public:
    explicit TGridSelection(TRowStore& rows) : fRows(rows) {}

    int Focused() const { return fFocused; } // the grid's SelectedRow, -1 when none
    int Anchor() const { return fAnchor; }
    bool Selected(int row) const;
    void SetSelected(int row, bool value); // a row out of range is ignored

    // A click on a row: plain selects only that row; Ctrl toggles it, leaving
    // the others; Shift selects the range from the anchor and clears the rest;
    // Ctrl+Shift selects the range and leaves the rest. Plain and Ctrl clicks
    // make the row the anchor. The row gets the focus.
    void Click(int row, bool ctrl, bool shift);
    // The pointer dragged onto a row with the button held after a plain or
    // Shift click: the range from the anchor, nothing else. False when the
    // row has the focus already.
    bool DragTo(int row);
    // The focus moved by a key to `target` (already within the rows): plain
    // selects only that row and makes it the anchor; Shift (with or without
    // Ctrl) selects the range from the anchor as a click does; Ctrl alone moves
    // the focus and leaves the selection.
    void MoveFocus(int target, bool ctrl, bool shift);
    // Ctrl+Space: toggles the focused row and makes it the anchor.
    void ToggleFocused();
    // Ctrl+A: every row; the focus and the anchor stay.
    void SelectAll();
    // A double-click on a row without modifiers: the row is selected alone
    // unless it has the focus already. True when the selection changed.
    bool DoubleClick(int row);
    // A row found by a search: the only selected row, focused, the anchor.
    void SelectFound(int row);

    // The rows changed under the selection.
    void Permuted(const std::vector<int>& order); // order[new index] = old index
    void Reversed();
    void RowRemoved(); // the focus and the anchor stay unless past the last row
    // Rows were hidden by the filter (their flags are cleared already): a
    // hidden row keeps neither the focus nor the anchor.
    void HiddenRowsLeft();
    void Cleared();

private:
    void SelectOnly(int row);
    void SelectRange(int from, int to, bool keepOthers);
    // The row's pool slot joins those that may hold a selected row.
    void MaySelect(int row);
    TRowStore& fRows;
    int fFocused = -1;
    int fAnchor = -1;
    // The pool slots from fFirstSlot to fLastSlot may hold selected rows, no
    // other slot does (slots stay with their rows when the rows are sorted).
    std::size_t fFirstSlot = SIZE_MAX;
    std::size_t fLastSlot = 0;
};
