#pragma once
// The menu of the grid's header: every column by its caption with a check
// mark, to show or hide it (the Path and Video Position columns, hidden at
// first, too), and "Reset Columns", which brings back the layout the grid had
// when the menu was attached: visibility, display positions and widths.
// Attached from outside to the grid's horizontal header; a right click there
// shows this menu instead of the grid's own popup menu.

#include <QList>
#include <QObject>
#include <QPoint>
#include <functional>

class QAction;
class QMenu;
class TItemGrid;

class TColumnMenu : public QObject {
    Q_OBJECT
public:
    // Attach before a stored layout is applied: the layout the grid has now
    // is what "Reset Columns" restores.
    explicit TColumnMenu(TItemGrid& grid);

    QMenu* Menu() const { return fMenu; }           // pumColumns
    QAction* ResetAction() const { return fReset; } // mnuResetColumns
    // The menu's column items in the order shown (the header's, from the left).
    QList<QAction*> ColumnActions() const;
    // The item of a column, by the column's index.
    QAction* ColumnAction(int index) const { return fColumnActions.value(index); }

    // How the menu pops up; by default it pops up at the position, non-modal.
    using TPopup = std::function<void(QMenu* menu, const QPoint& globalPos)>;
    void SetPopup(TPopup popup) { fPopup = std::move(popup); }

    // Fills the menu for the columns as they are now and pops it up.
    void Popup(const QPoint& globalPos);
    void ResetColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void ShowColumn(int index, bool visible);

    struct TLayout {
        bool Visible;
        int Position;
        int Width;
    };
    TItemGrid& fGrid;
    QList<TLayout> fBuiltIn; // by column index
    QMenu* fMenu;
    QList<QAction*> fColumnActions; // by column index
    QAction* fReset;
    TPopup fPopup;
};
