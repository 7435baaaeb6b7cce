#include "ui/grid/uItemGridDelegate.h"

#include "ui/grid/uItemGridRoles.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QIcon>
#include <QPainter>
#include <QToolTip>

#include <array>
#include <cmath>

namespace {
// Within a 2-pixel margin: "45%" on the left, the bordered bar 30 pixels in.
void PaintProgress(QPainter* painter, const QRect& rect, const QStyleOptionViewItem& option,
                   const QString& text, double value) {
    const QPalette& pal = option.palette;
    const QRect area = rect.adjusted(2, 2, -2, -2);
    painter->setFont(option.font);
    painter->drawText(QRect(area.left(), area.top(), std::min(30, area.width()), area.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, text);
    const QRect box(area.left() + 30, area.top(), area.width() - 30, area.height());
    if (box.width() <= 0 || box.height() <= 0)
        return;
    painter->setPen(QColor(128, 128, 128));
    painter->setBrush(pal.brush(QPalette::Active, QPalette::Base)); // the column colour
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    const QRect inner = box.adjusted(2, 2, -2, -2);
    if (inner.width() > 0 && inner.height() > 0 && std::isfinite(value) && value > 0) {
        const int w =
            std::min(inner.width(), static_cast<int>(std::lround(value / 100.0 * inner.width())));
        if (w > 0)
            painter->fillRect(QRect(inner.left(), inner.top(), w, inner.height()),
                              pal.brush(QPalette::Active, QPalette::Highlight));
    }
}
} // namespace

void TItemGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    std::array<QModelRoleData, 6> roles = {
        QModelRoleData(grSelected),      QModelRoleData(grFocused),
        QModelRoleData(grProgress),      QModelRoleData(Qt::DecorationRole),
        QModelRoleData(Qt::DisplayRole), QModelRoleData(Qt::TextAlignmentRole),
    };
    index.multiData(roles);
    const bool selected = roles[0].data().toBool();
    const bool focused = roles[1].data().toBool();
    const QVariant& progress = roles[2].data();
    const QVariant& decoration = roles[3].data();
    const QString text = roles[4].data().toString();
    const Qt::Alignment hAlign = Qt::Alignment(roles[5].data().toInt()) & Qt::AlignHorizontal_Mask;

    const QWidget* view = option.widget;
    const bool hasFocus = view && view->hasFocus();
    const bool active = hasFocus || (view && view->isActiveWindow());
    const QPalette& pal = option.palette;
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    const QRect rect = option.rect;

    painter->save();
    if (selected)
        painter->fillRect(rect, pal.brush(group, QPalette::Highlight));
    painter->setPen(pal.color(group, selected ? QPalette::HighlightedText : QPalette::Text));

    if (progress.isValid()) {
        PaintProgress(painter, rect, option, text, progress.toDouble());
    } else if (decoration.typeId() == QMetaType::QIcon) {
        const int size = std::min({16, rect.height() - 2, rect.width() - 2});
        if (size > 0) {
            const QPixmap pm = decoration.value<QIcon>().pixmap(
                QSize(size, size), view ? view->devicePixelRatioF() : 1.0);
            const QRect target = QStyle::alignedRect(Qt::LeftToRight, hAlign | Qt::AlignVCenter,
                                                     QSize(size, size), rect.adjusted(1, 0, -1, 0));
            painter->drawPixmap(target, pm);
        }
    } else if (!text.isEmpty()) {
        const QRect area = rect.adjusted(3, 0, -3, 0);
        painter->setFont(option.font);
        const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, area.width());
        painter->drawText(area, int(hAlign | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    }

    if (focused && hasFocus) {
        // The focused row: a dotted line along its top and bottom.
        QPen pen(pal.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        painter->drawLine(rect.topLeft(), rect.topRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    painter->restore();
}

bool TItemGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    // A text that does not fit shows whole in a tooltip; the type image and the
    // progress bar have none.
    if (event->type() == QEvent::ToolTip && index.isValid() &&
        !index.data(Qt::DecorationRole).isValid() && !index.data(grProgress).isValid()) {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (option.fontMetrics.horizontalAdvance(text) > option.rect.width() - 6) {
            QToolTip::showText(event->globalPos(), text, view);
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
