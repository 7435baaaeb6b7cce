/*
 * The main window's missing-file commands. A TFileCheck object checks the shown rows' paths off
 * the main thread. Each answer is written into its row through the row's pool slot, and only while
 * that row still holds the path that was checked. When a check ends, a note goes to the status bar
 * and CheckFinished is emitted. The locate, relink and remove commands first wait for any running
 * check and check the missing rows once more. They then change rows through TRowsEdit or
 * RowsDeletion so the journal records the change, and mark the collection changed. Their modal
 * waits run a nested event loop in WaitFor, and fBusy keeps a second command from starting
 * meanwhile.
 */
#include "uMissingFiles.h"
#include "uMainJournal.h"

#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/FileCheck.h"
#include "platform/NativePath.h"
#include "player/uPlayer.h"
#include "uMain.h"
#include "uStatusBar.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uItemGrid.h"
#include "ui/grid/uRelink.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>
#include <memory>
#include <thread>

namespace {
// Each handler is a function-local static, built on first use and shared by every TMissingFiles;
// while it is empty the real dialog is used.
TMissingFiles::TLocateQuestion& LocateQuestion() {
    static TMissingFiles::TLocateQuestion handler;
    return handler;
}
TMissingFiles::TPathChooser& LocateFile() {
    static TMissingFiles::TPathChooser handler;
    return handler;
}
TMissingFiles::TPathChooser& ChooseFolder() {
    static TMissingFiles::TPathChooser handler;
    return handler;
}
TMissingFiles::TSummaryHandler& Summary() {
    static TMissingFiles::TSummaryHandler handler;
    return handler;
}

// The count with its noun: 1 gives "1 file", 3 gives "3 files".
QString FilesText(qsizetype count) {
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

// Milliseconds as seconds, to three significant digits: 2500 gives "2.5", 10000 gives "10".
QString SecondsText(int ms) {
    return QString::number(ms / 1000.0, 'g', 3);
}

// When LowerCopy gives a null string, the text is used as it is, so no name drops out of the set
// the folder walk looks for.
QString Lower(const QString& text) {
    const QString lower = LowerCopy(text);
    return lower.isNull() ? text : lower;
}

// Sets the flag for as long as the command runs.
struct TBusy {
    // The flag is cleared in the destructor, so it is cleared on every return from the command and
    // also when an exception leaves it.
    explicit TBusy(bool& flag) : fFlag(flag) { fFlag = true; }
    ~TBusy() { fFlag = false; }
    bool& fFlag;
};
} // namespace

// The handler replaces the one every instance uses, since it is held in a static and not in the
// object.
void TMissingFiles::SetLocateQuestionHandler(TLocateQuestion handler) {
    LocateQuestion() = std::move(handler);
}
void TMissingFiles::SetLocateFileHandler(TPathChooser handler) {
    LocateFile() = std::move(handler);
}
void TMissingFiles::SetFolderHandler(TPathChooser handler) {
    ChooseFolder() = std::move(handler);
}
void TMissingFiles::SetRelinkSummaryHandler(TSummaryHandler handler) {
    Summary() = std::move(handler);
}

// The check object is parented to this, so Qt deletes it along with this object.
TMissingFiles::TMissingFiles(TfrmMain& main, TItemGrid& grid, TStatusBar& statusBar,
                             QMenu& pumTable)
    : QObject(&main), fMain(main), fGrid(grid), fStatusBar(statusBar),
      fCheck(new TFileCheck(this)) {
    // The three commands go after a separator in the grid's popup menu; their object names let
    // them be found by name.
    pumTable.addSeparator();
    mnuCheckFilesAgain = pumTable.addAction(QStringLiteral("Check Files Again"));
    mnuCheckFilesAgain->setObjectName(QStringLiteral("mnuCheckFilesAgain"));
    mnuRelinkMissingFiles = pumTable.addAction(QStringLiteral("Relink Missing Files…"));
    mnuRelinkMissingFiles->setObjectName(QStringLiteral("mnuRelinkMissingFiles"));
    mnuRemoveMissingEntries = pumTable.addAction(QStringLiteral("Remove Missing Entries…"));
    mnuRemoveMissingEntries->setObjectName(QStringLiteral("mnuRemoveMissingEntries"));
    // The enabled states are worked out afresh each time the menu opens rather than kept up to
    // date as things change.
    connect(&pumTable, &QMenu::aboutToShow, this, &TMissingFiles::UpdateMenu);
    connect(mnuCheckFilesAgain, &QAction::triggered, this,
            [this] { ReportErrors([this] { CheckFilesAgain(); }); });
    connect(mnuRelinkMissingFiles, &QAction::triggered, this,
            [this] { ReportErrors([this] { RelinkMissingFiles(); }); });
    connect(mnuRemoveMissingEntries, &QAction::triggered, this,
            [this] { ReportErrors([this] { RemoveMissingEntries(); }); });

    // Answers are applied as Progress reports them, so marks appear before the whole check ends;
    // Finished applies the rest and writes the note.
    connect(fCheck, &TFileCheck::Progress, this, &TMissingFiles::ApplyAnswers);
    connect(fCheck, &TFileCheck::Finished, this, &TMissingFiles::CheckEnded);
    // The grid emptied (another collection, or the shown one deleted): the
    // answers would belong to rows that are gone.
    connect(grid.model(), &QAbstractItemModel::modelReset, this, [this] {
        // Only a reset that leaves the grid empty cancels the check; after any other reset,
        // answers still find their rows by slot and path in ApplyAnswers.
        if (fGrid.RowCount() == 0)
            fCheck->Cancel();
    });
}

TMissingFiles::~TMissingFiles() = default;

// A command needs a shown table whose ID is not -1, no table operation running in the main window,
// and no relink or removal of this object running.
bool TMissingFiles::Allowed() const {
    return CurrentTable && CurrentTable->ID() != -1 && !fMain.TableBusy() && !fBusy;
}

// Check Files Again needs only Allowed. Relink and Remove also need something to act on: rows
// already marked missing, or a running check whose answers may yet mark some.
void TMissingFiles::UpdateMenu() {
    const bool shown = Allowed();
    mnuCheckFilesAgain->setEnabled(shown);
    const bool any = shown && (fCheck->Running() || !MissingRows().empty());
    mnuRelinkMissingFiles->setEnabled(any);
    mnuRemoveMissingEntries->setEnabled(any);
}

// ---------------------------------------------------------------------------
// Checking

void TMissingFiles::TableShown() {
    // A quiet check: with report false, the status bar gets a note only when some files gave no
    // answer in time.
    StartCheck(nullptr, false);
}

void TMissingFiles::CheckFilesAgain() {
    if (!Allowed())
        return;
    StartCheck(nullptr, true);
}

bool TMissingFiles::Checking() const {
    return fCheck->Running();
}

// The indices are row-store positions in ascending order, found by scanning every row on each
// call.
std::vector<int> TMissingFiles::MissingRows() const {
    std::vector<int> rows;
    const TRowStore& store = fGrid.Rows();
    for (int row = 0; row < store.RowCount(); ++row)
        if (TFileState(store.Row(row).FileState) == TFileState::Missing)
            rows.push_back(row);
    return rows;
}

// Each call replaces the previous check's report flag, slots and applied flags. An answer is later
// applied through its row's pool slot rather than its row index.
void TMissingFiles::StartCheck(const std::vector<int>* rows, bool report) {
    fReport = report;
    const TRowStore& store = fGrid.Rows();
    const int count = rows ? int(rows->size()) : store.RowCount();
    // The paths are handed over as they are: a loaded path points into the
    // table's text, which the workers keep alive while they need it.
    std::vector<QString> paths;
    paths.reserve(std::size_t(count));
    fSlots.clear();
    fSlots.reserve(std::size_t(count));
    std::vector<int> noPath;
    // With rows {4, 9}, count is 2: i = 0 checks row 4 and i = 1 checks row 9.
    for (int i = 0; i < count; ++i) {
        const int row = rows ? (*rows)[std::size_t(i)] : i;
        const QStringView text = store.Row(row).Text(0);
        const QString path =
            QString::fromRawData(reinterpret_cast<const QChar*>(text.utf16()), text.size());
        // A row with an empty path is marked Missing at once and gets no slot, so fSlots and the
        // paths handed to the check stay index for index.
        if (path.isEmpty()) {
            noPath.push_back(row); // nothing to look for
            continue;
        }
        paths.push_back(path);
        fSlots.push_back(store.SlotOf(row));
    }
    if (!noPath.empty())
        fGrid.MarkFiles([&](TRowStore& all) {
            for (const int row : noPath)
                all.Row(row).FileState = quint8(TFileState::Missing);
        });
    // One flag per path handed over, all false at first; ApplyAnswers sets each one as its answer
    // lands.
    fApplied.assign(paths.size(), false);
    fCheck->Start(std::move(paths), store.Arena().KeepTexts());
}

void TMissingFiles::ApplyAnswers() {
    // Answers are applied only while the check's count equals the slots recorded by StartCheck, so
    // an answer is never matched to a slot by a wrong index.
    const int n = fCheck->Count();
    if (std::size_t(n) != fSlots.size())
        return;
    fGrid.MarkFiles([&](TRowStore& rows) {
        TRowPool& pool = rows.Pool();
        for (int i = 0; i < n; ++i) {
            // Each answer is applied at most once. An Unknown answer has not come in yet and is
            // left for a later Progress or for CheckEnded.
            if (fApplied[std::size_t(i)])
                continue;
            const TFileState state = fCheck->State(i);
            if (state == TFileState::Unknown)
                continue;
            fApplied[std::size_t(i)] = true;
            const std::size_t slot = std::size_t(fSlots[std::size_t(i)]);
            // A slot past the pool's end is skipped but still flagged as applied, so it is not
            // looked at again.
            if (slot >= pool.size())
                continue;
            // The row may have been deleted or repointed meanwhile: the answer
            // holds only for the path that was checked.
            TGridRow& r = pool[slot];
            const QStringView now = r.Text(0);
            const QString was = fCheck->Path(i);
            // The first test is a cheap identity check for the same characters in memory, since a
            // loaded path is raw data over the row's text; the second compares the text. A row
            // repointed to another path keeps its state.
            if ((now.utf16() == QStringView(was).utf16() && now.size() == was.size()) || now == was)
                r.FileState = quint8(state);
        }
    });
}

void TMissingFiles::CheckEnded() {
    // Whatever answers remain are applied first, so MissingRows below counts the final marks.
    ApplyAnswers();
    const int unanswered = fCheck->Unanswered();
    QStringList notes;
    // Say report is on, with 3 rows missing, 2 unanswered and a timeout of 2000 ms. The note is "3
    // files not found; no answer within 2 s for 2 files: their drive may be unplugged or offline."
    if (fReport) {
        const qsizetype missing = qsizetype(MissingRows().size());
        if (missing > 0)
            notes << QStringLiteral("%1 not found").arg(FilesText(missing));
        else if (unanswered == 0)
            notes << QStringLiteral("All files found");
    }
    if (unanswered > 0)
        notes << QStringLiteral("no answer within %1 s for %2: their drive may be unplugged or "
                                "offline")
                     .arg(SecondsText(TFileCheck::Timeout()), FilesText(unanswered));
    if (!notes.isEmpty()) {
        QString text = notes.join(QStringLiteral("; ")) + u'.';
        // The "no answer" note starts in lower case, so it is capitalised when it stands first.
        text[0] = text[0].toUpper();
        fStatusBar.SetPanelText(1, text);
    }
    // Cleared so that a later quiet check, such as the one on showing a collection, does not
    // report.
    fReport = false;
    Q_EMIT CheckFinished();
}

// The state is written only while the row exists and still holds the path, so a row changed while
// a dialog was open keeps its mark.
void TMissingFiles::SetRowState(int row, const QString& path, TFileState state) {
    fGrid.MarkFiles([&](TRowStore& rows) {
        if (row >= 0 && row < rows.RowCount() && rows.Row(row).Text(0) == path)
            rows.Row(row).FileState = quint8(state);
    });
}

// When the condition already holds, the function returns at once with no dialog, no loop and no
// check of the shown collection.
bool TMissingFiles::WaitFor(const std::function<bool()>& done, const QString& caption,
                            const QString& label, const std::function<QString()>& detail) {
    if (done())
        return true;
    const std::int32_t shown = CurrentTable ? CurrentTable->ID() : -1;
    // A range of 0 to 0 makes QProgressDialog a busy indicator with no percentage.
    QProgressDialog dialog(label, QStringLiteral("Cancel"), 0, 0, &fMain);
    dialog.setObjectName(QStringLiteral("frmMissingFilesProgress"));
    dialog.setWindowTitle(caption);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // With the minimum duration at its maximum, the dialog never shows itself; the poll below
    // shows it after 400 ms.
    dialog.setMinimumDuration(
        std::numeric_limits<int>::max()); // shown below, when it takes a moment
    QElapsedTimer clock;
    clock.start();
    // The nested loop keeps the window responsive and lets the check's signals arrive while the
    // command waits; the callers' fBusy keeps the menu commands disabled meanwhile.
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || dialog.wasCanceled()) {
            loop.quit();
            return;
        }
        if (detail)
            dialog.setLabelText(label + u'\n' + detail());
        if (!dialog.isVisible() && clock.elapsed() >= 400) // a quick answer shows no window
            dialog.show();
    });
    connect(&dialog, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    // A check that ends ends the wait at once; anything else is looked at
    // every 10 ms.
    connect(fCheck, &TFileCheck::Finished, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    poll.stop();
    // If the condition is met at the same moment as a cancel, the wait counts as cancelled.
    const bool finished = done() && !dialog.wasCanceled();
    // A close of the program or another collection shown meanwhile ends the command.
    return finished && CurrentTable && CurrentTable->ID() == shown;
}

// There are two waits: first for any check already running, such as the one started when the
// collection was shown, then for a fresh check of only the rows marked Missing. With none marked,
// it returns true after the first wait.
bool TMissingFiles::RecheckMissing(const QString& caption) {
    if (!WaitFor([this] { return !fCheck->Running(); }, caption,
                 QStringLiteral("Checking the files of this collection…")))
        return false;
    std::vector<int> rows = MissingRows();
    if (rows.empty())
        return true;
    StartCheck(&rows, false);
    return WaitFor([this] { return !fCheck->Running(); }, caption,
                   QStringLiteral("Checking the missing files once more…"));
}

// FindRow is called again and again, each search going on from the last row found; the entry's own
// row is passed over, and the first match at another row counts as a duplicate.
bool TMissingFiles::PathInTable(const QString& path, int row) const {
    int found = -1;
    for (;;) {
        found = FindRow(fGrid.Rows(), colPathIndex, path,
                        soSameFile | soSearchInvisible |
                            (found >= 0 ? soFromSelected : TSearchOptions()),
                        found);
        if (found < 0)
            return false;
        if (found != row)
            return true;
    }
}

// ---------------------------------------------------------------------------
// Opening a missing entry

bool TMissingFiles::ConfirmOpen() {
    // With no row selected or nothing shown, the entry opens as usual; only a file found missing
    // can stop the open.
    const int row = fGrid.SelectedRow();
    if (row < 0 || row >= fGrid.RowCount() || !CurrentTable)
        return true;
    const QString path = fGrid.Cells(colPathIndex, row);
    // The wait is at most one second, or the check timeout when that is shorter. The answer is
    // stored at once, so the grid shows it even if the user then cancels.
    const TFileState state = TFileCheck::CheckNow(path, std::min(TFileCheck::Timeout(), 1000));
    SetRowState(row, path, state);
    if (!FileIsMissing(state))
        return true;

    const QString name = fGrid.Cells(colNameIndex, row);
    const bool unreachable = state == TFileState::Unreachable;
    const QString caption =
        unreachable ? QStringLiteral("File Not Reachable") : QStringLiteral("File Not Found");
    const QString text =
        (unreachable ? QStringLiteral("The file of \"%1\" does not answer; its drive may be "
                                      "unplugged or offline:")
                     : QStringLiteral("The file of \"%1\" was not found:"))
            .arg(name) +
        QStringLiteral("\r\n\r\n") + (path.isEmpty() ? QStringLiteral("(no path)") : path) +
        QStringLiteral(
            "\r\n\r\nChoose \"Locate…\" to point the entry at the file where it is now.");
    bool locate = false;
    // An installed handler answers in place of the message box.
    if (LocateQuestion()) {
        locate = LocateQuestion()(text, caption);
    } else {
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, &fMain);
        QPushButton* locateButton =
            box.addButton(QStringLiteral("Locate…"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(locateButton);
        box.exec();
        // Escape or the close button counts as Cancel, because only the Locate button sets locate.
        locate = box.clickedButton() == locateButton;
    }
    if (!locate)
        return false;

    // The folder the file was in, when its drive answers and the folder is
    // still there; otherwise where the user last looked.
    QString start = fLastFolder.isEmpty() ? QDir::homePath() : fLastFolder;
    const QString folder = QFileInfo(path).absolutePath();
    // The file's own folder is not used as the start for a file whose drive does not answer, or
    // for an empty path.
    if (!unreachable && !path.isEmpty() && QFileInfo(folder).isDir())
        start = folder;
    const QString locateCaption = QStringLiteral("Locate \"%1\"").arg(StoredFileName(path));
    QString chosen;
    if (LocateFile()) {
        chosen = LocateFile()(locateCaption, start);
    } else {
        QFileDialog dialog(&fMain, locateCaption, start);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.selectFile(StoredFileName(path));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    // An empty result after CataloguePathOfShown, as from a Cancel, means the entry is not opened.
    chosen = CataloguePathOfShown(chosen);
    if (chosen.isEmpty())
        return false;
    // This becomes the start folder for the next Locate or Relink.
    fLastFolder = QFileInfo(chosen).absolutePath();
    // The row may have gone while the dialogs were open.
    if (!CurrentTable || row >= fGrid.RowCount() || fGrid.Cells(colPathIndex, row) != path)
        return false;
    // Choosing the same path records no edit; the file is checked again and the entry is opened.
    if (chosen == path) {
        SetRowState(row, path, TFileCheck::CheckNow(path, std::min(TFileCheck::Timeout(), 1000)));
        return true; // the file is back where it was
    }
    // The import's duplicate rule applies here too: a path already held by another row is refused,
    // and the entry is not opened.
    if (PathInTable(chosen, row)) {
        ShowMessageBox(&fMain,
                       QStringLiteral("\"%1\" is already in this collection; the entry \"%2\" "
                                      "was not repointed.")
                           .arg(chosen, name),
                       QStringLiteral("Locate"), TMessageIcon::Information);
        return false;
    }
    // The edit is taken before the cell changes and recorded after it, under the name "Locate".
    TRowsEdit edit(fGrid.Rows(), {row});
    fGrid.SetCells(colPathIndex, row, chosen);
    edit.Record(QStringLiteral("Locate"));
    // Marked Present without a further check, as the path was just chosen.
    SetRowState(row, chosen, TFileState::Present);
    CurrentTable->SetIsChanged(true);
    return true;
}

// ---------------------------------------------------------------------------
// Relinking and removing

void TMissingFiles::RelinkMissingFiles() {
    if (!Allowed())
        return;
    // fBusy stays set through both waits, both dialogs and the edits, and is cleared on every
    // return.
    const TBusy busy(fBusy);
    const QString caption = QStringLiteral("Relink Missing Files");
    if (!RecheckMissing(caption))
        return;
    std::vector<int> missing = MissingRows();
    if (missing.empty()) {
        ShowMessageBox(&fMain, QStringLiteral("No entry of this collection is missing its file."),
                       caption, TMessageIcon::Information);
        return;
    }
    const QString start = fLastFolder.isEmpty() ? QDir::homePath() : fLastFolder;
    const QString folderCaption = QStringLiteral("Relink Missing Files: the Folder to Look In");
    const QString folder = CataloguePathOfShown(
        ChooseFolder() ? ChooseFolder()(folderCaption, start)
                       : QFileDialog::getExistingDirectory(&fMain, folderCaption, start));
    if (folder.isEmpty())
        return;
    fLastFolder = folder;

    // One walk over the folder on a worker thread, looking only for the names
    // the missing entries had. A folder on a drive that stops answering
    // leaves the walk blocked: the user cancels, and the worker is left to it.
    QSet<QString> names;
    // The set holds each missing entry's stored file name in lower case; two entries with the same
    // name add only one.
    const TRowStore& rows = fGrid.Rows();
    for (const int row : missing)
        names.insert(Lower(StoredFileName(rows.Row(row).Text(0).toString())));
    // The thread and the command share the scan state through a shared_ptr. The detached thread
    // holds its own copy, so the state outlives a command that was cancelled.
    struct TScan {
        std::atomic<bool> Cancel{false};
        std::atomic<bool> Done{false};
        std::atomic<qint64> Seen{0};
        TFolderIndex Index;
        QString Error;
    };
    auto scan = std::make_shared<TScan>();
    // The folder and names are captured by value, since the thread may still run after this
    // function has returned.
    std::thread([scan, folder, names] {
        try {
            scan->Index = TFolderIndex::Scan(folder, names, &scan->Cancel, &scan->Seen);
        } catch (const std::exception& e) {
            scan->Error = ErrorMessage(e);
        } catch (...) {
            scan->Error = QStringLiteral("Unknown error.");
        }
        // Done is set only after Index or Error has been written; the atomic store makes both
        // visible to the main thread's poll.
        scan->Done = true;
    }).detach();
    const bool scanned = WaitFor(
        [&] { return scan->Done.load(); }, caption,
        QStringLiteral("Looking for %1 in \"%2\"…")
            .arg(missing.size() == 1 ? QStringLiteral("1 missing file")
                                     : QStringLiteral("%1 missing files").arg(missing.size()),
                 QDir::toNativeSeparators(folder)),
        [&] { return QStringLiteral("%L1 files looked at").arg(scan->Seen.load()); });
    // Cancel asks the walk to stop. Whatever the walk may still produce is never read, and no row
    // is changed.
    if (!scanned) {
        scan->Cancel = true;
        fStatusBar.SetPanelText(1, QStringLiteral("Relinking cancelled; nothing was changed."));
        return;
    }
    if (!scan->Error.isEmpty()) {
        ShowMessageBox(&fMain, scan->Error, caption, TMessageIcon::Error);
        return;
    }

    // The missing rows are read again, since rows may have changed during the wait.
    missing = MissingRows();
    const TRelinkPlan plan = PlanRelink(fGrid.Rows(), missing, scan->Index, folder);
    if (!plan.Relinked.empty()) {
        std::vector<int> rows;
        rows.reserve(plan.Relinked.size());
        for (const TRelinkPlan::TMove& move : plan.Relinked)
            rows.push_back(move.Row);
        // All paths are set inside one BeginUpdate/EndUpdate and recorded as one "Relink" edit;
        // the Present marks follow without a further check.
        TRowsEdit edit(fGrid.Rows(), rows);
        fGrid.BeginUpdate();
        for (const TRelinkPlan::TMove& move : plan.Relinked)
            fGrid.SetCells(colPathIndex, move.Row, move.NewPath);
        fGrid.EndUpdate();
        edit.Record(QStringLiteral("Relink"));
        fGrid.MarkFiles([&](TRowStore& all) {
            for (const TRelinkPlan::TMove& move : plan.Relinked)
                all.Row(move.Row).FileState = quint8(TFileState::Present);
        });
        CurrentTable->SetIsChanged(true);
    }

    // With 5 rows missing and 3 relinked, the headline is "3 of 5 missing files relinked."
    const QString headline = QStringLiteral("%1 of %2 missing files relinked.")
                                 .arg(plan.Relinked.size())
                                 .arg(plan.Missing);
    QStringList details;
    const QString indent = QStringLiteral("    ");
    if (!plan.NotFoundPaths.isEmpty()) {
        details << QStringLiteral("Not found (%1):").arg(plan.NotFoundPaths.size());
        for (const QString& path : plan.NotFoundPaths)
            details << indent + path;
        // An empty line ends each section; the last one is trimmed below.
        details << QString();
    }
    if (!plan.Ambiguous.empty()) {
        details << QStringLiteral("Found more than once, not relinked (%1):")
                       .arg(plan.Ambiguous.size());
        for (const TRelinkPlan::TTie& tie : plan.Ambiguous) {
            details << indent + tie.OldPath;
            for (const QString& candidate : tie.Candidates)
                details << indent + indent + QStringLiteral("could be ") + candidate;
        }
        details << QString();
    }
    if (!plan.Duplicates.empty()) {
        details << QStringLiteral("Already in the collection, not relinked (%1):")
                       .arg(plan.Duplicates.size());
        for (const TRelinkPlan::TMove& move : plan.Duplicates) {
            details << indent + move.OldPath;
            details << indent + indent + QStringLiteral("found as ") + move.NewPath;
        }
        details << QString();
    }
    // The trailing empty lines go, so the details end on the last path listed.
    while (!details.isEmpty() && details.constLast().isEmpty())
        details.removeLast();
    fStatusBar.SetPanelText(1, headline);
    ShowSummary(headline, details.join(u'\n'));
}

void TMissingFiles::ShowSummary(const QString& headline, const QString& details) {
    if (Summary()) {
        Summary()(headline, details);
        return;
    }
    QDialog dialog(&fMain);
    dialog.setObjectName(QStringLiteral("frmRelinkSummary"));
    dialog.setWindowTitle(QStringLiteral("Relink Missing Files"));
    // The layout and widgets are parented to the dialog, so they are deleted with it when this
    // function returns.
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(headline, &dialog);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    layout->addWidget(label);
    if (!details.isEmpty()) {
        auto* list = new QPlainTextEdit(details, &dialog);
        list->setReadOnly(true);
        list->setLineWrapMode(QPlainTextEdit::NoWrap);
        layout->addWidget(list, 1);
        // The larger size is used only when there is a list to show; a bare headline keeps the
        // dialog's own size.
        dialog.resize(620, 360);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.exec();
}

void TMissingFiles::RemoveMissingEntries() {
    if (!Allowed())
        return;
    const TBusy busy(fBusy);
    const QString caption = QStringLiteral("Remove Missing Entries");
    if (!RecheckMissing(caption))
        return;
    const std::vector<int> missing = MissingRows();
    if (missing.empty()) {
        ShowMessageBox(&fMain, QStringLiteral("No entry of this collection is missing its file."),
                       caption, TMessageIcon::Information);
        return;
    }
    const qsizetype n = qsizetype(missing.size());
    QString text =
        n == 1 ? QStringLiteral("The file of 1 entry of this collection was not found.\r\n\r\n"
                                "Remove this entry from the collection? Its position, progress "
                                "and date go with it; no file is deleted.")
               : QStringLiteral("The files of %1 entries of this collection were not found.\r\n\r\n"
                                "Remove these %1 entries from the collection? Their positions, "
                                "progress and dates go with them; no file is deleted.")
                     .arg(n);
    // Every row whose drive did not answer is counted for the note; those rows are not in missing
    // and are kept.
    int unreachable = 0;
    for (int row = 0; row < fGrid.RowCount(); ++row)
        unreachable +=
            TFileState(fGrid.Rows().Row(row).FileState) == TFileState::Unreachable ? 1 : 0;
    if (unreachable > 0)
        text += QStringLiteral("\r\n\r\nThe %1 whose drive does not answer stay.")
                    .arg(unreachable == 1 ? QStringLiteral("entry")
                                          : QStringLiteral("%1 entries").arg(unreachable));
    if (!AskQuestion(&fMain, text, caption))
        return;
    // Tested again because the question ran an event loop, during which the shown collection may
    // have gone.
    if (!CurrentTable)
        return;
    {
        // The guard ends the grid update however the block is left.
        struct TUpdate {
            TItemGrid& Grid;
            ~TUpdate() { Grid.EndUpdate(); }
        } update{fGrid};
        fGrid.BeginUpdate();
        // Sorted and without repeats, so the rows can be deleted from the highest index down and
        // the lower indices stay valid: for {2, 7}, row 7 goes first, then row 2.
        std::vector<int> gone(missing.begin(), missing.end());
        std::sort(gone.begin(), gone.end());
        gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
        // The deletion is captured while the rows still exist and recorded after they are gone.
        const TRowsDeleted deletion = RowsDeletion(fGrid, gone);
        for (auto it = gone.rbegin(); it != gone.rend(); ++it)
            fGrid.DeleteRow(*it);
        RecordChange(deletion);
    }
    CurrentTable->SetIsChanged(true);
    fStatusBar.SetPanelText(0, ItemsText(fGrid)); // "N of M items" under a filter
    fStatusBar.SetPanelText(1, n == 1 ? QStringLiteral("1 missing entry removed.")
                                      : QStringLiteral("%1 missing entries removed.").arg(n));
}

// ---------------------------------------------------------------------------
// The player

void TMissingFiles::AttachPlayer(TfrmPlayer& player) {
    // Attaching the same player again does nothing, so its signals are never connected twice.
    if (fPlayer == &player)
        return;
    fPlayer = &player;
    connect(&player, &TfrmPlayer::EntrySkipped, this,
            [this](const QString& text) { fStatusBar.SetPanelText(1, text); });
    connect(&player, &TfrmPlayer::EntryNotOpened, this,
            [this](const QString& text) { fStatusBar.SetPanelText(1, text); });
}
