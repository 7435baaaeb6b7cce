// "Import File(s)": files chosen in the open dialog, or dropped on the grid,
// become new last rows of the collection shown; "Import Folder…" and a
// folder dropped on the grid bring the files under the folder the same way
// (the folder's walk: uFolderImport.cpp). An import can be stopped between
// two files with its Cancel button or Escape.
#include "uMain.h"
#include "uMainJournal.h"
#include "uUndo.h"

#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "platform/NativePath.h"
#include "platform/RegionalSettings.h"
#include "platform/SessionEnd.h"
#include "player/uMediaPlayer.h"
#include "player/uPlayer.h"
#include "uCollectionFiles.h"
#include "uProbePool.h"
#include "uStatusBar.h"
#include "uTreeViewAdapter.h"
#include "ui/grid/uItemGrid.h"
#include "ui/grid/uPathIndex.h"

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeWidget>

#include <exception>
#include <optional>

namespace {
// "12 hidden files left out.", "12 hidden files and 1 hidden folder left out."
QString HiddenLeftOutText(int files, int folders) {
    auto count = [](int n, const char* one, const char* many) {
        return n == 1 ? QStringLiteral("1 ") + QLatin1String(one)
                      : QString::number(n) + u' ' + QLatin1String(many);
    };
    QStringList parts;
    if (files > 0)
        parts << count(files, "hidden file", "hidden files");
    if (folders > 0)
        parts << count(folders, "hidden folder", "hidden folders");
    return parts.join(QStringLiteral(" and ")) + QStringLiteral(" left out.");
}

TfrmMain::TDurationLookup& DurationLookup() {
    static TfrmMain::TDurationLookup lookup;
    return lookup;
}

// The duration text of a video, from the player window's component.
QString VideoDuration(const QString& path) {
    if (DurationLookup())
        return DurationLookup()(path);
    if (!frmPlayer || !frmPlayer->wmpPlayer)
        throw Exception(QStringLiteral("The player is not available to read the length of \"%1\".")
                            .arg(QFileInfo(path).fileName()));
    return frmPlayer->wmpPlayer->newMedia(path)->durationString();
}

// What reads the durations ahead of the loop, on the probe pool's threads;
// empty when there is nothing to read them with (each video then raises in
// the loop, as VideoDuration does).
TProbePool::TProbe AheadProbe() {
    if (DurationLookup())
        return DurationLookup();
    if (!frmPlayer || !frmPlayer->wmpPlayer)
        return {};
    // The media item newMedia makes, made on the pool's thread.
    return [](const QString& path) { return TMediaItem(path).durationString(); };
}

bool HasLineBreak(const QString& path) {
    return path.contains(u'\r') || path.contains(u'\n');
}

// Pending events are processed between files at most this often: painting
// the grid after every file would cost more than importing it.
int gImportEventInterval = 20;

// An import of fewer files looks each one up by a scan over the rows: the
// index of the paths pays for itself from about this many files on.
int gIndexFromFiles = 8;
int gProbeThreads = TProbePool::ThreadCount;
} // namespace

void TfrmMain::SetImportIndexFromFiles(int files) {
    gIndexFromFiles = qMax(0, files);
}
void TfrmMain::SetImportProbeThreads(int threads) {
    gProbeThreads = qMax(0, threads);
}

void TfrmMain::SetImportEventInterval(int ms) {
    gImportEventInterval = qMax(0, ms);
}
int TfrmMain::ImportEventInterval() {
    return gImportEventInterval;
}

QString ItemsText(int count) {
    return QString::number(count) + QStringLiteral(" items");
}

void TfrmMain::SetDurationLookup(TDurationLookup lookup) {
    DurationLookup() = std::move(lookup);
}

int TfrmMain::ImportProgressStep(int count) {
    if (count <= 0)
        return 0;
    // 100 / count rounded to the nearest integer, ties to the even one, in integers.
    const int quotient = 100 / count;
    const int twiceRemainder = 2 * (100 % count);
    if (twiceRemainder > count)
        return quotient + 1;
    if (twiceRemainder == count)
        return quotient + (quotient % 2);
    return quotient;
}

QString TfrmMain::FormatSizeMB(std::int64_t bytes) {
    QString text = QString::number(double(bytes) / 1048576.0, 'f', 1);
    text.replace(u'.', RegionalSettings().DecimalSeparator);
    return text;
}

void TfrmMain::CreateImportControls() {
    btnCancelImport = new QToolButton(StatusBar);
    btnCancelImport->setObjectName(QStringLiteral("btnCancelImport"));
    btnCancelImport->setText(QStringLiteral("Cancel"));
    btnCancelImport->setToolTip(QStringLiteral("Stop the import (Esc)"));
    btnCancelImport->setFocusPolicy(Qt::NoFocus);
    btnCancelImport->resize(
        btnCancelImport->fontMetrics().horizontalAdvance(QStringLiteral("Cancel")) + 16,
        btnCancelImport->height());
    btnCancelImport->hide();
    connect(btnCancelImport, &QToolButton::clicked, this, &TfrmMain::CancelImport);

    actCancelImport = new QAction(this);
    actCancelImport->setObjectName(QStringLiteral("actCancelImport"));
    actCancelImport->setShortcut(QKeySequence(Qt::Key_Escape));
    actCancelImport->setShortcutContext(Qt::WindowShortcut);
    actCancelImport->setEnabled(false);
    addAction(actCancelImport);
    connect(actCancelImport, &QAction::triggered, this, &TfrmMain::CancelImport);
}

void TfrmMain::CancelImport() {
    if (fImporting)
        fCancelImport = true;
}

void TfrmMain::SetImportGuard(bool on) {
    fImporting = on;
    // The shown collection must stay the same, and no rows or nodes may go,
    // until the import has ended.
    tvwCategories->setEnabled(!on);
    for (QAction* action : {mnuDeleteCollection, mnuDelete, mnuDeleteSelectedRows, mnuNewCategory,
                            mnuNewCategory2, mnuNewSubCategory, mnuNewCollection})
        action->setEnabled(!on);
    UpdateCollectionCommands(); // the import commands
    actCancelImport->setEnabled(on);
    btnCancelImport->setEnabled(on);
    btnCancelImport->setVisible(on);
}

void TfrmMain::mnuImportFilesClick() {
    if (TableBusy() || !CurrentTable || CurrentTable->ID() == -1)
        return;
    QStringList files;
    if (!ReportErrors([&] { files = ShowOpenFilesDialog(this); }))
        return;
    if (files.isEmpty()) {
        // Cancelled: nothing imported, panel 1 and the changed flag untouched.
        StatusBar->SetPanelText(0, QStringLiteral("0 items added."));
        ProgressBar->hide();
        return;
    }
    ImportFiles(files);
}

void TfrmMain::ImportDroppedFiles(const QStringList& Files) {
    // A playlist dropped stands for the files it names.
    QStringList paths = Files;
    QStringList notes;
    TCollectionFiles::ExpandPlaylists(paths, notes);
    RunImport(paths, true, notes);
}

bool TfrmMain::ImportFiles(const QStringList& Files) {
    return RunImport(Files, false);
}

bool TfrmMain::ImportFolder(const QString& Folder) {
    return RunImport({Folder}, true);
}

bool TfrmMain::ImportPaths(const QStringList& Paths) {
    return RunImport(Paths, true);
}

bool TfrmMain::ImportListedPaths(const QStringList& Paths, const QStringList& Notes) {
    return RunImport(Paths, true, Notes);
}

void TfrmMain::AddImportedRow(const TItem& item, TDateTime added, const QString& duration) {
    grdTable->AddRow(1);
    grdTable->BeginUpdate();
    try {
        // The new row is the last one (the grid appends even when sorted).
        const int row = grdTable->RowCount() - 1;
        grdTable->Cell(colPathIndex, row).SetAsString(item.Path());
        grdTable->Cell(colNameIndex, row).SetAsString(item.Name());
        grdTable->Cell(colExtensionIndex, row).SetAsString(item.Extension());
        grdTable->Cell(colAddedIndex, row).SetAsDateTime(added);
        grdTable->Cell(colTypeIndex, row).SetAsInteger(item.IconIndex());
        grdTable->Cell(colSizeIndex, row).SetAsString(FormatSizeMB(item.Size()));
        if (item.IconIndex() == iiVideo)
            grdTable->Cell(colDurationIndex, row).SetAsString(duration);
    } catch (...) {
        // The file's row is incomplete: the import ends before this file.
        grdTable->DeleteRow(grdTable->RowCount() - 1);
        grdTable->EndUpdate();
        throw;
    }
    grdTable->EndUpdate();
    RecordRowsAdded(*grdTable, grdTable->RowCount() - 1, 1);
}

bool TfrmMain::RunImport(const QStringList& paths, bool folders, const QStringList& extraNotes) {
    if (TableBusy() || !CurrentTable || CurrentTable->ID() == -1)
        return false;
    // Every row it adds is one undo step, however long it runs.
    const TUndoStepScope undoStep(Undo, QStringLiteral("Import"));
    SetImportGuard(true);
    fCancelImport = false;
    int added = 0;
    int duplicates = 0;
    int skipped = 0;
    int lineBreaks = 0;
    int tooLong = 0; // paths longer than the system opens
    QString stoppedAt;
    std::exception_ptr failure;
    QStringList unreadable;
    int hiddenFiles = 0;
    int hiddenFolders = 0;
    // The user's Cancel, a close, or the end of the session: the rows added
    // so far are kept and saved.
    const auto cancelled = [this] { return fCancelImport || SessionEnding(); };

    ProgressBar->setValue(0);
    StatusBarDrawPanel(2, StatusBar->PanelRect(2));
    ProgressBar->show();
    StatusBar->SetPanelText(0, QStringLiteral("Importing ..."));
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    // The grid, the status bar and the progress bar repaint between files,
    // and the user's input (a Cancel too) is answered.
    const auto answerEvents = [&] {
        if (sinceEvents.elapsed() >= gImportEventInterval) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
    };
    // The day of the import, read once: reading the clock in local time looks
    // up the time zone each time, a tenth of an import's cost.
    const TDateTime today = DateTimeFromQDate(QDate::currentDate());

    QStringList files;
    try {
        files = folders ? FindFolderFiles(paths, unreadable, hiddenFiles, hiddenFolders, tooLong)
                        : paths;
    } catch (...) {
        failure = std::current_exception(); // reported with the import's end, as below
    }
    // Stopped before its last file (or before its first, while the folders
    // were walked).
    bool stopped = cancelled();
    // The duplicate test of many files asks the index of the paths.
    std::unique_ptr<TPathIndexKeeper> index;
    if (files.size() >= gIndexFromFiles)
        index = std::make_unique<TPathIndexKeeper>(*grdTable, TPathIndex::SharedText(files));
    std::unique_ptr<TProbePool> probes;
    try {
        // The videos' durations are read ahead, on the pool's threads: each
        // file that the lists now call a video and that no row holds yet.
        if (const TProbePool::TProbe probe = AheadProbe(); probe && gProbeThreads > 0 && !stopped) {
            for (int i = 0; i < files.size() && !cancelled(); ++i) {
                const QString& path = files.at(i);
                if (TItem::ClassifyExtension(TItem::ExtensionOf(path)) == iiVideo &&
                    !HasLineBreak(path) && NativePathFits(path) &&
                    grdTable->FindPathRow(path) < 0) {
                    if (!probes)
                        probes = std::make_unique<TProbePool>(probe, gProbeThreads);
                    probes->Request(i, path);
                }
                answerEvents();
            }
        }

        const int step = ImportProgressStep(int(files.size()));
        for (int i = 0; i < files.size() && !stopped; ++i) {
            if (cancelled()) {
                stopped = true;
                break;
            }
            const QString& path = files.at(i);
            stoppedAt = path;
            // Before the file is examined, so duplicates advance the bar too.
            ProgressBar->setValue(qMin(ProgressBar->maximum(), ProgressBar->value() + step));
            if (HasLineBreak(path)) {
                // A table file has no way to keep a line break in a path: the
                // entry would come back naming another file.
                ++lineBreaks;
                if (probes)
                    probes->Forget(i);
                answerEvents();
                continue;
            }
            if (!NativePathFits(path)) {
                // No call of the system opens it: it is counted and told, never
                // said to be gone.
                ++tooLong;
                if (probes)
                    probes->Forget(i);
                answerEvents();
                continue;
            }
            const TItem item(path);
            const bool gone = item.Path().isEmpty();
            // Gone (or no longer a file) since it was chosen: no empty row.
            // Rows the filter hides are entries too: they count as duplicates.
            // A duplicate names the same file, byte for byte: on Linux
            // "Song.mp3" and "song.mp3" are two files, and so are "file.m" and
            // "file.mkv".
            const bool duplicate = !gone && grdTable->FindText(colPathIndex, item.Path(),
                                                               soSameFile | soSearchInvisible);
            QString duration;
            if (!gone && !duplicate && item.IconIndex() == iiVideo) {
                if (!probes) {
                    duration = VideoDuration(item.Path());
                } else if (std::optional<QString> text = probes->Take(i, item.Path(), cancelled)) {
                    duration = *text;
                } else {
                    stopped = true; // cancelled while the duration was awaited
                    break;
                }
            } else if (probes) {
                probes->Forget(i);
            }
            if (gone) {
                ++skipped;
            } else if (duplicate) {
                ++duplicates;
            } else {
                AddImportedRow(item, today, duration);
                StatusBar->SetPanelText(0, ItemsText(*grdTable));
                ++added;
            }
            answerEvents();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // No probe is waited for: one stuck in a file is left to end on its own.
    probes.reset();
    index.reset();
    const bool wasCancelled = stopped && !failure;

    // Also after an error or a Cancel: the rows added so far are saved with the table.
    CurrentTable->SetIsChanged(true);
    StatusBar->SetPanelText(0, QString::number(added) + QStringLiteral(" items added."));
    QStringList notes;
    if (wasCancelled)
        notes << QStringLiteral("The import was cancelled; %1 items were added before the stop.")
                     .arg(added);
    if (failure && !stoppedAt.isEmpty())
        notes
            << QStringLiteral("The import stopped at \"%1\".").arg(QFileInfo(stoppedAt).fileName());
    if (duplicates > 0)
        notes << QString::number(duplicates) + QStringLiteral(" duplicates found and discarded.");
    if (skipped > 0)
        notes << QString::number(skipped) + QStringLiteral(" files skipped: they no longer exist.");
    if (lineBreaks > 0)
        notes << QString::number(lineBreaks) +
                     QStringLiteral(" files skipped: their names hold a line break, which the "
                                    "collection cannot keep.");
    if (tooLong > 0)
        notes << (tooLong == 1 ? QStringLiteral("1 file left out: its path is longer than the "
                                                "system can open (4,096 bytes).")
                               : QStringLiteral("%1 files left out: their paths are longer than "
                                                "the system can open (4,096 bytes).")
                                     .arg(tooLong));
    if (!unreadable.isEmpty())
        notes << (unreadable.size() == 1
                      ? QStringLiteral("1 folder could not be read.")
                      : QStringLiteral("%1 folders could not be read.").arg(unreadable.size()));
    // Left out on purpose, but not in silence: a user may have wanted them.
    if (hiddenFiles > 0 || hiddenFolders > 0)
        notes << HiddenLeftOutText(hiddenFiles, hiddenFolders);
    if (folders && files.isEmpty() && !wasCancelled && unreadable.isEmpty() && tooLong == 0)
        notes << QStringLiteral("No files were found to import.");
    notes << extraNotes;
    if (!notes.isEmpty())
        StatusBar->SetPanelText(1, notes.join(u' '));
    // The folders that could not be read, by name, where the pointer rests.
    if (!unreadable.isEmpty())
        StatusBar->setToolTip(QStringLiteral("Could not be read:\n") +
                              unreadable.mid(0, 20).join(u'\n') +
                              (unreadable.size() > 20 ? QStringLiteral("\n\u2026") : QString()));
    ProgressBar->hide();
    SetImportGuard(false);
    fCancelImport = false;

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            ReportException(e);
        } catch (...) {
            ReportError(QStringLiteral("Unknown error."));
        }
    }
    if (fCloseAfterImport) {
        // The close that was asked for during the import runs now.
        fCloseAfterImport = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    return true;
}
