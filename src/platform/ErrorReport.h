#pragma once
// The application-wide error report. Every error that no handler catches ends
// that handler and is shown here; the program then goes on running unless the
// user chooses to restart or close it.

#include <QString>
#include <exception>
#include <functional>

enum class TErrorChoice { Continue, Restart, Close };

// Shows the report for an error message and carries out the user's choice:
// Continue returns; Restart and Close end the message loop in an orderly way
// (windows are destroyed and their files written; Restart starts a new copy).
// From Restart and Close on, the program ends as at a logout (SessionEnd.h):
// nothing more is asked, and a file that cannot be written goes to a
// recovery file instead of being lost with the program.
void ReportError(const QString& message);

// The message of any exception, the system's own texts for its own errors.
QString ErrorMessage(const std::exception& error);
void ReportException(const std::exception& error);

// Runs `body`; an exception that escapes it is reported and swallowed.
// Returns false when an error was reported.
bool ReportErrors(const std::function<void()>& body);

// The number of reports shown in this run (tests check that nothing was reported).
int ErrorReportCount();

// Who answers the report: the program installs its report window here at
// start-up (InstallErrorReportWindow), tests install their own answers. The
// handler gets the message and returns the choice. With no handler (an empty
// function) the message goes to the standard error output and the program
// goes on.
void SetErrorReportHandler(std::function<TErrorChoice(const QString& message)> handler);

// True once the user chose Restart; the program entry starts a new copy at exit.
bool RestartRequested();
