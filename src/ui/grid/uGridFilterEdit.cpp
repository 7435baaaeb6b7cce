/*
 * Each edit of the field's text goes straight to the grid's filter, and the field takes the grid's
 * filter text back when the grid signals a change. Escape empties a field that holds text; Down,
 * Return or Enter without other modifiers move the focus to the grid. Other keys reach QLineEdit.
 */
#include "ui/grid/uGridFilterEdit.h"

#include "platform/AccessibleNames.h"
#include "ui/grid/uItemGrid.h"

#include <QKeyEvent>

TGridFilterEdit::TGridFilterEdit(TItemGrid& grid, QWidget* parent)
    : QLineEdit(parent), fGrid(grid) {
    setObjectName(QStringLiteral("edtFilter"));
    setPlaceholderText(QStringLiteral("Filter (Ctrl+F)"));
    setClearButtonEnabled(true);
    NameClearButton(*this, QStringLiteral("Clear filter"));
    setAccessibleName(QStringLiteral("Filter"));
    setAccessibleDescription(QStringLiteral(
        "Shows only the rows whose name, extension or path contains every word typed"));
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { fGrid.SetFilterText(text); });
    // Comparing first leaves a field that already shows the grid's text untouched; the blocker
    // stops setText's textChanged from sending the text back to the grid.
    connect(&fGrid, &TItemGrid::FilterChanged, this, [this] {
        if (text() != fGrid.FilterText()) {
            const QSignalBlocker blocker(this);
            setText(fGrid.FilterText());
        }
    });
}

void TGridFilterEdit::FocusField() {
    setFocus(Qt::ShortcutFocusReason);
    selectAll();
}

void TGridFilterEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // An empty field passes Escape on to QLineEdit.
        if (!text().isEmpty()) {
            clear();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // KeypadModifier is accepted so that the keypad's Enter counts too.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            // On into the rows found; the focused row stays where it is.
            fGrid.setFocus(Qt::TabFocusReason);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}
