// The grid's menu as a user looks for it there: importing into the collection
// shown, "Delete Selected Rows" greyed when no row is selected, the hint in an
// empty collection; and the commands greyed where they cannot act (the import
// commands when the node selected is not the collection shown, the filter
// field when no collection is shown).

#include "uMain.h"

#include "uGridHint.h"
#include "uTreeViewAdapter.h"
#include "ui/grid/uGridFilterEdit.h"
#include "ui/grid/uItemGrid.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

void TfrmMain::CreateGridCommands() {
    mnuGridImportFiles = new QAction(QStringLiteral("Import File(s)\u2026"), pumTable);
    mnuGridImportFiles->setObjectName(QStringLiteral("mnuGridImportFiles"));
    mnuGridImportFolder = new QAction(QStringLiteral("Import Folder\u2026"), pumTable);
    mnuGridImportFolder->setObjectName(QStringLiteral("mnuGridImportFolder"));
    // The keys the window's own import commands answer to, shown here too.
    for (auto [action, same] : {std::pair{mnuGridImportFiles, mnuImportFiles},
                                std::pair{mnuGridImportFolder, mnuImportFolder}}) {
        action->setIcon(same->icon());
        action->setShortcut(same->shortcut());
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setShortcutVisibleInContextMenu(true);
    }
    pumTable->insertAction(mnuDeleteSelectedRows, mnuGridImportFiles);
    pumTable->insertAction(mnuDeleteSelectedRows, mnuGridImportFolder);
    pumTable->insertSeparator(mnuDeleteSelectedRows);
    connect(mnuGridImportFiles, &QAction::triggered, mnuImportFiles, &QAction::trigger);
    connect(mnuGridImportFolder, &QAction::triggered, mnuImportFolder, &QAction::trigger);

    // Greyed while the menu shows when there is nothing to delete; the Delete
    // key keeps the command (it deletes nothing then).
    connect(pumTable, &QMenu::aboutToShow, this, [this] {
        UpdateCollectionCommands();
        mnuDeleteSelectedRows->setEnabled(!fImporting && grdTable->AnyRowSelected());
    });
    connect(pumTable, &QMenu::aboutToHide, this,
            [this] { mnuDeleteSelectedRows->setEnabled(!fImporting); });

    GridHint = new TGridHint(*grdTable, [] { return CurrentTable && CurrentTable->ID() != -1; });
    // After the selection change has run: the node selected and the
    // collection shown may now be the same, or no longer.
    connect(tvwCategories, &QTreeWidget::currentItemChanged, this,
            &TfrmMain::UpdateCollectionCommands);
    UpdateCollectionCommands();
}

void TfrmMain::UpdateCollectionCommands() {
    const bool shown = CurrentTable && CurrentTable->ID() != -1;
    // Ctrl+I with a category selected would otherwise send the files into a
    // collection the user is no longer looking at in the tree.
    const TNode* selected = NodeOfItem(tvwCategories->currentItem());
    const bool selectedIsShown = shown && selected && selected->NodeType() == ntCollection &&
                                 selected->ID() == CurrentTable->ID();
    const bool canImport = selectedIsShown && !fImporting;
    for (QAction* action :
         {mnuImportFiles, mnuImportFolder, mnuGridImportFiles, mnuGridImportFolder})
        if (action)
            action->setEnabled(canImport);
    // "0 of 0 items" would filter nothing.
    if (edtFilter)
        edtFilter->setEnabled(shown);
    if (GridHint)
        GridHint->Follow();
}
