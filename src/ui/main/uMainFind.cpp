// Finding entries from the main window: the filter field above the grid
// (Ctrl+F), and "Find in All Collections…" (Ctrl+Shift+F) with its window,
// whose hits are shown here.
#include "uMain.h"

#include "platform/ErrorReport.h"
#include "uFindWindow.h"
#include "uStatusBar.h"
#include "uTreeViewAdapter.h"
#include "ui/grid/uGridFilterEdit.h"
#include "ui/grid/uItemGrid.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

QString ItemsText(const TItemGrid& grid) {
    if (!grid.FilterActive())
        return ItemsText(grid.RowCount());
    return QStringLiteral("%1 of %2 items").arg(grid.ShownRowCount()).arg(grid.RowCount());
}

namespace {
// "Films › Holidays › 2019": the captions from the top of the tree down to the node.
QString TreePath(const QTreeWidgetItem* item) {
    QStringList captions;
    for (; item; item = item->parent())
        captions.prepend(item->text(0));
    return captions.join(QStringLiteral(" \u203A "));
}
} // namespace

void TfrmMain::CreateFinding() {
    actFilter = new QAction(this);
    actFilter->setObjectName(QStringLiteral("actFilter"));
    actFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actFilter->setShortcutContext(Qt::WindowShortcut);
    addAction(actFilter);
    connect(actFilter, &QAction::triggered, edtFilter, &TGridFilterEdit::FocusField);
    // While a filter is on, panel 0 counts the rows shown of all.
    connect(grdTable, &TItemGrid::FilterChanged, this,
            [this] { StatusBar->SetPanelText(0, ItemsText(*grdTable)); });

    // After the Information menu's own items.
    pumInformation->addSeparator();
    mnuFindAll = pumInformation->addAction(QStringLiteral("Find in All Collections\u2026"));
    mnuFindAll->setObjectName(QStringLiteral("mnuFindAll"));
    mnuFindAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    mnuFindAll->setShortcutContext(Qt::WindowShortcut);
    mnuFindAll->setShortcutVisibleInContextMenu(true);
    addAction(mnuFindAll);
    connect(mnuFindAll, &QAction::triggered, this, &TfrmMain::ShowFindWindow);
}

void TfrmMain::ShowFindWindow() {
    if (!frmFind) {
        TfrmFind::TSource source;
        source.Collections = [this] {
            QList<TFindCollection> collections;
            for (QTreeWidgetItemIterator it(tvwCategories); *it; ++it) {
                const TNode* node = NodeOfItem(*it);
                if (node && node->NodeType() == ntCollection)
                    collections.append({node->ID(), TreePath(*it)});
            }
            return collections;
        };
        // While a table is read the grid holds no collection's rows: every
        // collection is then searched in its file.
        source.ShownID = [this] {
            return CurrentTable && !grdTable->Loading() ? CurrentTable->ID() : -1;
        };
        source.Grid = grdTable;
        source.ShowHit = [this](const TSearchHit& hit, const QString& treePath) {
            QString problem;
            ReportErrors([&] { problem = ShowSearchHit(hit, treePath); });
            return problem;
        };
        frmFind = new TfrmFind(std::move(source), this);
    }
    frmFind->ShowWindow();
}

QString TfrmMain::ShowSearchHit(const TSearchHit& hit, const QString& treePath) {
    const QString name = hit.Name.isEmpty() ? hit.Path : hit.Name;
    QTreeWidgetItem* item = FindItemOfNode(*tvwCategories, hit.CollectionID);
    if (!item || !CurrentTable)
        return QStringLiteral("The collection \"%1\" no longer exists.").arg(treePath);
    if (grdTable->Loading())
        return QStringLiteral("\"%1\" can be shown once the collection being read is in.")
            .arg(name);
    if (CurrentTable->ID() != hit.CollectionID) {
        if (fImporting)
            return QStringLiteral("\"%1\" can be shown once the import has ended.").arg(name);
        // An ordinary switch: the selection change saves the table shown if it
        // changed and loads this one.
        if (tvwCategories->currentItem() == item)
            tvwCategoriesChange(item, item);
        else
            tvwCategories->setCurrentItem(item);
        if (!CurrentTable || CurrentTable->ID() != hit.CollectionID)
            return QStringLiteral("The collection \"%1\" could not be shown.").arg(treePath);
    }
    tvwCategories->scrollToItem(item);
    // The row it had when it was found, or else wherever the same path is now.
    int row = -1;
    if (grdTable->Cells(colPathIndex, hit.Row) == hit.Path)
        row = hit.Row;
    for (int i = 0; row < 0 && i < grdTable->RowCount(); ++i)
        if (grdTable->Cells(colPathIndex, i) == hit.Path)
            row = i;
    if (row < 0)
        return QStringLiteral("\"%1\" is no longer in \"%2\": the collection changed since the "
                              "search.")
            .arg(name, treePath);
    if (grdTable->RowHidden(row))
        grdTable->SetFilterText(QString()); // the entry must be seen
    grdTable->SelectRow(row);
    return {};
}
