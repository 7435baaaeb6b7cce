#pragma once
// The journal of the catalogue's changes: every change the window makes is
// recorded here and reaches the file `journal` in the data folder within a
// fraction of a second, written on a thread of its own so the window never
// waits for the disk. Marks say what categories.xml and each table file were
// when they were read or written, so that a start after a crash applies only
// the changes those files do not hold yet. Once the files hold every change
// (a normal close) the journal is emptied. The file is made at the first
// change of a run: a run that changes nothing leaves none.

#include "journal/uChanges.h"
#include "journal/uJournalFile.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TJournal : public QObject {
    Q_OBJECT
public:
    // The journal's file in a data folder.
    static QString FileName(const QString& dataFolder);

    explicit TJournal(const QString& dataFolder, QObject* parent = nullptr);
    ~TJournal() override; // what is queued is written and synced first

    // A change the catalogue has just made.
    void Record(const TChange& change);
    // Told of every change recorded, before it is kept (Undo follows them).
    using TRecordHook = std::function<void(const TChange&)>;
    void SetRecordHook(TRecordHook hook) { fRecordHook = std::move(hook); }
    // What categories.xml is now (read at start, or about to be written).
    void TreeBase(const TFileDigest& digest, int waitMs = 0);
    // What a table file is now: when it was read, or the content about to
    // be written. With `waitMs`, returns once the mark is on disk (or after
    // that long), so a file written next is always named in the journal first.
    void TableBase(std::int32_t table, const TFileDigest& digest, int waitMs = 0);
    // A data file of this folder is about to receive new content (the
    // whole-file writer's hook): its mark, on disk before the file changes.
    void FileAboutToBeReplaced(const QString& path, const TFileDigest& content);
    // The table's file was written: what the journal held of it before that
    // is no longer needed, and the file may be made smaller.
    void TableWritten(std::int32_t table);
    // The catalogue's files hold every change: the journal is emptied.
    void Clear(int waitMs = 2000);

    // The collection shown, as the last TTableShown said.
    std::int32_t ShownTable() const { return fShown; }

    // Sync what was written (focus lost, a dialog opens, a collection switched).
    void SyncSoon();
    // Waits until every record given so far is on disk.
    bool WaitSynced(int timeoutMs);

    // For the benchmark and the tests: whether the file is open, the bytes in
    // it now, and the bytes of the records still needed.
    bool IsOpen() const { return fWriter != nullptr; }
    qint64 FileSize() const;
    qint64 LiveBytes() const { return fLiveBytes; }

Q_SIGNALS:
    // The journal could not be opened or written (on the window's thread).
    void WriteFailed(const QString& message);

private:
    struct TLive {
        std::int32_t Owner; // the table, or -1 for the tree
        bool Base;          // a mark, not a change
        QByteArray Framed;
    };
    bool EnsureWriter();
    void Keep(std::int32_t owner, bool base, QByteArray framed);
    void CompactIfLarge();
    void WriteAgain();
    // The file replaced by the records still needed, in order.
    void RewriteLive();

    QString fFolder;
    QString fPath;
    std::unique_ptr<TJournalWriter> fWriter;
    bool fOpenFailed = false;
    // What a compacted journal must still hold. A deque: growing it never
    // copies what it holds, which for a long session's million records would
    // hold the window.
    std::deque<TLive> fLive;
    qint64 fLiveBytes = 0;
    quint64 fLastSeq = 0;
    std::int32_t fShown = -1;
    TRecordHook fRecordHook;
};

// The program's journal while the main window lives; nullptr without one.
extern TJournal* Journal;

// Records a change of rows of the collection shown: the rows' values are
// taken now and again at Record, which records those that differ.
class TRowsEdit {
public:
    TRowsEdit(const TRowStore& rows, std::vector<int> indices);
    void Record(const QString& what);

private:
    const TRowStore& fRows;
    std::vector<int> fIndices;
    std::vector<TEntryValues> fBefore;
};
