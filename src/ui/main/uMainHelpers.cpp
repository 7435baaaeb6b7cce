// What makes the main window behave like a desktop program besides its
// commands: keys for every command (shown in the menus), the Menu key in the
// tree, the hint in the empty tree, the header's column menu, a question
// before a collection with entries is deleted, and where the user left off.

#include "uMain.h"

#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "uCollectionFiles.h"
#include "uMissingFiles.h"
#include "uRowCommands.h"
#include "uTreeHint.h"
#include "uTreeViewAdapter.h"
#include "ui/grid/uColumnMenu.h"
#include "ui/grid/uItemGrid.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

namespace {
void ShowShortcut(QAction* action, const QKeySequence& key, Qt::ShortcutContext context) {
    action->setShortcut(key);
    action->setShortcutContext(context);
    action->setShortcutVisibleInContextMenu(true);
}
} // namespace

void TfrmMain::CreateHelpers() {
    // Delete in the tree deletes the node, in the grid the selected rows;
    // each only where it has the focus. The collection menu's Delete shows
    // the same key; the tree's one action carries it out.
    ShowShortcut(mnuDelete, QKeySequence(Qt::Key_Delete), Qt::WidgetShortcut);
    ShowShortcut(mnuDeleteCollection, QKeySequence(Qt::Key_Delete), Qt::WidgetShortcut);
    tvwCategories->addAction(mnuDelete);
    ShowShortcut(mnuDeleteSelectedRows, QKeySequence(Qt::Key_Delete), Qt::WidgetShortcut);
    grdTable->addAction(mnuDeleteSelectedRows);
    // Ctrl+I anywhere in the window imports into the collection shown.
    ShowShortcut(mnuImportFiles, QKeySequence(Qt::CTRL | Qt::Key_I), Qt::WindowShortcut);
    addAction(mnuImportFiles);
    // Ctrl+Shift+I imports a folder; Escape stops an import (CreateImportControls).
    ShowShortcut(mnuImportFolder, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
                 Qt::WindowShortcut);
    addAction(mnuImportFolder);

    actOpenEntry = new QAction(this);
    actOpenEntry->setObjectName(QStringLiteral("actOpenEntry"));
    actOpenEntry->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    actOpenEntry->setShortcutContext(Qt::WidgetShortcut);
    grdTable->addAction(actOpenEntry);
    connect(actOpenEntry, &QAction::triggered, this, [this] {
        if (grdTable->SelectedRow() >= 0)
            grdTableDblClick();
    });

    actTreeMenu = new QAction(this);
    actTreeMenu->setObjectName(QStringLiteral("actTreeMenu"));
    actTreeMenu->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    actTreeMenu->setShortcutContext(Qt::WidgetShortcut);
    tvwCategories->addAction(actTreeMenu);
    connect(actTreeMenu, &QAction::triggered, this,
            [this] { ReportErrors([this] { ShowKeyboardMenu(); }); });
    // F2 renames the current node: the tree's own edit key.

    TreeHint = new TTreeHint(*tvwCategories);
    ColumnMenu = new TColumnMenu(*grdTable);
    ColumnMenu->SetPopup([this](QMenu* menu, const QPoint& at) { PopupMenu(menu, at); });
    MissingFiles = new TMissingFiles(*this, *grdTable, *StatusBar, *pumTable);
    RowCommands = new TRowCommands(*this, *grdTable, *StatusBar, *pumTable, mnuDeleteSelectedRows);
    CollectionFiles =
        new TCollectionFiles(*this, *grdTable, *StatusBar, *pumCollection, mnuImportFolder);
}

void TfrmMain::ShowNodeMenu(QTreeWidgetItem* item, const QPoint& globalPos) {
    if (!item) {
        // Empty space: the selection stays where it is.
        PopupMenu(pumCategory, globalPos);
        return;
    }
    // Selecting first makes a collection the current table before its menu shows.
    tvwCategories->setCurrentItem(item);
    if (tvwCategories->currentItem() != item)
        return; // the switch was refused: no menu for a collection that is not shown
    const TNode* node = NodeOfItem(item);
    if (!node)
        return;
    switch (node->NodeType()) {
    case ntCategory:
    case ntSubCategory:
        PopupMenu(pumSubCategory, globalPos);
        break;
    case ntCollection:
        PopupMenu(pumCollection, globalPos);
        break;
    default:
        break;
    }
}

void TfrmMain::ShowKeyboardMenu() {
    QTreeWidgetItem* item = tvwCategories->currentItem();
    QWidget* viewport = tvwCategories->viewport();
    if (!item || !item->isSelected()) {
        ShowNodeMenu(nullptr, viewport->mapToGlobal(QPoint(8, 8)));
        return;
    }
    tvwCategories->scrollToItem(item);
    // Below the node's caption, where a menu opened by the mouse would be.
    const QRect rect = tvwCategories->visualItemRect(item);
    ShowNodeMenu(item, viewport->mapToGlobal(QPoint(rect.left() + 24, rect.bottom())));
}

bool TfrmMain::ConfirmDeleteCollection(const QTreeWidgetItem* item, std::int32_t id) {
    int entries = -1; // unknown
    if (CurrentTable && CurrentTable->ID() == id)
        entries = grdTable->RowCount();
    else if (QFileInfo(TCurrentTable::TableFileName(id)).size() == 0)
        entries = 0; // no file, or an empty one
    if (entries == 0)
        return true; // nothing to lose
    const QString holds = entries < 0    ? QStringLiteral("holds entries")
                          : entries == 1 ? QStringLiteral("holds 1 entry")
                                         : QStringLiteral("holds %1 entries").arg(entries);
    const QString text =
        QStringLiteral("The collection \"%1\" %2.\r\n\r\n"
                       "Delete the collection and its entries? The files themselves are not "
                       "deleted.")
            .arg(item->text(0), holds);
    return AskQuestion(this, text, QStringLiteral("Delete Collection"));
}

void TfrmMain::RestoreLastSession() {
    if (fLastSessionRestored)
        return;
    fLastSessionRestored = true;
    const TLastSession session = TLastSession::Load(TLastSession::FileName());
    ApplyViewState(session);
    // Only on a fresh start: the user may have got there first.
    if (!CurrentTable || CurrentTable->ID() != -1 || tvwCategories->currentItem())
        return;
    ApplyLastSession(session, *tvwCategories);
}
