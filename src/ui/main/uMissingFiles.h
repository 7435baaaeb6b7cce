#pragma once
// Entries whose files have moved or vanished, in the main window: the rows of
// the collection shown are checked on worker threads when it is shown (and on
// "Check Files Again"), and a missing file's row is drawn greyed with a mark.
// A double-click on such an entry asks whether to locate the file; "Relink
// Missing Files…" repoints every missing entry whose file is found below a
// folder, "Remove Missing Entries…" removes them after asking. Only an
// entry's path ever changes; its name, type, position, progress, date,
// duration and size stay as they were.

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QWidget;
class TFileCheck;
class TItemGrid;
class TStatusBar;
class TfrmMain;
class TfrmPlayer;
enum class TFileState : std::uint8_t;

class TMissingFiles : public QObject {
    Q_OBJECT
public:
    // Adds its commands to the grid's popup menu.
    TMissingFiles(TfrmMain& main, TItemGrid& grid, TStatusBar& statusBar, QMenu& pumTable);
    ~TMissingFiles() override;

    QAction* mnuCheckFilesAgain = nullptr;
    QAction* mnuRelinkMissingFiles = nullptr;
    QAction* mnuRemoveMissingEntries = nullptr;

    // A collection has just been shown: its rows' files are checked.
    void TableShown();
    // "Check Files Again": every row checked anew; the result in the status bar.
    void CheckFilesAgain();
    bool Checking() const;
    // Rows whose files were not found (not those whose drive did not answer).
    std::vector<int> MissingRows() const;

    // Before the selected entry is opened: checks its file (waiting a bounded
    // time), and when it is missing asks whether to locate it. True when the
    // entry is to be opened, repointed or not.
    bool ConfirmOpen();
    // "Relink Missing Files…" and "Remove Missing Entries…".
    void RelinkMissingFiles();
    void RemoveMissingEntries();
    // The player's notes on entries it skipped go to the status bar.
    void AttachPlayer(TfrmPlayer& player);

    // Seams that tests answer in place of the dialogs. Empty functions
    // restore the real dialogs.
    // The question on a missing entry; true for "Locate…", false for "Cancel".
    using TLocateQuestion = std::function<bool(const QString& text, const QString& caption)>;
    // A file or folder dialog; the path chosen, or empty for Cancel.
    using TPathChooser = std::function<QString(const QString& caption, const QString& start)>;
    // The relink summary: its headline ("N of M missing files relinked.") and
    // the list of what was not relinked, and why.
    using TSummaryHandler = std::function<void(const QString& headline, const QString& details)>;
    static void SetLocateQuestionHandler(TLocateQuestion handler);
    static void SetLocateFileHandler(TPathChooser handler);
    static void SetFolderHandler(TPathChooser handler);
    static void SetRelinkSummaryHandler(TSummaryHandler handler);

Q_SIGNALS:
    // A check of the shown rows has ended and its marks are in the rows.
    void CheckFinished();

private:
    void UpdateMenu();
    bool Allowed() const;
    // Checks the rows (all when `rows` is null); the marks come in as the
    // answers do.
    void StartCheck(const std::vector<int>* rows, bool report);
    void ApplyAnswers();
    void CheckEnded();
    void SetRowState(int row, const QString& path, TFileState state);
    // Runs the event loop until `done` or the user cancels; a progress window
    // shows when it takes a moment. False when cancelled or the collection
    // shown changed meanwhile.
    bool WaitFor(const std::function<bool()>& done, const QString& caption, const QString& label,
                 const std::function<QString()>& detail = {});
    // The missing rows checked once more, so that a file that has come back
    // is neither relinked nor removed.
    bool RecheckMissing(const QString& caption);
    // The duplicate rule of import: a row other than `row` whose path
    // contains `path`, case ignored.
    bool PathInTable(const QString& path, int row) const;
    void ShowSummary(const QString& headline, const QString& details);

    TfrmMain& fMain;
    TItemGrid& fGrid;
    TStatusBar& fStatusBar;
    TFileCheck* fCheck = nullptr;
    std::vector<int> fSlots;    // pool slot of each path checked
    std::vector<bool> fApplied; // its answer is in the row
    bool fReport = false;       // say what the check found (Check Files Again)
    bool fBusy = false;         // a relink or removal is running
    QString fLastFolder;        // where the user last looked
    TfrmPlayer* fPlayer = nullptr;
};
