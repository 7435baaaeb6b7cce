/*
 * Lays out a row of panels from left to right, each in the width it was given, and paints them as
 * sunken frames holding one line of text that is cut short to fit. Panels marked as owner-drawn
 * are framed here, and their content is left to whoever listens to DrawPanel. PanelRect works out
 * a panel's place again on every call from the widths of the panels before it, so painting,
 * repainting one panel and the accessibility code all see the same geometry. A text change
 * repaints only its own panel and is passed on to the accessibility code.
 */
#include "uStatusBar.h"

#include "uStatusBarAccessible.h"

#include <QPainter>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>

namespace {
// Fixed height of the bar, reported by both size hints; the size grip is kept within a square of
// this size.
constexpr int BarHeight = 19;
constexpr int PanelGap = 2;   // between two panels
constexpr int TextMargin = 3; // inside a panel's frame
} // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    InstallStatusBarAccessible();
    fSizeGrip = new QSizeGrip(this);
    // The grip is capped at BarHeight square so that it fits inside the bar's fixed height.
    fSizeGrip->setFixedSize(fSizeGrip->sizeHint().boundedTo(QSize(BarHeight, BarHeight)));
}

int TStatusBar::AddPanel(int width, Qt::Alignment alignment, bool ownerDraw) {
    TStatusPanel panel;
    panel.Width = width;
    panel.Alignment = alignment;
    panel.OwnerDraw = ownerDraw;
    fPanels.append(panel);
    update();
    // An index is the panel's position in fPanels, so the first panel added is 0; no method here
    // removes a panel, so an index stays valid.
    return int(fPanels.size()) - 1;
}

QString TStatusBar::PanelText(int index) const {
    return index >= 0 && index < fPanels.size() ? fPanels.at(index).Text : QString();
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    // Setting the same text again returns here, so neither a repaint nor a screen-reader
    // announcement happens.
    if (index < 0 || index >= fPanels.size() || fPanels.at(index).Text == text)
        return;
    fPanels[index].Text = text;
    // Only this panel's frame is repainted, not the whole bar.
    update(PanelRect(index));
    // A screen reader speaks the new text ("40 items added.").
    StatusPanelTextChanged(*this, index);
}

int TStatusBar::PanelWidth(int index) const {
    return index >= 0 && index < fPanels.size() ? fPanels.at(index).Width : 0;
}

Qt::Alignment TStatusBar::PanelAlignment(int index) const {
    return index >= 0 && index < fPanels.size() ? fPanels.at(index).Alignment : Qt::AlignLeft;
}

bool TStatusBar::PanelOwnerDraw(int index) const {
    return index >= 0 && index < fPanels.size() && fPanels.at(index).OwnerDraw;
}

QRect TStatusBar::PanelRect(int index) const {
    if (index < 0 || index >= fPanels.size())
        return {};
    // Panel slots sit side by side from x = 0. With widths 100, 50 and 200, panel 2 starts at 150,
    // and its frame is 198 wide, from y = 2 with a height of 16 in a 19-pixel bar.
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += fPanels.at(i).Width;
    // The frame takes the panel's width less the gap to its right neighbour.
    return QRect(left, 2, qMax(0, fPanels.at(index).Width - PanelGap), qMax(0, height() - 3));
}

QSize TStatusBar::sizeHint() const {
    int width = 0;
    for (const TStatusPanel& panel : fPanels)
        width += panel.Width;
    // Wide enough for every panel plus the size grip at the right end.
    return {width + fSizeGrip->width(), BarHeight};
}

QSize TStatusBar::minimumSizeHint() const {
    // The bar may shrink narrower than its panels; paintEvent then stops at the first panel that
    // starts past the right edge.
    return {0, BarHeight};
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the grip in the bottom-right corner, drawn over whatever panel reaches that far.
    fSizeGrip->move(width() - fSizeGrip->width(), height() - fSizeGrip->height());
    // Children placed inside owner-drawn panels follow the new geometry at once.
    for (int i = 0; i < fPanels.size(); ++i)
        if (fPanels.at(i).OwnerDraw)
            Q_EMIT DrawPanel(i, PanelRect(i));
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // A thin line separates the bar from the window's content above it.
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width() - 1, 0);
    for (int i = 0; i < fPanels.size(); ++i) {
        const TStatusPanel& panel = fPanels.at(i);
        const QRect r = PanelRect(i);
        // Panels run left to right, so once one starts past the right edge, every later one does
        // too.
        if (r.left() >= width())
            break;
        // Sunken panel frame.
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        if (panel.OwnerDraw) {
            // The frame is drawn above; the listener draws the content or places a child widget in
            // r, and no text is drawn.
            Q_EMIT DrawPanel(i, r);
            continue;
        }
        const QRect textRect = r.adjusted(TextMargin, 0, -TextMargin, 0);
        // The text is shortened with an ellipsis to the frame's width less TextMargin on each
        // side.
        const QString text = fontMetrics().elidedText(panel.Text, Qt::ElideRight, textRect.width());
        painter.setPen(palette().color(QPalette::WindowText));
        // Vertical centring is added to the panel's own horizontal alignment.
        painter.drawText(textRect, int(panel.Alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                         text);
    }
}
