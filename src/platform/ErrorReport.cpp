#include "ErrorReport.h"

#include "Errors.h"
#include "SessionEnd.h"

#include <QCoreApplication>

#include <new>

namespace {
std::function<TErrorChoice(const QString&)>& Handler() {
    static std::function<TErrorChoice(const QString&)> handler;
    return handler;
}
int gReportCount = 0;
bool gRestart = false;
} // namespace

void ReportError(const QString& message) {
    ++gReportCount;
    // Also in the session's log, where it stays when the report is gone.
    qWarning("An error occurred in the application: %s", qUtf8Printable(message));
    TErrorChoice choice = TErrorChoice::Continue;
    if (SessionEnding()) {
        // The session is ending: nobody is there to answer, and the program
        // goes on to its end.
    } else if (Handler()) {
        choice = Handler()(message);
    }
    // Without a report window installed (a program without windows) the
    // message is in the log above, and the program goes on.
    if (choice == TErrorChoice::Restart)
        gRestart = true;
    if (choice != TErrorChoice::Continue) {
        // The program ends as at a logout: nothing more is asked, and what
        // cannot be written where it belongs (the save that just failed, as a
        // rule) goes to recovery files, which the next start names.
        BeginSessionEnd();
        if (QCoreApplication::instance())
            QCoreApplication::exit(choice == TErrorChoice::Restart ? 0 : 1);
    }
}

QString ErrorMessage(const std::exception& error) {
    if (auto own = dynamic_cast<const Exception*>(&error))
        return own->Message();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("Out of memory.");
    return QString::fromLocal8Bit(error.what());
}

void ReportException(const std::exception& error) {
    ReportError(ErrorMessage(error));
}

bool ReportErrors(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
    } catch (...) {
        ReportError(QStringLiteral("Unknown error."));
    }
    return false;
}

int ErrorReportCount() {
    return gReportCount;
}

void SetErrorReportHandler(std::function<TErrorChoice(const QString&)> handler) {
    Handler() = std::move(handler);
}

bool RestartRequested() {
    return gRestart;
}
