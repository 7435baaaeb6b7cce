/*
 * Adapts a QWidget to IStateWindow so that a TWindowStateStorage can read and set its placement,
 * and, for a ShowAndClose watch, lets the widget's own events drive the storage: a Show while not
 * yet restored calls RestoreState, an accepted Close calls SaveState, and detaching at exit saves
 * once more if nothing was saved. Screen queries go through one process-wide TScreenMetrics, whose
 * hooks, once set by SetScreenMetrics, replace the QScreen answers. WidgetWindow builds the
 * adapter.
 */
#include "settings/uWindowStateWidget.h"

#include "platform/ErrorReport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {
// A function-local static, so every adapter sees the same hooks and SetScreenMetrics changes them
// all at once.
TScreenMetrics& Metrics() {
    static TScreenMetrics metrics;
    return metrics;
}

// Without a hook this is the primary screen's virtual geometry, or 0x0 with no screen, which gives
// the suffix "(0x0)".
QSize RealVirtualDesktopSize() {
    if (Metrics().VirtualDesktopSize)
        return Metrics().VirtualDesktopSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().size() : QSize(0, 0);
}

class TWidgetWindow final : public QObject, public IStateWindow {
public:
    TWidgetWindow(QWidget* window, TWindowWatch watch, QWidget* mainWindow)
        : fWindow(window), fWatch(watch), fMainWindow(mainWindow) {}

    QRect Geometry() const override { return fWindow->geometry(); }
    QRect NormalGeometry() const override { return fWindow->normalGeometry(); }
    QRect FrameGeometry() const override { return fWindow->frameGeometry(); }
    Qt::WindowStates WindowState() const override { return fWindow->windowState(); }
    void SetGeometry(const QRect& client) override { fWindow->setGeometry(client); }
    void MoveFrame(const QPoint& topLeft) override { fWindow->move(topLeft); }
    void SetWindowState(Qt::WindowStates state) override { fWindow->setWindowState(state); }
    void Repaint() override { fWindow->update(); }

    int PixelsPerInch() const override {
        if (Metrics().PixelsPerInch)
            return Metrics().PixelsPerInch(fWindow);
        const QScreen* screen = fWindow->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // With no screen at all, 96 is returned.
        return screen ? qRound(screen->logicalDotsPerInch()) : 96;
    }
    QSize VirtualDesktopSize() const override { return RealVirtualDesktopSize(); }
    bool PointOnMonitor(const QPoint& point) const override {
        if (Metrics().PointOnMonitor)
            return Metrics().PointOnMonitor(point);
        return QGuiApplication::screenAt(point) != nullptr;
    }
    QRect DesktopArea() const override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    }
    bool MainWindowArea(QRect& frame, QRect& bounds) const override {
        const QWidget* main = FindMainWindow();
        if (!main || !main->isVisible())
            return false;
        frame = main->frameGeometry();
        const QScreen* screen = main->screen();
        bounds = screen ? screen->availableGeometry() : QRect();
        return true;
    }

    void Attach(TWindowStateStorage* storage) override {
        // Only a ShowAndClose watch installs the event filter, so for any other watch attaching
        // and detaching do nothing.
        if (fWatch != TWindowWatch::ShowAndClose)
            return;
        if (storage) {
            fStorage = storage;
            fWindow->installEventFilter(this);
            return;
        }
        // The storage goes (at exit): the window's last state, unless a close
        // has copied it. (A window destroyed before its storage has nothing
        // left to copy.)
        if (!fWindow) {
            // fWindow is a QPointer and is null once the widget has been destroyed, so only the
            // storage link is dropped here.
            fStorage = nullptr;
            return;
        }
        fWindow->removeEventFilter(this);
        // RestoreState clears Saved and SaveState sets it, so this last copy runs only when no
        // accepted close has saved since the last restore.
        if (fStorage && !fStorage->Saved())
            ReportErrors([this] { fStorage->SaveState(); });
        fStorage = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != fWindow || !fStorage)
            return false;
        // A failed restore leaves Restored false, so the next Show tries again; ReportErrors keeps
        // the failure from escaping the filter.
        if (event->type() == QEvent::Show && !fStorage->Restored()) {
            ReportErrors([this] { fStorage->RestoreState(); });
            return false;
        }
        if (event->type() == QEvent::Close && !fInClose) {
            // The window answers the close first (its close query); its state
            // is copied only when it agreed to close, before it is hidden.
            fInClose = true;
            // The event is sent to the window again with fInClose set, so the filter lets this
            // nested delivery through and the window's own close handling decides whether it is
            // accepted.
            QCoreApplication::sendEvent(fWindow, event);
            fInClose = false;
            // fStorage is checked again because it may have been cleared while the close was
            // handled.
            if (event->isAccepted() && fStorage)
                ReportErrors([this] { fStorage->SaveState(); });
            // Returning true stops Qt from delivering the same close a second time.
            return true; // delivered already
        }
        return false;
    }

private:
    // Uses the given main window first, then the top-level window of the parent, then any other
    // top-level widget named frmMain.
    const QWidget* FindMainWindow() const {
        if (fMainWindow)
            return fMainWindow;
        if (fWindow->parentWidget())
            return fWindow->parentWidget()->window();
        const QWidgetList tops = QApplication::topLevelWidgets();
        for (const QWidget* w : tops)
            if (w != fWindow && w->objectName() == QLatin1String("frmMain"))
                return w;
        return nullptr;
    }

    QPointer<QWidget> fWindow;
    TWindowWatch fWatch;
    QPointer<QWidget> fMainWindow;
    TWindowStateStorage* fStorage = nullptr;
    bool fInClose = false;
};
} // namespace

void SetScreenMetrics(const TScreenMetrics& metrics) {
    Metrics() = metrics;
}

QString DesktopSuffix() {
    return TWindowStateStorage::DesktopSuffix(RealVirtualDesktopSize());
}

std::unique_ptr<IStateWindow> WidgetWindow(QWidget* window, TWindowWatch watch,
                                           QWidget* mainWindow) {
    return std::make_unique<TWidgetWindow>(window, watch, mainWindow);
}
