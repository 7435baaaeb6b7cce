/*
 * Adds four commands to the grid's menu and runs them on the selected rows. UpdateMenu runs each
 * time the menu opens and enables them: opening folders and copying paths need only a selection
 * and an idle table, while marking also needs a collection shown. Open Containing Folder asks the
 * session bus's file manager without waiting and falls back to OpenFolders when there is no bus or
 * the call fails. Copy Path builds its clipboard data with PathsMimeData, and marking edits two
 * cells of each row inside one recorded edit.
 */
#include "uRowCommands.h"

#include "journal/uJournal.h"
#include "platform/ErrorReport.h"
#include "platform/Shell.h"
#include "uMain.h"
#include "uPlaylist.h"
#include "uStatusBar.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uItemGrid.h"

#include <QAction>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

namespace {
// The file manager's interface on the session bus (freedesktop.org).
const QString FileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString FileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
// A file manager started by the bus for the call may take a moment.
constexpr int ShowItemsTimeoutMs = 10000;

// The menu owns the action, and each is inserted before `before`, so the commands keep the order
// in which they are made.
QAction* NewAction(QMenu& menu, QAction* before, const QString& name, const QString& caption) {
    auto* action = new QAction(caption, &menu);
    action->setObjectName(name);
    menu.insertAction(before, action);
    return action;
}

QString Entries(int count) {
    return count == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(count);
}
} // namespace

TRowCommands::TRowCommands(TfrmMain& main, TItemGrid& grid, TStatusBar& statusBar, QMenu& pumTable,
                           QAction* before)
    : QObject(&main), fMain(main), fGrid(grid), fStatusBar(statusBar) {
    mnuOpenContainingFolder = NewAction(pumTable, before, QStringLiteral("mnuOpenContainingFolder"),
                                        QStringLiteral("Open Containing Folder"));
    mnuCopyPath =
        NewAction(pumTable, before, QStringLiteral("mnuCopyPath"), QStringLiteral("Copy Path"));
    // The menu reads: the two path commands, a separator, the two marks, a separator, then
    // `before`.
    pumTable.insertSeparator(before);
    mnuMarkAsPlayed = NewAction(pumTable, before, QStringLiteral("mnuMarkAsPlayed"),
                                QStringLiteral("Mark as Played"));
    mnuMarkAsNotPlayed = NewAction(pumTable, before, QStringLiteral("mnuMarkAsNotPlayed"),
                                   QStringLiteral("Mark as Not Played"));
    pumTable.insertSeparator(before);

    // Ctrl+Shift+C copies the paths where the grid has the focus, as file
    // managers and editors copy a path.
    mnuCopyPath->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // The action is also added to the grid, so with a widget context the shortcut works only while
    // the grid has the focus, whether the menu is open or not.
    mnuCopyPath->setShortcutContext(Qt::WidgetShortcut);
    mnuCopyPath->setShortcutVisibleInContextMenu(true);
    grid.addAction(mnuCopyPath);

    connect(&pumTable, &QMenu::aboutToShow, this, &TRowCommands::UpdateMenu);
    connect(mnuOpenContainingFolder, &QAction::triggered, this,
            [this] { ReportErrors([this] { OpenContainingFolder(); }); });
    connect(mnuCopyPath, &QAction::triggered, this,
            [this] { ReportErrors([this] { CopyPath(); }); });
    connect(mnuMarkAsPlayed, &QAction::triggered, this,
            [this] { ReportErrors([this] { MarkAsPlayed(true); }); });
    connect(mnuMarkAsNotPlayed, &QAction::triggered, this,
            [this] { ReportErrors([this] { MarkAsPlayed(false); }); });
}

bool TRowCommands::Allowed() const {
    // A shown collection has an ID other than -1, and a busy table takes no changes.
    return CurrentTable && CurrentTable->ID() != -1 && !fMain.TableBusy();
}

std::vector<int> TRowCommands::SelectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < fGrid.RowCount(); ++i)
        if (fGrid.RowSelected(i))
            rows.push_back(i);
    return rows;
}

QStringList TRowCommands::SelectedPaths() const {
    QStringList paths;
    for (const int row : SelectedRows()) {
        const QString path = fGrid.Cells(colPathIndex, row);
        // Rows with an empty path add nothing, so the list can be shorter than the selection, or
        // empty.
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

void TRowCommands::UpdateMenu() {
    // Reading the paths needs no collection: a table being read has no rows.
    const bool any = !SelectedRows().empty();
    mnuOpenContainingFolder->setEnabled(any && !fMain.TableBusy());
    mnuCopyPath->setEnabled(any && !fMain.TableBusy());
    mnuMarkAsPlayed->setEnabled(any && Allowed());
    mnuMarkAsNotPlayed->setEnabled(any && Allowed());
}

void TRowCommands::OpenContainingFolder() {
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty() || fMain.TableBusy())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is no file manager to ask, so the folders are opened at once.
    if (!bus.isConnected()) {
        OpenFolders(paths);
        return;
    }
    QStringList uris;
    for (const QString& path : paths)
        uris << QString::fromLatin1(FileUri(path));
    QDBusMessage call = QDBusMessage::createMethodCall(
        FileManagerService, FileManagerPath, FileManagerService, QStringLiteral("ShowItems"));
    call << uris << QString(); // no start-up notification id
    // Asked without waiting: a file manager that is slow to start never holds
    // the window. No answer, or an error, opens the folders instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, ShowItemsTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, paths](QDBusPendingCallWatcher* finished) {
                // The watcher is freed after its signal, whether the call succeeded or not.
                finished->deleteLater();
                if (finished->isError())
                    ReportErrors([&] { OpenFolders(paths); });
            });
}

void TRowCommands::OpenFolders(const QStringList& paths) {
    QStringList folders;
    for (const QString& path : paths) {
        const QString folder = QFileInfo(path).absolutePath();
        // Each folder is kept once, in first-seen order: three files in two folders open two
        // windows.
        if (!folders.contains(folder))
            folders << folder;
    }
    QStringList notes;
    int opened = 0;
    for (const QString& folder : folders) {
        // The limit is checked before the next folder, so with eleven folders that all open, ten
        // are opened and the note takes the eleventh's place.
        if (opened == MaxFolders) {
            notes << QStringLiteral("Only the first %1 folders were opened.").arg(MaxFolders);
            break;
        }
        if (!QFileInfo(folder).isDir())
            notes << QStringLiteral("The folder \"%1\" does not exist.")
                         .arg(QDir::toNativeSeparators(folder));
        else if (ShellOpenFile(&fMain, folder))
            ++opened;
        else
            notes << QStringLiteral("The folder \"%1\" could not be opened.")
                         .arg(QDir::toNativeSeparators(folder));
    }
    // The status panel changes only when something went wrong; folders that all opened leave it as
    // it was.
    if (!notes.isEmpty())
        fStatusBar.SetPanelText(1, notes.join(u' '));
}

QMimeData* TRowCommands::PathsMimeData(const QStringList& paths) {
    // The caller owns the data until it hands it on; CopyPath gives it to the clipboard.
    auto* data = new QMimeData;
    data->setText(paths.join(u'\n'));
    // RFC 2483: one URI a line, each ended by CR LF.
    QByteArray uris;
    for (const QString& path : paths)
        uris += FileUri(path) + "\r\n";
    data->setData(QStringLiteral("text/uri-list"), uris);
    return data;
}

void TRowCommands::CopyPath() {
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty() || fMain.TableBusy())
        return;
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(PathsMimeData(paths));
    fStatusBar.SetPanelText(1, paths.size() == 1
                                   ? QStringLiteral("1 path copied.")
                                   : QStringLiteral("%1 paths copied.").arg(paths.size()));
}

void TRowCommands::MarkAsPlayed(bool played) {
    if (!Allowed())
        return;
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // Recorded as the player's own writes are: the rows before and after.
    TRowsEdit edit(fGrid.Rows(), rows);
    {
        // The guard calls EndUpdate however the block is left, even when a cell throws. The block
        // closes before Record, so the edit, made before any cell changed, holds the rows before
        // and after.
        struct TUpdate {
            TItemGrid& Grid;
            ~TUpdate() { Grid.EndUpdate(); }
        } update{fGrid};
        fGrid.BeginUpdate();
        for (const int row : rows) {
            // Played means progress 100 and not played means 0; the position goes back to 0 either
            // way.
            fGrid.Cell(colProgressIndex, row).SetAsFloat(played ? 100 : 0);
            fGrid.Cell(colCurrentPositionIndex, row).SetAsFloat(0);
        }
    }
    edit.Record(played ? QStringLiteral("Mark as Played") : QStringLiteral("Mark as Not Played"));
    // The table is flagged as changed so that its next save writes the marks.
    CurrentTable->SetIsChanged(true);
    fStatusBar.SetPanelText(1, Entries(int(rows.size())) +
                                   (played ? QStringLiteral(" marked as played.")
                                           : QStringLiteral(" marked as not played.")));
}
