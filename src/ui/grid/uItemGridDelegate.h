#pragma once
// Draws the grid's cells from what the model answers (uItemGridRoles.h): the
// selection, the text, the type image, the progress bar and the focused row's
// dotted lines. A text that does not fit shows whole in a tooltip.

#include <QStyledItemDelegate>

class TItemGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
