#pragma once
// The application-wide error report as a window: caption "Error", the text
// "An error occurred in the application." with the error's message, and the
// buttons Continue, Restart and Close Application; with bug reports installed
// also "Show Bug Report" and "Send Bug Report…", which leave the window open.

#include "ErrorReport.h"

#include <functional>

class QWidget;

// Shows the window for a message and returns the user's choice. One report at
// a time: an error raised while the window is open is counted but not stacked
// on top of it (Continue).
TErrorChoice ShowErrorReportWindow(const QString& message);

// Makes the window the report's handler (the program does this at start-up).
void InstallErrorReportWindow();

// What the window offers for a bug report: `Make` writes the report of an
// error when it is reported (its file, empty when none could be written);
// `Show` and `Send` act on that file. Empty functions: the two buttons are not
// offered.
struct TBugReportActions {
    std::function<QString(const QString& message)> Make;
    std::function<void(QWidget* parent, const QString& report)> Show;
    std::function<void(QWidget* parent, const QString& report)> Send;
};
void SetBugReportActions(TBugReportActions actions);
