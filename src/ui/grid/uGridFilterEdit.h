#pragma once
// The filter field above the grid (edtFilter): typing filters the grid at
// once, Escape empties the field, Down or Enter go on into the grid. The
// field follows the grid's filter too: when the grid ends its filter (its
// rows were emptied by a switch of collection), the field is emptied.

#include <QLineEdit>

class TItemGrid;

class TGridFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    TGridFilterEdit(TItemGrid& grid, QWidget* parent = nullptr);

    // Ctrl+F: the field takes the focus with its text selected.
    void FocusField();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TItemGrid& fGrid;
};
