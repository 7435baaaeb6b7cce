#include "ErrorReport.h"

#include "Errors.h"

#include <QCoreApplication>

#include <cstdio>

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
    TErrorChoice choice = TErrorChoice::Continue;
    if (Handler()) {
        choice = Handler()(message);
    } else {
        // No report window installed (a program without windows): the message
        // goes to the standard error output and the program goes on.
        std::fprintf(stderr, "Error: %s\n", qUtf8Printable(message));
    }
    if (choice == TErrorChoice::Restart)
        gRestart = true;
    if (choice != TErrorChoice::Continue && QCoreApplication::instance())
        QCoreApplication::exit(choice == TErrorChoice::Restart ? 0 : 1);
}

QString ErrorMessage(const std::exception& error) {
    if (auto own = dynamic_cast<const Exception*>(&error))
        return own->Message();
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
