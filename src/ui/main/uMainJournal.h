#pragma once
// The main window's side of the journal: at start the journal of a run that
// ended without its close is replayed, then a new one records this run's
// changes; the tree's and the rows' commands record theirs through the
// helpers below (each does nothing while there is no journal).

#include "journal/uJournal.h"
#include "model/uProjectClasses.h"

#include <QObject>
#include <QString>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class TItemGrid;

class TMainJournal : public QObject, public ITableListener {
    Q_OBJECT
public:
    // Replays what the last run left, then opens this run's journal
    // (Journal) and follows the data files' writes.
    TMainJournal(const QString& dataFolder, QObject* parent = nullptr);
    ~TMainJournal() override; // the journal is closed; what it holds stays
    // What the replay did, to be told once the window is shown; empty when
    // there was nothing to replay.
    QString RecoveryMessage() const { return fRecoveryMessage; }

    void TableRead(std::int32_t id, const TFileDigest& file) override;
    void TableWritten(std::int32_t id) override;
    void TableRemoving(std::int32_t id) override;
    void TableShown(std::int32_t from, std::int32_t to) override;

Q_SIGNALS:
    void WriteFailed(const QString& message);

private:
    QString fRecoveryMessage;
};

// The IDs of a level of the tree (the top level for nullptr), in order.
std::vector<std::int32_t> ChildIDs(const QTreeWidget& tree, const QTreeWidgetItem* parent);
// A node just added to the tree.
void RecordNodeCreated(const QTreeWidget& tree, const QTreeWidgetItem* item);
// A node about to be removed from the tree: what puts it back.
TNodeDeleted NodeDeletion(const QTreeWidget& tree, const QTreeWidgetItem* item);
// The rows first .. first + count - 1 just added to the collection shown.
void RecordRowsAdded(const TItemGrid& grid, int first, int count);
// The rows about to be deleted (ascending indices), with every field.
TRowsDeleted RowsDeletion(const TItemGrid& grid, std::vector<int> indices);
// Records a change, when there is a journal.
void RecordChange(const TChange& change);
