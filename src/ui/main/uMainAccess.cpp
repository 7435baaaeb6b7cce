// The main window for screen readers and the keyboard: names and
// descriptions where a control's own text says too little (or nothing), the
// toolbar's mnemonics (Alt+C, Alt+O, Alt+I) and the Information menu's, and a
// Tab order that follows the layout: toolbar, tree, filter, rows.
#include "uMain.h"

#include "uStatusBar.h"
#include "ui/grid/uGridFilterEdit.h"
#include "ui/grid/uItemGrid.h"

#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

void TfrmMain::CreateAccessibility() {
    ToolBar1->setAccessibleName(QStringLiteral("Toolbar"));
    // The captions with a mnemonic; what they read stays the same.
    btnCategoryView->setText(QStringLiteral("&Category View"));
    btnCategoryView->setAccessibleDescription(QStringLiteral("Shows or hides the category tree"));
    btnOptions->setText(QStringLiteral("&Options"));
    btnOptions->setAccessibleDescription(
        QStringLiteral("The file extensions that decide an entry's type"));
    btnInformation->setText(QStringLiteral("&Information"));
    btnInformation->setAccessibleDescription(
        QStringLiteral("Help, About and Find in All Collections"));
    mnuHelp->setText(QStringLiteral("&Help"));
    mnuAbout->setText(QStringLiteral("&About"));
    mnuFindAll->setText(QStringLiteral("&Find in All Collections\u2026"));

    tvwCategories->setAccessibleName(QStringLiteral("Categories"));
    tvwCategories->setAccessibleDescription(
        QStringLiteral("F2 renames a node, Delete deletes it, the Menu key opens its commands"));
    grdTable->setAccessibleName(QStringLiteral("Entries"));
    grdTable->setAccessibleDescription(QStringLiteral(
        "Enter opens an entry, Delete deletes the selected rows, the Menu key opens the commands"));
    StatusBar->setAccessibleName(QStringLiteral("Status bar"));
    ProgressBar->setAccessibleName(QStringLiteral("Import progress"));
    btnCancelImport->setAccessibleDescription(btnCancelImport->toolTip());

    setTabOrder(btnCategoryView, btnOptions);
    setTabOrder(btnOptions, btnInformation);
    setTabOrder(btnInformation, tvwCategories);
    setTabOrder(tvwCategories, edtFilter);
    setTabOrder(edtFilter, grdTable);
}
