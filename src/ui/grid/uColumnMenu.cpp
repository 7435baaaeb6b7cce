#include "uColumnMenu.h"

#include "uItemGrid.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

#include <algorithm>

TColumnMenu::TColumnMenu(TItemGrid& grid) : QObject(&grid), fGrid(grid) {
    setObjectName(QStringLiteral("ColumnMenu"));
    fMenu = new QMenu(&grid);
    fMenu->setObjectName(QStringLiteral("pumColumns"));
    for (int i = 0; i < ColumnCount; ++i) {
        const TGridColumn* column = grid.Column(i);
        fBuiltIn.append({column->Visible(), column->Position(), column->Width()});
        // Owned here: the menu is emptied and filled anew at each showing.
        auto* action = new QAction(
            grid.model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), this);
        action->setObjectName(QStringLiteral("mnuColumn_") + column->Name());
        action->setCheckable(true);
        connect(action, &QAction::triggered, this,
                [this, i](bool checked) { ShowColumn(i, checked); });
        fColumnActions.append(action);
    }
    fReset = new QAction(QStringLiteral("Reset Columns"), this);
    fReset->setObjectName(QStringLiteral("mnuResetColumns"));
    connect(fReset, &QAction::triggered, this, &TColumnMenu::ResetColumns);
    // The header's context menu event reaches its viewport first.
    grid.horizontalHeader()->installEventFilter(this);
    grid.horizontalHeader()->viewport()->installEventFilter(this);
}

QList<QAction*> TColumnMenu::ColumnActions() const {
    QList<QAction*> shown;
    for (QAction* action : fMenu->actions())
        if (fColumnActions.contains(action))
            shown.append(action);
    return shown;
}

bool TColumnMenu::eventFilter(QObject* watched, QEvent* event) {
    // The kind of event first: the filter also sees the events of the grid's
    // destruction, when the grid can no longer be asked for its header.
    if (event->type() != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    const QHeaderView* header = fGrid.horizontalHeader();
    if (watched == header || watched == header->viewport()) {
        Popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true; // not the grid's own popup menu
    }
    return QObject::eventFilter(watched, event);
}

void TColumnMenu::Refresh() {
    fMenu->clear();
    // In the header's order, so a column shown again appears where it is listed.
    QList<int> order;
    for (int i = 0; i < ColumnCount; ++i)
        order.append(i);
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        return fGrid.Column(a)->Position() < fGrid.Column(b)->Position();
    });
    int visible = 0;
    for (int i = 0; i < ColumnCount; ++i)
        visible += fGrid.Column(i)->Visible() ? 1 : 0;
    for (int index : order) {
        QAction* action = fColumnActions[index];
        const bool shown = fGrid.Column(index)->Visible();
        action->setChecked(shown);
        // The last column shown stays: a grid without columns could not get
        // its header, and this menu, back.
        action->setEnabled(!shown || visible > 1);
        fMenu->addAction(action);
    }
    fMenu->addSeparator();
    fMenu->addAction(fReset);
}

void TColumnMenu::Popup(const QPoint& globalPos) {
    Refresh();
    if (fPopup)
        fPopup(fMenu, globalPos);
    else
        fMenu->popup(globalPos);
}

void TColumnMenu::ShowColumn(int index, bool visible) {
    fGrid.Column(index)->SetVisible(visible);
}

void TColumnMenu::ResetColumns() {
    for (int i = 0; i < ColumnCount; ++i) {
        fGrid.Column(i)->SetVisible(fBuiltIn[i].Visible);
        fGrid.Column(i)->SetWidth(fBuiltIn[i].Width);
    }
    // From the left: each column moved to its place leaves those before it alone.
    for (int position = 0; position < ColumnCount; ++position)
        for (int i = 0; i < ColumnCount; ++i)
            if (fBuiltIn[i].Position == position)
                fGrid.Column(i)->SetPosition(position);
}
