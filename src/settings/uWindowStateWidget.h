#pragma once
// A QWidget window as its window-state storage sees it, and the screens it is
// shown on.

#include "settings/uWindowStateStorage.h"

#include <QPoint>
#include <QSize>

#include <functional>
#include <memory>

class QWidget;

// The screen facts the storage reads; tests replace them. An empty function
// stands for the real screen.
struct TScreenMetrics {
    std::function<QSize()> VirtualDesktopSize;
    std::function<int(const QWidget* window)> PixelsPerInch;
    std::function<bool(const QPoint& point)> PointOnMonitor;
};
void SetScreenMetrics(const TScreenMetrics& metrics);

// The desktop suffix of the moment, e.g. "(1920x1080)".
QString DesktopSuffix();

enum class TWindowWatch {
    // The window's owner calls RestoreState and SaveState itself.
    None,
    // The storage follows the window's own events: it applies the stored state
    // at the window's first showing (before the window is visible), copies the
    // window's state at every close that the window accepts, and when the
    // storage goes at exit unless a close has copied it. Errors are reported,
    // never raised into the window.
    ShowAndClose,
};

// `mainWindow` is the window that TFirstShowRule::CentreOnMainWindow centres
// on. Without one: the window's parent, else the top-level window named
// "frmMain".
std::unique_ptr<IStateWindow> WidgetWindow(QWidget* window, TWindowWatch watch = TWindowWatch::None,
                                           QWidget* mainWindow = nullptr);
