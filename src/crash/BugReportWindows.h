#pragma once
// The windows of the bug reports: the read-only report viewer, the three-page
// "Send Bug Report…" assistant, and the message of the next start after a
// crash. Nothing leaves the machine unless the user presses Send in the
// assistant, and then only through the desktop's own mail program.

#include <QImage>
#include <QString>
#include <QWizard>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// Installs the bug reports in the running program: its facts (screens, the
// OpenGL renderer) kept for a crash, and the error report's "Show Bug Report"
// and "Send Bug Report…". Does nothing without the crash handler.
void InstallBugReports();

// The address "Send Bug Report…" writes to, set at build time; empty: the
// report is saved to a folder the user picks.
QString BugReportAddress();

// The program's visible windows, side by side, as they are now.
QImage GrabProgramWindows();

// The report in a read-only viewer that can copy it (modal).
void ShowBugReportViewer(QWidget* parent, const QString& report);

// The assistant: contact information, description, screenshot; "Send".
class TBugReportWizard : public QWizard {
    Q_OBJECT
public:
    TBugReportWizard(const QString& report, const QString& address = BugReportAddress(),
                     QWidget* parent = nullptr);

    enum { ContactPage, DescriptionPage, ScreenshotPage };
    QLineEdit* edtName = nullptr;
    QLineEdit* edtEmail = nullptr;
    QPlainTextEdit* memDescription = nullptr;
    QCheckBox* chkScreenshot = nullptr;

    void accept() override;
    // What Send did: the e-mail composed, or where the files were saved.
    QString Outcome() const { return fOutcome; }

private:
    bool Send();
    bool SaveToFolder(const QString& why);
    QString Body() const;

    QString fReport;
    QString fAddress;
    QString fOutcome;
};

// "Send Bug Report…": the assistant for a report (modal).
void SendBugReport(QWidget* parent, const QString& report);

// The next start after a crash: "Quendrix Sortelle closed unexpectedly." with
// `recovered` (what the journal brought back) and Show Bug Report, Send Bug
// Report… and Close. Returns false when no crash is untold of (nothing shown).
bool TellOfCrash(QWidget* parent, const QString& recovered);

// Seams for tests: the folder the report is saved to (empty: cancelled), and
// the next start's message (its text and the report; instead of the window).
void SetBugReportFolderHandler(std::function<QString(QWidget* parent)> handler);
void SetCrashNoticeHandler(std::function<void(const QString& text, const QString& report)> handler);
