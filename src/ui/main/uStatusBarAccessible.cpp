/*
 * Gives the status bar an accessibility interface of its own, built by a factory that Qt asks for
 * each TStatusBar. Its children are one static-text interface for each text panel, then the
 * interfaces of the bar's visible child widgets. Panel interfaces are created on first use,
 * registered with Qt and kept by id until the bar's interface is destroyed. A text change reported
 * through StatusPanelTextChanged is told at once if a second has passed for that panel. Otherwise
 * a single timer tells whatever text stands when it fires, but only if that text differs from the
 * one told last.
 */
#include "uStatusBarAccessible.h"

#include "uStatusBar.h"

#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QPointer>
#include <QSizeGrip>
#include <QTimer>

namespace {

// A panel's texts are told at most once a second: an import writes the count
// after every file, and a screen reader would read out every number. The text
// standing at the end of the second is told then.
constexpr int TellEveryMs = 1000;

// One panel with a text of its own (not one the program draws).
class TStatusPanelAccessible : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    TStatusPanelAccessible(TStatusBar* bar, int panel) : fBar(bar), fPanel(panel) {}

    // fBar is a QPointer, so it reads null once the bar is deleted, and the panel then reports
    // itself invalid.
    bool isValid() const override { return fBar && fPanel < fBar->PanelCount(); }
    // A panel has no QObject of its own; it is only a region of the bar.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return fBar && fBar->window() ? fBar->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(fBar.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        // Only the name carries the panel's text; the description and every other text kind are
        // empty.
        return t == QAccessible::Name ? Text() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        if (!isValid())
            s.invalid = true;
        else if (!fBar->isVisible())
            s.invisible = true;
        return s;
    }
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect r = fBar->PanelRect(fPanel);
        // PanelRect is in the bar's coordinates, while accessibility wants screen coordinates, so
        // the top-left corner is mapped and the size is kept.
        return QRect(fBar->mapToGlobal(r.topLeft()), r.size());
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                                  : nullptr;
    }

    // QAccessibleTextInterface: read-only, no caret, no selection.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString all = Text();
        // An end below zero or past the text means up to the end, and the start is then clamped
        // into that range, so text(3, -1) of "40 items" gives "items".
        if (endOffset < 0 || endOffset > all.size())
            endOffset = int(all.size());
        startOffset = qBound(0, startOffset, endOffset);
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QString Text() const { return fBar ? fBar->PanelText(fPanel) : QString(); }
    QPointer<TStatusBar> fBar;
    int fPanel;
};

class TStatusBarAccessible : public QAccessibleWidget {
public:
    explicit TStatusBarAccessible(TStatusBar* bar)
        : QAccessibleWidget(bar, QAccessible::StatusBar) {}
    ~TStatusBarAccessible() override {
        // The panel interfaces registered by Panel are removed from Qt's registry together with
        // the bar's interface.
        for (QAccessible::Id id : std::as_const(fPanels))
            QAccessible::deleteAccessibleInterface(id);
    }

    TStatusBar* Bar() const { return static_cast<TStatusBar*>(widget()); }

    // A panel's text changed: told now, or at the end of the second.
    void PanelChanged(int panel) {
        TNews& news = News(panel);
        // The first change, or one made a second or more after the last announcement, is told at
        // once.
        if (!news.Last.isValid() || news.Last.elapsed() >= TellEveryMs) {
            Tell(panel);
            return;
        }
        // A timer is already waiting, and it reads the text standing when it fires, so this change
        // needs nothing more.
        if (news.Pending)
            return;
        news.Pending = true;
        QPointer<TStatusBar> bar = Bar();
        // Waits for the rest of the second, e.g. 700 ms if the last announcement was 300 ms ago.
        // The bar is the timer's context, so the timer is dropped if the bar goes away, and the
        // interface is looked up again when the timer fires.
        QTimer::singleShot(int(TellEveryMs - news.Last.elapsed()), bar, [bar, panel] {
            if (auto* iface =
                    dynamic_cast<TStatusBarAccessible*>(QAccessible::queryAccessibleInterface(bar)))
                iface->TellPending(panel);
        });
    }

    QAccessibleInterface* Panel(int panel) const {
        // Interfaces are created for every index up to the one asked for, each given its own
        // position, so fPanels[i] is always panel i. fPanels is mutable because const queries such
        // as child() create them.
        while (fPanels.size() <= panel)
            fPanels.append(QAccessible::registerAccessibleInterface(
                new TStatusPanelAccessible(Bar(), int(fPanels.size()))));
        return QAccessible::accessibleInterface(fPanels.at(panel));
    }

    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        // A fallback name for when the widget has no accessible name set.
        if (t == QAccessible::Name && text.isEmpty())
            text = QStringLiteral("Status bar");
        return text;
    }

    // The text panels, then the widgets shown in the bar. Hidden ones are
    // left out (the import's controls exist between imports too), and so is
    // the size grip, which only a pointer can use.
    int childCount() const override { return int(Children().size()); }
    QAccessibleInterface* child(int index) const override { return Children().value(index); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return int(Children().indexOf(const_cast<QAccessibleInterface*>(child)));
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QAccessibleInterface* child : Children())
            if (child->rect().contains(x, y))
                return child;
        return nullptr;
    }

private:
    QList<QAccessibleInterface*> Children() const {
        QList<QAccessibleInterface*> children;
        TStatusBar* bar = Bar();
        // Owner-drawn panels are skipped; what they show appears as the bar's child widgets below.
        for (int i = 0; i < bar->PanelCount(); ++i)
            if (!bar->PanelOwnerDraw(i))
                children.append(Panel(i));
        for (QObject* object : bar->children()) {
            auto* w = qobject_cast<QWidget*>(object);
            if (!w || w->isWindow() || w->isHidden() || qobject_cast<QSizeGrip*>(w))
                continue;
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w))
                children.append(iface);
        }
        return children;
    }

    struct TNews {
        // Last is invalid until the first announcement, which is why PanelChanged tells the first
        // change at once.
        QElapsedTimer Last; // when the panel's text was last told
        QString Told;
        // Pending is true while a timer waits, so that one change within the second arms at most
        // one timer.
        bool Pending = false;
    };
    TNews& News(int panel) {
        // Grows on demand, the same way Panel does, so any panel index can be used.
        while (fNews.size() <= panel)
            fNews.append(TNews());
        return fNews[panel];
    }
    void TellPending(int panel) {
        TNews& news = News(panel);
        news.Pending = false;
        // A text that changed and changed back within the second is not spoken again.
        if (Bar()->PanelText(panel) != news.Told)
            Tell(panel);
    }
    // The label's name and text changed: the new text is what is spoken.
    void Tell(int panel) {
        TNews& news = News(panel);
        const QString text = Bar()->PanelText(panel);
        QAccessibleInterface* label = Panel(panel);
        QAccessibleEvent nameChanged(label, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&nameChanged);
        // The event replaces the whole old text, starting at offset 0, with the new one.
        QAccessibleTextUpdateEvent textChanged(label, 0, news.Told, text);
        QAccessible::updateAccessibility(&textChanged);
        news.Told = text;
        // Restarts the one-second window for this panel.
        news.Last.start();
    }

    mutable QList<QAccessible::Id> fPanels;
    QList<TNews> fNews;
};

QAccessibleInterface* StatusBarFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TStatusBar") && object && object->isWidgetType())
        if (auto* bar = qobject_cast<TStatusBar*>(object))
            return new TStatusBarAccessible(bar);
    return nullptr;
}

} // namespace

void InstallStatusBarAccessible() {
    // A function-local static is initialised only once, so repeated calls from every new status
    // bar install the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(StatusBarFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void StatusPanelTextChanged(TStatusBar& bar, int panel) {
    // Nothing is done while no assistive tool is active, and owner-drawn panels are never
    // announced because they have no label.
    if (!QAccessible::isActive() || bar.PanelOwnerDraw(panel))
        return;
    if (auto* iface =
            dynamic_cast<TStatusBarAccessible*>(QAccessible::queryAccessibleInterface(&bar)))
        iface->PanelChanged(panel);
}
