#pragma once
// The journal's file: an append-only log in the data folder. It starts with
// an 8-byte mark and holds records, each its payload's length (4 bytes), its
// kind (1 byte), the payload, and a 64-bit check of all three. A record that
// is cut short or fails its check ends the log there: everything before it
// stands. Written by one thread of its own (TJournalWriter), in the order the
// records were given, and synced to disk within a fraction of a second.

#include "platform/FileDigest.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/types.h>
#include <vector>

enum class TRecordKind : quint8 {
    Change = 1,    // a change (TChange::Encode)
    TreeBase = 2,  // what categories.xml is at this point of the log
    TableBase = 3, // what a table file is at this point of the log
};

struct TJournalRecord {
    TRecordKind Kind;
    QByteArray Payload;
};

// The journal's first bytes.
extern const QByteArray JournalMark;

// One record's bytes, framed and checked.
QByteArray FrameRecord(TRecordKind kind, const QByteArray& payload);
QByteArray TreeBasePayload(const TFileDigest& digest);
QByteArray TableBasePayload(std::int32_t table, const TFileDigest& digest);
// Raise EChangeMismatch for a payload of the wrong size.
TFileDigest ParseTreeBase(const QByteArray& payload);
TFileDigest ParseTableBase(const QByteArray& payload, std::int32_t& table);

// The records of a journal's bytes, up to the first one that is cut short or
// damaged. `whole` tells whether every byte was a good record; an empty text
// is an empty journal.
std::vector<TJournalRecord> ParseJournal(const QByteArray& bytes, bool& whole);

// The thread that writes the journal. Records are queued by the caller and
// written in order; the file is synced at most `SyncDelay` after a record
// arrived, at once after SyncSoon. A failed write is undone (the file cut back
// to its last whole record) and tried again a second later; OnError tells of
// it (on the writer's thread).
class TJournalWriter {
public:
    static constexpr int SyncDelayMs = 200;
    static constexpr int CoalesceMs = 3;
    // Opens (or creates, mode 0600) the file without following a link at its
    // name; raises EWriteError when it cannot be opened or is no plain file.
    explicit TJournalWriter(const QString& path);
    // Writes and syncs what is queued, then ends the thread.
    ~TJournalWriter();
    TJournalWriter(const TJournalWriter&) = delete;
    TJournalWriter& operator=(const TJournalWriter&) = delete;

    // Queues a framed record; returns its sequence number.
    quint64 Append(QByteArray framed);
    // The file is replaced by the mark and these framed records (the same
    // state in fewer bytes), in order with the appends around it.
    quint64 Rewrite(std::vector<QByteArray> framed);
    // The file is emptied (removed): its records are all in the data files.
    quint64 Truncate();
    void SyncSoon();
    // Waits until everything up to `seq` is on disk; false on time-out or
    // while writes fail.
    bool WaitSynced(quint64 seq, int timeoutMs);
    // The bytes the file holds now, as far as the writer knows.
    qint64 FileSize() const;
    void SetErrorHandler(std::function<void(const QString&)> handler);
    // True (once) when the file was found removed or replaced from outside
    // and started anew: the owner then writes again what is still needed.
    bool TakeLost();
    void SetLostHandler(std::function<void()> handler);

private:
    struct TOp {
        enum { Append, Rewrite, Truncate } Type;
        quint64 Seq;
        std::vector<QByteArray> Data;
    };
    void Run();
    void DropQueuedAppends(); // with fMutex held
    // Each raises EWriteError; the file is then as it was before the call.
    void WriteRecords(const std::vector<QByteArray>& framed);
    void RewriteFile(const std::vector<QByteArray>& framed);
    void TruncateFile();
    void SyncFile();
    // The file is opened for each burst of writes and closed when idle.
    void Reopen();
    void CloseIdle();

    QString fPath;
    int fFd = -1;
    qint64 fSize = 0; // bytes of whole records in the file (the mark included)
    dev_t fDev = 0;   // which file it is, to know it again when reopened
    ino_t fIno = 0;
    std::atomic_bool fLost{false};
    mutable std::mutex fMutex;
    std::condition_variable fWake;
    std::condition_variable fSynced;
    std::deque<TOp> fQueue;
    quint64 fNextSeq = 1;
    quint64 fWrittenSeq = 0;
    quint64 fSyncedSeq = 0;
    bool fSyncRequested = false;
    bool fStop = false;
    bool fFailing = false;
    qint64 fPublishedSize = 0;
    std::function<void(const QString&)> fOnError;
    std::function<void()> fOnLost;
    std::thread fThread;
};
