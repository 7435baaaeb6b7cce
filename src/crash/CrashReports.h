#pragma once
// Where the crash and error reports are kept and what the next start learns
// from them. A report is plain text: a title line, "Key: value" lines, then
// sections under "[Name]" lines (Registers, Threads, Modules, Processes,
// Hardware, System, Log), ended by "[End]" when it is complete.

#include <QString>
#include <QStringList>

inline constexpr const char* CrashReportTitle = "Quendrix Sortelle crash report";
// The file in the reports' folder that names the report of a crash no start
// has told of yet.
inline constexpr const char* UnseenMarkerName = "unseen";
inline constexpr int KeptReports = 20;

// $XDG_STATE_HOME/quendrix/Sortelle/crashes (else ~/.local/state/...).
QString CrashReportFolder();

// The folder made (with its parents) and set to 0700; false when it cannot be.
bool PrepareCrashReportFolder(const QString& folder);

// The reports in the folder, newest first (by the time in their names).
QStringList CrashReports(const QString& folder);

// Keeps the `keep` newest reports (and their screenshots); removes the rest.
void PruneCrashReports(const QString& folder, int keep = KeptReports);

// The report of a crash that no start has told of yet, once: the mark is
// removed. Empty when there is none (or its report is gone).
QString TakeUnseenCrashReport(const QString& folder);

// The screenshot kept beside a report ("<report>.png"), whether or not it exists.
QString ReportScreenshot(const QString& report);

// The value of a "Key: value" line before the first section; empty if none.
QString ReportValue(const QString& reportText, const QString& key);
// The lines of a section, without its "[Name]" line.
QStringList ReportSection(const QString& reportText, const QString& name);
