#pragma once
// The main window frmMain: the toolbar, the category tree on the left, the item
// grid of the current collection on the right and the status bar. Its creation
// handler loads the category tree; its close handler writes it back. The tree
// commands (context menus, new, rename, delete), "Delete Selected Rows" and
// the import of files into the collection shown live here too.

#include "journal/uChanges.h"
#include "model/uProjectClasses.h"
#include "platform/RegionalSettings.h"
#include "settings/uLastSession.h"

#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QCloseEvent;
class QMenu;
class QProgressBar;
class TSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCollectionFiles;
class TColumnMenu;
class TfrmFind;
class TGridHint;
class TGridFilterEdit;
class TItemGrid;
class TMainJournal;
class TMissingFiles;
class TOutsideChanges;
class TRowCommands;
struct TSearchHit;
class TStatusBar;
class TTreeHint;
class TTreeWidgetView;
class TUndo;
class TRowsTransfer;
class TWindowStateStorage;

// The process-wide registry and current table, created by the main window's
// creation handler and released by its close handler.
extern TTree* Tree;
extern TCurrentTable* CurrentTable;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Components, under their names.
    QToolBar* ToolBar1 = nullptr;
    QToolButton* btnCategoryView = nullptr;
    QToolButton* btnOptions = nullptr;
    QToolButton* btnInformation = nullptr;
    QWidget* Panel1 = nullptr;
    QTreeWidget* tvwCategories = nullptr;
    TSplitter* Splitter1 = nullptr;
    TItemGrid* grdTable = nullptr;
    TStatusBar* StatusBar = nullptr;
    QProgressBar* ProgressBar = nullptr;
    // Beside the progress bar while an import runs; Escape does the same.
    QToolButton* btnCancelImport = nullptr;
    QAction* actCancelImport = nullptr;

    QMenu* pumCategory = nullptr;
    QAction* mnuNewCategory2 = nullptr;
    QMenu* pumSubCategory = nullptr;
    QAction* mnuNewCategory = nullptr;
    QAction* mnuNewSubCategory = nullptr;
    QAction* mnuNewCollection = nullptr;
    QAction* mnuDelete = nullptr;
    QMenu* pumCollection = nullptr;
    QAction* mnuImportFiles = nullptr;
    QAction* mnuImportFolder = nullptr;
    QAction* mnuDeleteCollection = nullptr;
    QMenu* pumInformation = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnuAbout = nullptr;
    QMenu* pumTable = nullptr;
    QAction* mnuDeleteSelectedRows = nullptr;
    // The import commands in the grid's menu, beside the tree's.
    QAction* mnuGridImportFiles = nullptr;
    QAction* mnuGridImportFolder = nullptr;
    // The hint in the grid of an empty collection.
    TGridHint* GridHint = nullptr;

    // Keys without a menu item: Enter on a grid row opens it as a double-click
    // does; the Menu key and Shift+F10 open the tree node's menu at the node.
    QAction* actOpenEntry = nullptr;
    QAction* actTreeMenu = nullptr;
    // The grid header's menu of columns, and the hint in the empty tree.
    TColumnMenu* ColumnMenu = nullptr;
    TTreeHint* TreeHint = nullptr;
    // Entries whose files moved or vanished: marks, locate, relink, remove.
    TMissingFiles* MissingFiles = nullptr;
    // The grid menu's folder, path and played-mark commands; the collection
    // menu's export and playlist import.
    TRowCommands* RowCommands = nullptr;
    TCollectionFiles* CollectionFiles = nullptr;
    // The shown table's file replaced by another program: read again.
    TOutsideChanges* OutsideChanges = nullptr;
    // Undo and redo of the catalogue's edits; cut, copy, paste and drags of rows.
    TUndo* Undo = nullptr;
    TRowsTransfer* RowsTransfer = nullptr;
    // Reads the shown table again when another program replaced its file and
    // the table holds no changes of this run; true when it did.
    bool ReadShownTableAgain();

    // The filter field above the grid and Ctrl+F, which focuses it.
    TGridFilterEdit* edtFilter = nullptr;
    QAction* actFilter = nullptr;
    // "Find in All Collections…" (Ctrl+Shift+F, in the Information menu) and
    // its window, made at its first use.
    QAction* mnuFindAll = nullptr;
    TfrmFind* frmFind = nullptr;
    void ShowFindWindow();
    // Shows an entry found by the find window: its collection selected in the
    // tree (an ordinary switch, the shown table saved first if changed) and
    // its row selected and scrolled into view. Returns what to tell the user
    // when that cannot be done; empty when the entry is shown.
    QString ShowSearchHit(const TSearchHit& hit, const QString& treePath);

    // The tree view as the catalogue classes see it.
    TTreeWidgetView& TreeView() const { return *fTreeView; }
    // The window-state storage of frmMain.ini.
    TWindowStateStorage& StateStorage() const { return *fStorage; }

    // The path of the categories file in the data folder.
    static QString CategoriesFileName();

    // The tree changed in this run: a node was added, renamed (and its level
    // sorted) or deleted. Only such a tree is written at the close, so an
    // unchanged one never reverts the file. Every change of the tree view
    // after the load calls it (WatchTreeChanges).
    void MarkTreeChanged() { fTreeChanged = true; }
    bool TreeChanged() const { return fTreeChanged; }

    // The close handler; raises when the table or the tree cannot be written,
    // and the window then stays open. Leaves CanClose true otherwise.
    void FormCloseQuery(bool& CanClose);

    // Imports the files into the collection shown, as if they had been chosen
    // in the open dialog. Refused (returns false at once) while an import runs
    // or when no collection is shown. An error that ends the import keeps the
    // rows added so far, marks them changed and is reported to the
    // application-wide error report.
    bool ImportFiles(const QStringList& Files);
    // Imports every regular file under the folder, at any depth, in path
    // order, as if they had been chosen in the open dialog (hidden names
    // skipped, links followed, each folder once; folders that cannot be read
    // are told in the status bar). Refused as ImportFiles is.
    bool ImportFolder(const QString& Folder);
    // Files and folders together, as a drop from a file manager brings them:
    // each folder stands for the files under it, as ImportFolder finds them.
    bool ImportPaths(const QStringList& Paths);
    // ImportPaths for the files a playlist names: `Notes` (what the playlist
    // left out) are told after the import's own texts.
    bool ImportListedPaths(const QStringList& Paths, const QStringList& Notes);
    // Stops the import that runs, between two files: the rows added so far
    // stay and are marked changed, and the status bar says how many there are.
    void CancelImport();
    // True while an import runs; the commands that could send rows to the
    // wrong table are refused meanwhile, and a close request stops the import
    // and runs once it has ended.
    bool Importing() const { return fImporting; }
    // True while an import runs or a table is being read into the grid: the
    // commands that change the rows or the tree's collections wait for it.
    bool TableBusy() const;

    // The progress bar's step for an import of `count` files: 100 divided by
    // the count, rounded to the nearest integer, ties to the even one.
    static int ImportProgressStep(int count);
    // Pending events are processed after an added file when at least this
    // many milliseconds have passed since they were last processed during the
    // import (20 by default; 0 processes them after every file).
    static void SetImportEventInterval(int ms);
    static int ImportEventInterval();
    // An import of at least this many files answers its duplicate test from
    // the index of the paths, a smaller one by a scan over the rows (8 by
    // default; the benchmarks compare both).
    static void SetImportIndexFromFiles(int files);
    // The threads that read the videos' durations ahead of the import's loop
    // (TProbePool::ThreadCount by default); 0 reads each in the loop, one
    // after the other.
    static void SetImportProbeThreads(int threads);
    // A size in bytes as the "Size" column shows it: megabytes in fixed
    // notation with one decimal and the regional decimal separator.
    static QString FormatSizeMB(std::int64_t bytes);

    // Seam for the popup menus: the handler receives each menu that would pop
    // up and the screen position; an empty function pops the real menu
    // (non-blocking).
    using TPopupHandler = std::function<void(QMenu* menu, const QPoint& globalPos)>;
    static void SetPopupHandler(TPopupHandler handler);

    // Seam for the duration text of a video at import; the default asks the
    // player window's media player component (newMedia + durationString).
    // Durations are read ahead of the import's loop on worker threads, so the
    // function is called there, several calls at once.
    using TDurationLookup = std::function<QString(const QString& path)>;
    static void SetDurationLookup(TDurationLookup lookup);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void tvwCategoriesChange(QTreeWidgetItem* Node, QTreeWidgetItem* Previous);
    void mnuNewCategoryClick();
    void mnuNewSubCategoryClick();
    void mnuNewCollectionClick();
    void mnuDeleteClick();
    void btnCategoryViewClick();
    void btnOptionsClick();
    void btnInformationClick();
    void mnuHelpClick();
    void mnuAboutClick();
    void StatusBarDrawPanel(int Panel, const QRect& Rect);
    void mnuDeleteSelectedRowsClick();
    void mnuImportFilesClick();
    void mnuImportFolderClick();
    void grdTableDblClick();
    // A large table began or ended being read: the busy indication.
    void TableLoadingChanged(bool loading);
    // An in-place rename ended with a different caption: its level is sorted.
    void tvwCategoriesCaptionChanged(const QPersistentModelIndex& index);

private:
    friend class TUndo;
    friend class TRowsTransfer;
    // A category or sub-category deleted with everything below it, once the
    // user has agreed (uDeleteNodes.cpp).
    void DeleteNodeWithContents(QTreeWidgetItem* item);
    // The node and everything below it deleted as one undo step that keeps
    // `tables`, the entries of its collections (TablesBelow).
    void DeleteNodes(QTreeWidgetItem* item, std::vector<TRowsDeleted> tables);
    std::vector<TRowsDeleted> TablesBelow(QTreeWidgetItem* item, int& entries) const;
    void CreateComponents();
    // The keys of the window and the shortcuts its menus show, the hint in
    // the empty tree and the header's column menu.
    void CreateHelpers();
    // The grid's filter field, its key and the find window's command.
    void CreateFinding();
    // Names for screen readers, mnemonics and the Tab order (uMainAccess.cpp).
    void CreateAccessibility();
    // The grid's menu beyond "Delete Selected Rows", and the empty grid's hint.
    void CreateGridCommands();
    // The grid's menu in its final order, once every helper has added its commands.
    void ArrangeGridMenu();
    // Greys what cannot act now: the import commands unless the node selected
    // is the collection shown, the filter field while no collection is shown;
    // and shows the empty grid's hint.
    void UpdateCollectionCommands();
    // Panel 1: the caption of the collection shown, with what its last read left to tell.
    void ShowCollectionCaption(QTreeWidgetItem* node);
    // The node's menu at a screen position, as a right click on it shows it
    // (the node is selected first); pumCategory when there is no node.
    void ShowNodeMenu(QTreeWidgetItem* item, const QPoint& globalPos);
    // The Menu key or Shift+F10 in the tree: the current node's menu at the node.
    void ShowKeyboardMenu();
    // Before a collection that holds entries is deleted: the user is asked.
    bool ConfirmDeleteCollection(const QTreeWidgetItem* item, std::int32_t id);
    // At the first showing: the tree's expansion and the collection shown
    // come back as the last close left them.
    void RestoreLastSession();
    // The columns shown, the sort and the player's volume and mute, kept in
    // the last session's file (never in the window-state files).
    void CaptureViewState(TLastSession& session) const;
    void ApplyViewState(const TLastSession& session);
    void RegisterStoredProps();
    void FormCreate();
    void LoadCategories();
    void WatchTreeChanges();
    // The stored width of Panel1 as it fits in the window.
    int FittingPanelWidth(int width) const;
    // The recovery files of an earlier end of session, if any, are named to the user.
    void TellOfRecoveryFiles();
    // Data files written beside another program's version: told once the
    // write that found them has ended (never inside a table switch).
    void TellOfConflicts();
    QStringList fConflictNotices;

    void tvwCategoriesMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void PopupMenu(QMenu* menu, const QPoint& globalPos);
    void NewChildNode(TNodeType nodeType, const QString& caption);
    // Puts the selection back on the collection shown (a switch was refused).
    void RestoreShownSelection();
    // Once the event loop runs again: the collection selected in the tree is
    // shown, when it is not already (one was selected while a table was read).
    void ShowSelectedCollectionLater();
    void ShowTableStatus(QTreeWidgetItem* node);
    void SetImportGuard(bool on);
    // The Cancel button and the Escape key of an import.
    void CreateImportControls();
    // The import of files (and, with `folders`, of the files under folders).
    bool RunImport(const QStringList& paths, bool folders, const QStringList& extraNotes = {});
    // The files under the folders among `paths`, found on a worker thread
    // while the window answers; empty when the import was cancelled meanwhile.
    // The hidden files and folders left out are counted in `hiddenFiles` and
    // `hiddenFolders`; `tooLong` counts the paths found that are longer than the system opens.
    QStringList FindFolderFiles(const QStringList& paths, QStringList& unreadable, int& hiddenFiles,
                                int& hiddenFolders, int& tooLong);
    void AddImportedRow(const TItem& item, TDateTime added, const QString& duration);
    void ImportDroppedFiles(const QStringList& Files);
    // A table file already there for a new collection's ID (left by a
    // collection that was lost) is renamed aside, and the user is told; the
    // new collection starts empty.
    void SetAsideOrphanedTable(std::int32_t id);

    // The journal of this run's changes (replayed at start when the last run
    // ended without its close).
    std::unique_ptr<TMainJournal> fJournal;
    void OpenJournal();
    void CloseJournal(bool everythingWritten);
    std::unique_ptr<TTreeWidgetView> fTreeView;
    std::unique_ptr<TWindowStateStorage> fStorage;
    // A categories file that could not be read completely and still needs its
    // backup copy before the tree may be written over it.
    bool fCategoriesBackupOwed = false;
    // The categories file could not be read completely at start.
    bool fCategoriesUnread = false;
    bool fTreeChanged = false;
    bool fRecoveryToldOf = false;
    bool fClosed = false;
    bool fImporting = false;
    bool fCloseAfterImport = false;
    bool fCloseAfterLoad = false;  // a close asked for while a table is read
    bool fSwitchAfterLoad = false; // another collection selected meanwhile
    QString fLoadingCaption;       // the collection whose table is being read
    bool fCancelImport = false;
    bool fLastSessionRestored = false;
};

extern TfrmMain* frmMain;

// "N items", the status bar's row count.
QString ItemsText(int count);
// The grid's row count for the status bar: "N items", or "N of M items"
// (shown of all) while its filter is on.
QString ItemsText(const TItemGrid& grid);
