/*
 * Keeps a label over the grid's viewport, covering it, and visible only while a collection is
 * shown and the grid is neither loading nor holding a row. Row insertions, removals, model resets
 * and loading changes re-run Follow(); viewport resizes re-fit the label through the event filter.
 */
#include "uGridHint.h"
#include "uTreeHint.h"

#include "ui/grid/uItemGrid.h"

#include <QEvent>

TGridHint::TGridHint(TItemGrid& grid, std::function<bool()> collectionShown)
    : QLabel(grid.viewport()), fGrid(grid), fCollectionShown(std::move(collectionShown)) {
    setObjectName(QStringLiteral("lblGridHint"));
    setText(HintText());
    StyleAsViewportHint(*this);
    QAbstractItemModel* model = grid.model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &TGridHint::Follow);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TGridHint::Follow);
    connect(model, &QAbstractItemModel::modelReset, this, &TGridHint::Follow);
    connect(&grid, &TItemGrid::LoadingChanged, this, &TGridHint::Follow);
    grid.viewport()->installEventFilter(this);
    // Sets the first size and visibility, since no signal has fired yet.
    Follow();
}

QString TGridHint::HintText() {
    return QStringLiteral("Drop files or folders here, or press Ctrl+I");
}

bool TGridHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fGrid.viewport() && event->type() == QEvent::Resize)
        setGeometry(fGrid.viewport()->rect());
    return QLabel::eventFilter(watched, event);
}

void TGridHint::Follow() {
    // Rows that a filter hides are still entries: the collection is not empty.
    const bool empty = fGrid.RowCount() == 0 && !fGrid.Loading();
    setGeometry(fGrid.viewport()->rect());
    // An empty fCollectionShown counts as no collection shown, so the hint stays hidden.
    setVisible(empty && fCollectionShown && fCollectionShown());
}
