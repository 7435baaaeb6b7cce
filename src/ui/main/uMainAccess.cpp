// The main window for screen readers and the keyboard: names and
// descriptions where a control's own text says too little (or nothing), the
// toolbar's mnemonics (Alt+C, Alt+O, Alt+I) and the Information menu's, and a
// Tab order that follows the layout: toolbar, tree, filter, rows.
#include "uMain.h"

#include "uStatusBar.h"
#include "ui/grid/uGridFilterEdit.h"
#include "ui/grid/uItemGrid.h"

#include <QAction>
#include <QApplication>
#include <QFocusFrame>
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

    // Where the focus is, seen at a glance: the style marks a focused edit
    // field by itself, but the tree, the rows and the flat toolbar buttons
    // only by a selection that looks the same with and without the focus (or
    // a raise that looks like the pointer's). One frame follows the focus
    // among them.
    auto* focusFrame = new QFocusFrame(this);
    focusFrame->setObjectName(QStringLiteral("FocusFrame"));
    const QList<QWidget*> framed = {btnCategoryView, btnOptions, btnInformation, tvwCategories,
                                    grdTable};
    // The tree fills its panel, whose edges would cut a frame drawn just
    // outside the tree: the frame goes around its rows, inside its border.
    connect(qApp, &QApplication::focusChanged, focusFrame,
            [this, focusFrame, framed](QWidget*, QWidget* now) {
                if (!framed.contains(now))
                    now = nullptr;
                focusFrame->setWidget(now == tvwCategories ? tvwCategories->viewport() : now);
            });
}
