#pragma once
// The application-wide error report as a window: caption "Error", the text
// "An error occurred in the application." with the error's message, and the
// buttons Continue, Restart and Close Application.

#include "ErrorReport.h"

// Shows the window for a message and returns the user's choice. One report at
// a time: an error raised while the window is open is counted but not stacked
// on top of it (Continue).
TErrorChoice ShowErrorReportWindow(const QString& message);

// Makes the window the report's handler (the program does this at start-up).
void InstallErrorReportWindow();
