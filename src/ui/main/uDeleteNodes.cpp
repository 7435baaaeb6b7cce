// Deleting a category or sub-category with what it holds: the user is told
// how many nodes and entries go, and the deletion is one undo step that
// keeps every collection's entries, so Undo brings the tables back.

#include "journal/uJournal.h"
#include "platform/Dialogs.h"
#include "uMain.h"
#include "uMainJournal.h"
#include "uStatusBar.h"
#include "uTreeViewAdapter.h"
#include "uUndo.h"
#include "ui/grid/uItemGrid.h"
#include "ui/grid/uTableTextFile.h"

#include <QFileInfo>
#include <QLocale>
#include <QTreeWidget>

namespace {
QString Counted(int n, const char* one, const char* many) {
    return n == 1 ? QStringLiteral("1 ") + QLatin1String(one)
                  : QLocale().toString(n) + u' ' + QLatin1String(many);
}
} // namespace

namespace {
// The node and the nodes below it, parents before their children.
QList<QTreeWidgetItem*> Subtree(QTreeWidgetItem* item) {
    QList<QTreeWidgetItem*> items{item};
    for (qsizetype i = 0; i < items.size(); ++i)
        for (int c = 0; c < items[i]->childCount(); ++c)
            items << items[i]->child(c);
    return items;
}
} // namespace

std::vector<TRowsDeleted> TfrmMain::TablesBelow(QTreeWidgetItem* item, int& entries) const {
    std::vector<TRowsDeleted> tables;
    entries = 0;
    for (QTreeWidgetItem* each : Subtree(item)) {
        const TNode* node = NodeOfItem(each);
        if (!node || node->NodeType() != ntCollection)
            continue;
        TRowStore read;
        const TRowStore* rows = &grdTable->Rows();
        if (CurrentTable->ID() != node->ID()) {
            const QString file = TCurrentTable::TableFileName(node->ID());
            try {
                if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
                    ReadTableBytes(read, ReadTableFile(file));
            } catch (const std::exception&) {
                // A file that cannot be read goes as it always went; Undo
                // brings its collection back empty.
                read.Clear();
            }
            rows = &read;
        }
        std::vector<int> indices(static_cast<std::size_t>(rows->RowCount()));
        std::vector<TEntryValues> values;
        values.reserve(indices.size());
        for (int i = 0; i < rows->RowCount(); ++i) {
            indices[std::size_t(i)] = i;
            values.push_back(TEntryValues::FromRow(rows->Row(i)));
        }
        entries += rows->RowCount();
        tables.emplace_back(node->ID(), std::move(indices), std::move(values));
    }
    return tables;
}

void TfrmMain::DeleteNodes(QTreeWidgetItem* item, std::vector<TRowsDeleted> tables) {
    const QList<QTreeWidgetItem*> items = Subtree(item);
    TUndoStepScope step(Undo, QStringLiteral("Delete"));
    // Kept with the step: Undo puts each collection's entries back.
    if (Undo)
        for (TRowsDeleted& rows : tables)
            Undo->KeepWithStep(std::make_unique<TRowsDeleted>(std::move(rows)));
    // The deepest first: each node is deleted as an empty one is.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        QTreeWidgetItem* each = items[i];
        const TNode* node = NodeOfItem(each);
        if (!node)
            continue;
        const std::int32_t id = node->ID();
        if (node->NodeType() == ntCollection) {
            // The table goes first: when the shown table cannot be written the
            // unload raises, and the node, its record and its file stay as they are.
            CurrentTable->DeleteTable(id);
            StatusBar->SetPanelText(0, ItemsText(grdTable->RowCount()));
            StatusBar->SetPanelText(1, QString());
            StatusBar->setToolTip(QString());
        }
        const TNodeDeleted deletion = NodeDeletion(*tvwCategories, each);
        Tree->DeleteNode(id);
        RecordChange(deletion);
        SetNodeOfItem(each, nullptr);
        // Removing the item may move the selection; that change runs as usual.
        delete each;
    }
}

void TfrmMain::DeleteNodeWithContents(QTreeWidgetItem* item) {
    const TNode* top = NodeOfItem(item);
    if (!top)
        return;
    int entries = 0;
    std::vector<TRowsDeleted> tables = TablesBelow(item, entries);
    const int nodes = int(Subtree(item).size()) - 1;
    const QString kind =
        top->NodeType() == ntCategory ? QStringLiteral("category") : QStringLiteral("sub-category");
    const QString text =
        QStringLiteral("The %1 \"%2\" holds %3 with %4.\r\n\r\n"
                       "Delete it with everything in it? The files themselves are not deleted.")
            .arg(kind, item->text(0), Counted(nodes, "node", "nodes"),
                 Counted(entries, "entry", "entries"));
    if (!AskQuestion(this, text, QStringLiteral("Delete")))
        return;
    DeleteNodes(item, std::move(tables));
}
