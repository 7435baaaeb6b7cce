#include "uProgram.h"

#include "crash/BugReportWindows.h"
#include "platform/DataFolder.h"
#include "platform/ErrorReport.h"
#include "platform/ErrorReportWindow.h"
#include "platform/SessionEnd.h"
#include "player/uPlayer.h"
#include "settings/uOptions.h"
#include "uApplication.h"
#include "uSingleInstance.h"
#include "ui/about/uAbout.h"
#include "ui/main/uMain.h"

#include <QIcon>
#include <QProcess>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

void CreateWindows() {
    frmMain = new TfrmMain();
    frmOptions = new TfrmOptions();
    frmPlayer = new TfrmPlayer();
    frmAbout = new TfrmAbout();
}

void DestroyWindows() {
    delete frmAbout;
    frmAbout = nullptr;
    delete frmPlayer;
    frmPlayer = nullptr;
    delete frmOptions;
    frmOptions = nullptr;
    delete frmMain;
    frmMain = nullptr;
    DataFolder.clear();
}

namespace {
int gSignalPipe[2] = {-1, -1};
// The session ended (a signal), as opposed to the user's Close or Restart.
bool gLoggedOut = false;

void OnSignal(int) {
    // The interrupted code may be about to read errno.
    const int saved = errno;
    const char byte = 1;
    // Only async-signal-safe work here: the loop picks the byte up.
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

void CloseMainWindow() {
    if (frmMain)
        frmMain->close();
}

// A signal ends the session: every event loop ends, the open ones (a dialog,
// an error report) included, and none starts again; the program entry then
// closes the main window and destroys the windows, asking nothing.
void EndSession() {
    gLoggedOut = true;
    BeginSessionEnd();
    QCoreApplication::exit(0);
}
} // namespace

void InstallSessionEndHandlers() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app) {
        // A logout closes the main window like the user would, so it saves the same.
        QObject::connect(app, &QGuiApplication::commitDataRequest, app,
                         [](QSessionManager&) { CloseMainWindow(); });
    }
    if (gSignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) == 0) {
        ::fcntl(gSignalPipe[1], F_SETFL, O_NONBLOCK);
        auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char buffer[16];
            [[maybe_unused]] ssize_t n = ::read(gSignalPipe[0], buffer, sizeof buffer);
            EndSession();
        });
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
    }
}

int RunProgram(int argc, char** argv, const std::function<void()>& shown) {
    TApplication app(argc, argv);
    TApplication::setApplicationName(QStringLiteral("Quendrix Sortelle"));
    TApplication::setDesktopFileName(QStringLiteral("quendrix-sortelle"));
    TApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/app/quendrix-sortelle.svg")));
    // The loop runs until the main window has closed, whatever else is open.
    app.setQuitOnLastWindowClosed(false);
    InstallErrorReportWindow();
    InstallBugReports();
    // One copy per data folder: a second start hands over to the first and
    // ends, and a folder held elsewhere is not touched.
    TSingleInstance instance(ComputeDataFolder());
    if (!instance.Start())
        return 0;
    QObject::connect(&instance, &TSingleInstance::ActivationRequested, &app,
                     &BringMainWindowToFront);
    InstallSessionEndHandlers();
    CreateWindows();
    int result = 0;
    // The session may have ended during start-up (an error report was open):
    // then the window is not shown and no loop runs.
    if (!SessionEnding())
        frmMain->show();
    if (!SessionEnding()) {
        if (shown)
            QMetaObject::invokeMethod(&app, shown, Qt::QueuedConnection);
        result = app.exec();
    }
    if (SessionEnding()) {
        // Closed like the user would close it; what cannot be written goes to
        // recovery files, and nothing is asked.
        if (frmMain)
            frmMain->close();
        if (gLoggedOut)
            result = 0;
    }
    DestroyWindows();
    instance.Stop(); // the files are written: the next copy may have the folder
    FinishSessionEnd();
    if (RestartRequested() && !gLoggedOut)
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    return result;
}
