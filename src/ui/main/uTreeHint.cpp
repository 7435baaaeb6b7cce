/*
 * Lays a label over the category tree's viewport that is shown only while the tree has no
 * top-level node. It checks again whenever the tree's model inserts or removes rows or is reset,
 * and it follows the viewport's size through an event filter.
 */
#include "uTreeHint.h"

#include <QEvent>
#include <QTreeWidget>

void StyleAsViewportHint(QLabel& hint) {
    hint.setWordWrap(true);
    hint.setAlignment(Qt::AlignCenter);
    // Clicks pass through to the tree beneath, so a right-click still opens the tree's menu.
    hint.setAttribute(Qt::WA_TransparentForMouseEvents);
    hint.setFocusPolicy(Qt::NoFocus);
    hint.setMargin(12);
    QPalette palette = hint.palette();
    // The text is drawn in the placeholder colour, set as WindowText, which is the colour a QLabel
    // uses.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    hint.setPalette(palette);
}

TTreeHint::TTreeHint(QTreeWidget& tree) : QLabel(tree.viewport()), fTree(tree) {
    setObjectName(QStringLiteral("lblTreeHint"));
    setText(HintText());
    StyleAsViewportHint(*this);
    QAbstractItemModel* model = tree.model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &TTreeHint::Follow);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TTreeHint::Follow);
    connect(model, &QAbstractItemModel::modelReset, this, &TTreeHint::Follow);
    // The filter lets the label follow every resize of the viewport.
    tree.viewport()->installEventFilter(this);
    // Sets the size and visibility at once, because the tree may already hold nodes.
    Follow();
}

QString TTreeHint::HintText() {
    return QStringLiteral(
        "Right-click here, or press the Menu key, to create your first category.");
}

bool TTreeHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fTree.viewport() && event->type() == QEvent::Resize)
        setGeometry(fTree.viewport()->rect());
    return QLabel::eventFilter(watched, event);
}

void TTreeHint::Follow() {
    setGeometry(fTree.viewport()->rect());
    // Only the top-level node count matters here.
    setVisible(fTree.topLevelItemCount() == 0);
}
