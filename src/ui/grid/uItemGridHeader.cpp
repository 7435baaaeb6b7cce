/*
 * Extends the header's drag-to-move so that a left-button drag dropped above or below the header
 * hides the dragged column. A press records the section, the position and every section's size. A
 * release compares against them so that a resize or a short click is never taken for a drop.
 */
#include "ui/grid/uItemGridHeader.h"

#include <QApplication>
#include <QMouseEvent>

void TItemGridHeader::mousePressEvent(QMouseEvent* event) {
    // Only the left button records a section; any other button leaves -1, so its release hides
    // nothing.
    fPressed = event->button() == Qt::LeftButton ? logicalIndexAt(event->position().toPoint()) : -1;
    fPressPos = event->position().toPoint();
    fSizesAtPress.clear();
    for (int i = 0; i < count(); ++i)
        fSizesAtPress.push_back(sectionSize(i));
    QHeaderView::mousePressEvent(event);
}

void TItemGridHeader::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int pressed = fPressed;
    fPressed = -1;
    bool resized = false;
    for (int i = 0; i < count() && i < int(fSizesAtPress.size()); ++i)
        if (sectionSize(i) != fSizesAtPress[i])
            resized = true;
    const bool dragged = (pos - fPressPos).manhattanLength() >= QApplication::startDragDistance();
    const bool outside = pos.y() < 0 || pos.y() >= height();
    // The visual position is read before the base release, which may move the section.
    const int visualBefore = pressed >= 0 ? visualIndex(pressed) : -1;
    QHeaderView::mouseReleaseEvent(event);
    if (pressed >= 0 && dragged && outside && !resized && sectionsMovable()) {
        // Dropped outside the header row: the column goes out of view where it stood.
        if (visualIndex(pressed) != visualBefore)
            moveSection(visualIndex(pressed), visualBefore);
        hideSection(pressed);
    }
}
