#pragma once
// The item grid as a screen reader sees it. Qt's own table interface would
// expose all nine columns in their index order, the hidden ones too, and read
// cells through the view's current index, which this grid does not use (its
// rows' own flags are the selection and the focus). This one exposes the
// columns shown, in the order shown; a cell reads as the model's accessible
// text (the type in words, "40 %"), a row whose file is missing says so in
// its description, and a cell's default action opens the entry, as Enter does.

class TItemGrid;

// Makes Qt ask this file for the grid's interface; done once per process.
void InstallItemGridAccessible();

// The grid's focused row or selection changed: a screen reader is told the
// row's first shown cell has the focus (it reads the row from there).
void ItemGridFocusMoved(TItemGrid& grid);
