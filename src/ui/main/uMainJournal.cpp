/*
 * Replays any journal left in the data folder, then opens a new journal and keeps it in the shared
 * Journal pointer. Every later write of a watched file is announced to it first, and a focus
 * change asks it to sync. The free functions turn tree and grid edits into journal records. Each
 * one does nothing while Journal is null, so they may be called before the journal exists or after
 * it is gone.
 */
#include "uMainJournal.h"

#include "journal/uJournalReplay.h"
#include "platform/SafeFile.h"
#include "uTreeViewAdapter.h"
#include "ui/grid/uItemGrid.h"

#include <QApplication>
#include <QTreeWidget>

TMainJournal::TMainJournal(const QString& dataFolder, QObject* parent) : QObject(parent) {
    // Recovery runs before the new journal is created; only its message is kept, for the caller to
    // show.
    fRecoveryMessage = RecoverFromJournal(dataFolder).Message();
    Journal = new TJournal(dataFolder, this);
    connect(Journal, &TJournal::WriteFailed, this, &TMainJournal::WriteFailed);
    // Every write of categories.xml or a table file is named in the journal,
    // and on disk there, before the file changes.
    SetBeforeReplaceHook([](const QString& path, const TFileDigest& content) {
        // The hook has no captures and reads the shared pointer, so it goes quiet once the
        // destructor nulls it.
        if (Journal)
            Journal->FileAboutToBeReplaced(path, content);
    });
    // What was written reaches the disk at once when the user turns to
    // something else (another window, a dialog).
    connect(qApp, &QApplication::focusChanged, this, [] {
        if (Journal)
            Journal->SyncSoon();
    });
}

TMainJournal::~TMainJournal() {
    // The hook is cleared and the pointer nulled after the delete, so the recorders below and the
    // focus handler, which all test Journal, stop recording.
    SetBeforeReplaceHook(nullptr);
    delete Journal;
    Journal = nullptr;
}

void TMainJournal::TableRead(std::int32_t id, const TFileDigest& file) {
    if (Journal)
        Journal->TableBase(id, file);
}

void TMainJournal::TableWritten(std::int32_t id) {
    if (Journal)
        Journal->TableWritten(id);
}

void TMainJournal::TableRemoving(std::int32_t id) {
    // An absent digest records that the table file is going away.
    if (Journal)
        Journal->TableBase(id, TFileDigest::Absent(), 1000);
}

void TMainJournal::TableShown(std::int32_t from, std::int32_t to) {
    if (!Journal)
        return;
    Journal->Record(TTableShown(from, to));
    Journal->SyncSoon();
}

std::vector<std::int32_t> ChildIDs(const QTreeWidget& tree, const QTreeWidgetItem* parent) {
    // A null parent means the top level of the tree.
    const QTreeWidgetItem* level = parent ? parent : tree.invisibleRootItem();
    std::vector<std::int32_t> ids;
    ids.reserve(std::size_t(level->childCount()));
    // Items without a node are skipped, so the list can be shorter than childCount.
    for (int i = 0; i < level->childCount(); ++i)
        if (const TNode* node = NodeOfItem(level->child(i)))
            ids.push_back(node->ID());
    return ids;
}

namespace {
std::int32_t ParentID(const QTreeWidgetItem* item) {
    const TNode* parent = item->parent() ? NodeOfItem(item->parent()) : nullptr;
    // -1 for a top-level item, or for a parent that has no node.
    return parent ? parent->ID() : -1;
}

int IndexOf(const QTreeWidget& tree, const QTreeWidgetItem* item) {
    return item->parent() ? item->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(item))
                          : tree.indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
}
} // namespace

void RecordNodeCreated(const QTreeWidget& tree, const QTreeWidgetItem* item) {
    const TNode* node = NodeOfItem(item);
    if (!Journal || !node)
        return;
    Journal->Record(TNodeCreated(node->ID(), node->NodeType(), ParentID(item), IndexOf(tree, item),
                                 item->text(0)));
}

TNodeDeleted NodeDeletion(const QTreeWidget& tree, const QTreeWidgetItem* item) {
    const TNode* node = NodeOfItem(item);
    // An item without a node is recorded with ID -1 and type ntCategory.
    return TNodeDeleted(node ? node->ID() : -1, node ? node->NodeType() : ntCategory,
                        ParentID(item), IndexOf(tree, item), item->text(0));
}

void RecordRowsAdded(const TItemGrid& grid, int first, int count) {
    // Rows are recorded only while a table is shown and only when count is positive.
    if (!Journal || Journal->ShownTable() == -1 || count <= 0)
        return;
    const TRowStore& rows = grid.Rows();
    std::vector<TEntryValues> values;
    values.reserve(std::size_t(count));
    // The loop stops at the row count: with first 5, count 3 and 6 rows, only row 5 is recorded.
    for (int i = first; i < first + count && i < rows.RowCount(); ++i)
        values.push_back(TEntryValues::FromRow(rows.Row(i)));
    Journal->Record(TRowsInserted(Journal->ShownTable(), first, std::move(values)));
}

TRowsDeleted RowsDeletion(const TItemGrid& grid, std::vector<int> indices) {
    const TRowStore& rows = grid.Rows();
    std::vector<TEntryValues> values;
    // Without a journal no values are read; the deletion carries table -1 and the indices alone.
    if (Journal) {
        values.reserve(indices.size());
        for (int i : indices)
            values.push_back(TEntryValues::FromRow(rows.Row(i)));
    }
    return TRowsDeleted(Journal ? Journal->ShownTable() : -1, std::move(indices),
                        std::move(values));
}

void RecordChange(const TChange& change) {
    // Rows change only in a collection shown.
    const bool rows = dynamic_cast<const TTableChange*>(&change) != nullptr;
    // A table change whose table ID is -1 is dropped; other changes are always recorded when a
    // journal exists.
    if (Journal && !(rows && change.TableID() == -1))
        Journal->Record(change);
}
