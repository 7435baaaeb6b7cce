#pragma once
// Crash reports. A fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
// std::terminate too) is caught on an alternate stack. The dying process only
// notes the signal, the fault address and the faulting thread's registers, and
// starts the program's own executable as the report helper
// (`sortelle --crash-helper`), which reads every thread's stack, the modules
// and the machine's facts from outside and writes the report. The dying
// process waits a few seconds at most, writes a short report of its own when
// the helper did not finish, and then ends by the same signal, so the shell
// and systemd-coredump see what they saw before. Nothing in it touches a data
// file.
//
// Reports are plain text in $XDG_STATE_HOME/quendrix/Sortelle/crashes (the
// folder 0700, each file 0600), the 20 newest kept (CrashReports.h).

#include <QString>

struct TCrashSetup {
    // The executable started as the helper, with "--crash-helper"; empty: this
    // program's own (/proc/self/exe).
    QString HelperProgram;
    // Where the reports go; empty: CrashReportFolder().
    QString ReportFolder;
    // How long the dying process waits for its helper.
    int HelperMilliseconds = 8000;
};

// Installs the handlers for the process (once; a second call changes nothing).
void InstallCrashHandler(const TCrashSetup& setup = {});
bool CrashHandlerInstalled();

// A fact of the running program the report shows ("Screens", "OpenGL
// renderer", ...), kept ready so the signal handler only copies it.
void SetCrashFact(const QString& key, const QString& value);

// Keeps the last lines of the program's log (its qDebug/qWarning messages, still
// printed as before) for the reports.
void InstallCrashLog();

// A report of the same kind for an error that reached the application-wide
// error report, while the program goes on: every thread's stack, the modules,
// the machine. Returns the report's file, empty when none could be written.
QString WriteErrorBugReport(const QString& message);

// The helper's entry: true when the arguments ask for it.
bool IsCrashHelperCall(int argc, char** argv);
int RunCrashHelper(int argc, char** argv);
