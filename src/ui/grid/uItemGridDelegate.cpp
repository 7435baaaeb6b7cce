/*
 * Paints each grid cell from seven roles fetched in one multiData call: the selection fill, a text
 * colour (greyed for a missing file), then one of the progress bar, the type icon or the elided
 * text, then the missing-file mark and the focus lines. The painter is saved at the start of paint
 * and restored at the end, so pen, font and hints set here do not reach later cells. helpEvent
 * shows the model's ToolTipRole first, and otherwise shows the full text of a cell too narrow for
 * it.
 */
#include "ui/grid/uItemGridDelegate.h"

#include "ui/grid/uGridColumns.h"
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
                   const QString& text, double value, bool greyed) {
    const QPalette& pal = option.palette;
    const QPalette::ColorGroup barGroup = greyed ? QPalette::Disabled : QPalette::Active;
    // Example: a 100x20 cell gives a 96x16 area; the text gets the first 30 pixels and the box the
    // remaining 66.
    const QRect area = rect.adjusted(2, 2, -2, -2);
    painter->setFont(option.font);
    painter->drawText(QRect(area.left(), area.top(), std::min(30, area.width()), area.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, text);
    const QRect box(area.left() + 30, area.top(), area.width() - 30, area.height());
    // A cell narrower than about 34 pixels gets only the text, with no bar.
    if (box.width() <= 0 || box.height() <= 0)
        return;
    painter->setPen(QColor(128, 128, 128));
    // The box is always filled from the Active group; only the bar follows `greyed`.
    painter->setBrush(pal.brush(QPalette::Active, QPalette::Base)); // the column colour
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    const QRect inner = box.adjusted(2, 2, -2, -2);
    if (inner.width() > 0 && inner.height() > 0 && std::isfinite(value) && value > 0) {
        // The width is clamped so values over 100 fill the box and no more. Example: a 62-pixel
        // inner width at 45 gives lround(27.9) = 28 pixels. NaN, infinite, zero or negative values
        // draw no bar.
        const int w =
            std::min(inner.width(), static_cast<int>(std::lround(value / 100.0 * inner.width())));
        if (w > 0)
            painter->fillRect(QRect(inner.left(), inner.top(), w, inner.height()),
                              pal.brush(barGroup, QPalette::Highlight));
    }
}

// The mark of a row whose file is missing: a red disc with a white cross at
// the lower right of the type image (amber with a bar when its drive does not
// answer).
void PaintMissingMark(QPainter* painter, const QRect& image, TFileState state) {
    // The size is never below 8 pixels; for a 16-pixel image it is 10.
    const qreal size = std::max(8.0, image.width() * 0.625);
    // QRect's right() and bottom() are inclusive, hence the +1 that puts the disc flush with the
    // image's lower right corner.
    const QRectF disc(image.right() + 1 - size, image.bottom() + 1 - size, size, size);
    const bool unreachable = state == TFileState::Unreachable;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(unreachable ? QColor(150, 90, 0) : QColor(140, 16, 16), 1));
    painter->setBrush(unreachable ? QColor(222, 144, 16) : QColor(214, 34, 34));
    // The half-pixel inset keeps the 1-pixel outline inside the disc.
    painter->drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    QPen stroke(Qt::white, size / 7.0);
    stroke.setCapStyle(Qt::RoundCap);
    painter->setPen(stroke);
    // The stroke ends are inset 30% from each side: a 4-pixel square for a 10-pixel disc, with a
    // pen of about 1.4 pixels.
    const QRectF inner = disc.adjusted(size * 0.3, size * 0.3, -size * 0.3, -size * 0.3);
    if (unreachable) {
        painter->drawLine(QPointF(inner.left(), inner.center().y()),
                          QPointF(inner.right(), inner.center().y()));
    } else {
        painter->drawLine(inner.topLeft(), inner.bottomRight());
        painter->drawLine(inner.bottomLeft(), inner.topRight());
    }
    painter->restore();
}
} // namespace

void TItemGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // Indexes 0 to 6 below rely on this order.
    std::array<QModelRoleData, 7> roles = {
        QModelRoleData(grSelected),      QModelRoleData(grFocused),
        QModelRoleData(grProgress),      QModelRoleData(Qt::DecorationRole),
        QModelRoleData(Qt::DisplayRole), QModelRoleData(Qt::TextAlignmentRole),
        QModelRoleData(grFileState),
    };
    index.multiData(roles);
    const bool selected = roles[0].data().toBool();
    const bool focused = roles[1].data().toBool();
    const QVariant& progress = roles[2].data();
    const QVariant& decoration = roles[3].data();
    const QString text = roles[4].data().toString();
    // Only the horizontal bits are kept, because vertical centring is added wherever the alignment
    // is used.
    const Qt::Alignment hAlign = Qt::Alignment(roles[5].data().toInt()) & Qt::AlignHorizontal_Mask;
    const auto fileState = TFileState(roles[6].data().toInt());
    const bool greyed = FileIsMissing(fileState);

    const QWidget* view = option.widget;
    const bool hasFocus = view && view->hasFocus();
    // The Inactive colour group is used when neither the view nor its window is active; focus
    // alone also gates the focus lines below.
    const bool active = hasFocus || (view && view->isActiveWindow());
    const QPalette& pal = option.palette;
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    const QRect rect = option.rect;

    painter->save();
    if (selected)
        painter->fillRect(rect, pal.brush(group, QPalette::Highlight));
    QColor textColor = pal.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    if (greyed) {
        // A missing file's row: its texts half-way to the background.
        const QColor back =
            selected ? pal.color(group, QPalette::Highlight) : pal.color(group, QPalette::Base);
        // Each channel is averaged: black text on a white base becomes (127, 127, 127).
        textColor =
            QColor((textColor.red() + back.red()) / 2, (textColor.green() + back.green()) / 2,
                   (textColor.blue() + back.blue()) / 2);
    }
    painter->setPen(textColor);

    // The image is at most 16 pixels and leaves a pixel on every side; a 14-pixel-high row gives
    // 12. In a tiny cell it can reach zero or below, and then neither the icon nor the mark is
    // drawn.
    const int imageSize = std::min({16, rect.height() - 2, rect.width() - 2});
    const QRect imageRect =
        QStyle::alignedRect(Qt::LeftToRight, hAlign | Qt::AlignVCenter, QSize(imageSize, imageSize),
                            rect.adjusted(1, 0, -1, 0));
    // Precedence is progress, then icon, then text. A progress cell's "45%" is drawn by
    // PaintProgress, not by the text branch.
    if (progress.isValid()) {
        PaintProgress(painter, rect, option, text, progress.toDouble(), greyed);
    } else if (decoration.typeId() == QMetaType::QIcon) {
        if (imageSize > 0) {
            // The pixmap is requested at the view's device pixel ratio so it stays sharp on
            // high-density screens.
            const QPixmap pm = decoration.value<QIcon>().pixmap(
                QSize(imageSize, imageSize), view ? view->devicePixelRatioF() : 1.0,
                greyed ? QIcon::Disabled : QIcon::Normal);
            painter->drawPixmap(imageRect, pm);
        }
    } else if (!text.isEmpty()) {
        const QRect area = rect.adjusted(3, 0, -3, 0);
        painter->setFont(option.font);
        // The text is elided to the cell less 3 pixels on each side; helpEvent uses the same
        // 6-pixel allowance to decide on a tooltip.
        const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, area.width());
        painter->drawText(area, int(hAlign | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    }
    // The mark is drawn after the icon so it lies on top of it.
    if (greyed && index.column() == colTypeIndex && imageSize > 0)
        PaintMissingMark(painter, imageRect, fileState);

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
    // A missing file's row says so on every cell.
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        // The model answers this role for a missing or unreachable file and for every Type cell.
        const QVariant why = index.data(Qt::ToolTipRole);
        if (why.isValid()) {
            QToolTip::showText(event->globalPos(), why.toString(), view);
            // Returning true consumes the event, so the text-fit test below is skipped.
            return true;
        }
    }
    // A text that does not fit shows whole in a tooltip; the type image and the
    // progress bar have none.
    if (event->type() == QEvent::ToolTip && index.isValid() &&
        !index.data(Qt::DecorationRole).isValid() && !index.data(grProgress).isValid()) {
        const QString text = index.data(Qt::DisplayRole).toString();
        // This matches the 3-pixel padding on each side that paint leaves.
        if (option.fontMetrics.horizontalAdvance(text) > option.rect.width() - 6) {
            QToolTip::showText(event->globalPos(), text, view);
            return true;
        }
        // Hiding the tooltip stops one from a neighbouring cell from staying over a text that
        // fits; returning true keeps the base class from showing one.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
