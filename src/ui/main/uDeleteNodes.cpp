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

void TfrmMain::DeleteNodeWithContents(QTreeWidgetItem* item) {
    const TNode* top = NodeOfItem(item);
    if (!top || !Undo)
        return;
    // The nodes below, parents before their children.
    QList<QTreeWidgetItem*> items{item};
    for (qsizetype i = 0; i < items.size(); ++i)
        for (int c = 0; c < items[i]->childCount(); ++c)
            items << items[i]->child(c);
    // Every collection's entries, read now: they are what Undo puts back.
    std::vector<TRowsDeleted> tables;
    int entries = 0;
    for (QTreeWidgetItem* each : items) {
        const TNode* node = NodeOfItem(each);
        if (!node || node->NodeType() != ntCollection)
            continue;
        TRowStore read;
        const TRowStore* rows = &grdTable->Rows();
        if (CurrentTable->ID() != node->ID()) {
            const QString file = TCurrentTable::TableFileName(node->ID());
            if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
                ReadTableBytes(read, ReadTableFile(file)); // raises: nothing is deleted
            rows = &read;
        }
        std::vector<int> indices(std::size_t(rows->RowCount()));
        std::vector<TEntryValues> values;
        values.reserve(indices.size());
        for (int i = 0; i < rows->RowCount(); ++i) {
            indices[std::size_t(i)] = i;
            values.push_back(TEntryValues::FromRow(rows->Row(i)));
        }
        entries += rows->RowCount();
        tables.emplace_back(node->ID(), std::move(indices), std::move(values));
    }
    const int nodes = int(items.size()) - 1;
    const QString kind = top->NodeType() == ntCategory ? QStringLiteral("category")
                                                       : QStringLiteral("sub-category");
    const QString text =
        QStringLiteral("The %1 \"%2\" holds %3 with %4.\r\n\r\n"
                       "Delete it with everything in it? The files themselves are not deleted.")
            .arg(kind, item->text(0), Counted(nodes, "node", "nodes"),
                 Counted(entries, "entry", "entries"));
    if (!AskQuestion(this, text, QStringLiteral("Delete")))
        return;

    TUndoStepScope step(Undo, QStringLiteral("Delete"));
    for (TRowsDeleted& rows : tables)
        Undo->KeepWithStep(std::make_unique<TRowsDeleted>(std::move(rows)));
    // The deepest first: each node is deleted as an empty one is.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        QTreeWidgetItem* each = items[i];
        const TNode* node = NodeOfItem(each);
        if (!node)
            continue;
        const std::int32_t id = node->ID();
        if (node->NodeType() == ntCollection)
            CurrentTable->DeleteTable(id); // a shown table that cannot be written stops here
        const TNodeDeleted deletion = NodeDeletion(*tvwCategories, each);
        Tree->DeleteNode(id);
        RecordChange(deletion);
        SetNodeOfItem(each, nullptr);
        delete each;
    }
    StatusBar->SetPanelText(0, ItemsText(*grdTable));
    StatusBar->SetPanelText(1, QString());
}
