/*
 * Draws the fixed-height strip that names the entry being played. SetTitle stores the text, copies
 * it into the tooltip and accessible name, and schedules a repaint. paintEvent fills a vertical
 * gradient, draws a rule along the bottom edge and paints the title in bold, elided in the middle.
 */
#include "uMediaTitle.h"

#include <QLinearGradient>
#include <QPainter>

TMediaTitle::TMediaTitle(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("wmpTitle"));
    setFixedHeight(StripHeight);
    // The attribute holds because paintEvent fills the whole rectangle, so Qt need not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleDescription(QStringLiteral("The entry playing"));
}

void TMediaTitle::SetTitle(const QString& title) {
    // An unchanged title returns here, which skips the tooltip, accessible-name and repaint work.
    if (title == fTitle)
        return;
    fTitle = title;
    setToolTip(title);
    setAccessibleName(title);
    update();
}

void TMediaTitle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(0x1e, 0x22, 0x28));
    background.setColorAt(1, QColor(0x2c, 0x31, 0x39));
    p.fillRect(rect(), background);
    p.setPen(QColor(0x45, 0x4b, 0x55));
    p.drawLine(0, height() - 1, width(), height() - 1);
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0xe8, 0xee, 0xf6));
    // The text keeps 10 pixels from each side and stops one pixel short of the bottom rule, and
    // the elided width is measured against this narrower rectangle.
    const QRect text = rect().adjusted(10, 0, -10, -1);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(fTitle, Qt::ElideMiddle, text.width()));
}
