/*
 * Keeps the shown table in step with its file when another program changes it. TableShown sets
 * which file and folder are watched. Every watcher notification and every activation of the main
 * window restarts one short single-shot timer, and only its timeout calls CheckNow, so a burst of
 * notifications ends in a single look. CheckNow renews the file's watch and leaves the decision to
 * the main window's ReadShownTableAgain.
 */
#include "uOutsideChanges.h"

#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/FileIdentity.h"
#include "platform/SafeFile.h"
#include "uMain.h"
#include "uMissingFiles.h"
#include "uStatusBar.h"
#include "uTreeViewAdapter.h"
#include "ui/grid/uItemGrid.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QTreeWidget>

TOutsideChanges::TOutsideChanges(TfrmMain& main)
    : QObject(&main), fMain(main), fWatcher(new QFileSystemWatcher(this)),
      fDelay(new QTimer(this)) {
    // start() on a running timer starts it over: with notifications 100 ms apart, the check comes
    // 300 ms after the last one.
    fDelay->setSingleShot(true);
    fDelay->setInterval(300);
    // The check runs inside ReportErrors, since a timer's timeout has no caller to pass an error
    // to.
    connect(fDelay, &QTimer::timeout, this, [this] { ReportErrors([this] { CheckNow(); }); });
    const auto later = [this] { fDelay->start(); };
    // A file written in place is a change of the file; one renamed over it
    // (how sync tools and editors replace files) is a change of its folder.
    connect(fWatcher, &QFileSystemWatcher::fileChanged, this, later);
    connect(fWatcher, &QFileSystemWatcher::directoryChanged, this, later);
    // The filter lets WindowActivate on the main window start the same delayed check.
    main.installEventFilter(this);
}

void TOutsideChanges::TableShown(const QString& fileName) {
    // Every earlier watch, of a file or of a folder, is dropped, so only the table now shown can
    // set off a check.
    if (!fWatcher->files().isEmpty())
        fWatcher->removePaths(fWatcher->files());
    if (!fWatcher->directories().isEmpty())
        fWatcher->removePaths(fWatcher->directories());
    fFileName = fileName;
    if (fileName.isEmpty())
        return;
    // A file not written yet gets no file watch; the folder's watch still notices when it appears,
    // and CheckNow then adds the file's.
    if (QFileInfo::exists(fileName))
        fWatcher->addPath(fileName);
    const QString folder = QFileInfo(fileName).absolutePath();
    if (QFileInfo(folder).isDir())
        fWatcher->addPath(folder);
}

bool TOutsideChanges::CheckNow() {
    // A replaced file loses its watch: watch the one there now.
    if (!fFileName.isEmpty() && !fWatcher->files().contains(fFileName) &&
        QFileInfo::exists(fFileName))
        fWatcher->addPath(fFileName);
    return fMain.ReadShownTableAgain();
}

bool TOutsideChanges::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &fMain && event->type() == QEvent::WindowActivate)
        fDelay->start();
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The main window's side

bool TfrmMain::ReadShownTableAgain() {
    // Each of these keeps the rows as they are: no table, a closed window, no collection shown, a
    // busy table, changes of this run not saved, or a file the table reports unchanged.
    if (!CurrentTable || fClosed || CurrentTable->ID() == -1 || TableBusy() ||
        CurrentTable->IsChanged() || !CurrentTable->FileChangedOutside())
        return false;
    CurrentTable->ReadAgain();
    if (QTreeWidgetItem* node = FindItemOfNode(*tvwCategories, CurrentTable->ID()))
        ShowTableStatus(node);
    StatusBar->SetPanelText(1,
                            StatusBar->PanelText(1) +
                                QStringLiteral(" (read again: another program changed its file)"));
    MissingFiles->TableShown();
    // Only one waiting request is carried out, the close before the switch; the close is queued,
    // so it runs after this method has returned.
    if (fCloseAfterLoad) {
        // A close asked for while a large table was read again.
        fCloseAfterLoad = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    } else if (fSwitchAfterLoad) {
        fSwitchAfterLoad = false;
        ShowSelectedCollectionLater();
    }
    return true;
}

void TfrmMain::SetAsideOrphanedTable(std::int32_t id) {
    const QString fileName = TCurrentTable::TableFileName(id);
    const QFileInfo info(fileName);
    // A dangling symbolic link reports that it does not exist, yet it still holds the name, so it
    // is set aside too.
    if (!info.exists() && !info.isSymLink())
        return;
    const QString keptAs = MoveAside(fileName, QStringLiteral("orphaned"));
    ShowMessageBox(
        this,
        QStringLiteral("The data folder already held a table file for the new collection: "
                       "\"%1\". No collection of the tree had it; it was probably left by a "
                       "collection that was lost (after a crash, or while two copies of the "
                       "program ran at once).\n\n"
                       "It was kept as \"%2\", and the new collection starts empty. To give its "
                       "entries to the new collection, close Quendrix Sortelle and rename the "
                       "file back to \"%3\".")
            .arg(QDir::toNativeSeparators(fileName), QDir::toNativeSeparators(keptAs),
                 info.fileName()),
        windowTitle(), TMessageIcon::Warning);
}
