#include "uTreeHint.h"

#include <QEvent>
#include <QTreeWidget>

TTreeHint::TTreeHint(QTreeWidget& tree) : QLabel(tree.viewport()), fTree(tree) {
    setObjectName(QStringLiteral("lblTreeHint"));
    setText(HintText());
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setMargin(12);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    setPalette(palette);
    QAbstractItemModel* model = tree.model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &TTreeHint::Follow);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TTreeHint::Follow);
    connect(model, &QAbstractItemModel::modelReset, this, &TTreeHint::Follow);
    tree.viewport()->installEventFilter(this);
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
    setVisible(fTree.topLevelItemCount() == 0);
}
