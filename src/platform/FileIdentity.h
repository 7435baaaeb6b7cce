#pragma once
// Other writers of the data files: a sync tool (a cloud folder client, a
// peer-to-peer sync) or another program may replace a data file while the
// program runs. The program remembers what each data file was when it read or
// wrote it (size, modification time, device and inode, and a hash of its
// bytes) and looks again before it writes the file: a file changed outside is
// never written over. Its own version then goes beside it under a conflict
// name, the other program's file stays, and the user is told. Qt Core only.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

// What a data file was when it was read or written.
struct TFileIdentity {
    bool Exists = false;
    qint64 Size = 0;
    qint64 MTimeNs = 0;
    quint64 Device = 0;
    quint64 Inode = 0;
    QByteArray Hash; // of the bytes; empty when not known

    // The same file as far as the file system tells without reading it.
    bool SameStat(const TFileIdentity& other) const {
        return Exists == other.Exists && Size == other.Size && MTimeNs == other.MTimeNs &&
               Device == other.Device && Inode == other.Inode;
    }
};

// The file as the file system describes it now (no hash); Exists false when
// there is nothing at `path`.
TFileIdentity StatIdentity(const QString& path);
// The same for an open file (Exists false for a bad descriptor).
TFileIdentity DescriptorIdentity(int fd);
// The hash kept of a file's bytes, made as they are read or written. It only
// tells one content from another (nobody forges a data file here), so it is
// Qt's own 64-bit hash over blocks of 64 KiB, chained: a few milliseconds for
// a table of 20 MB, where a cryptographic hash would take longer than
// parsing the table. Content given in pieces of any size hashes the same.
class TContentHasher {
public:
    void Add(QByteArrayView bytes);
    QByteArray Result() const;

private:
    void HashBlock(QByteArrayView block);
    QByteArray fPending; // less than a block
    size_t fHash = 0x9E3779B97F4A7C15ull;
};
QByteArray ContentHash(QByteArrayView bytes);

// The files known, by path; safe from every thread (tables are read on
// worker threads).
// `before` is the file as stated before its bytes were read: a file replaced
// while it was read then counts as changed and its bytes decide.
void RememberRead(const QString& path, const TFileIdentity& before, QByteArrayView bytes);
// The file as the program has just written it (`written` stated from the
// file written, `hash` of its bytes).
void RememberWritten(const QString& path, const TFileIdentity& written, const QByteArray& hash);
// Nothing is known of the file any more (it is about to be read afresh).
void ForgetFile(const QString& path);
// ReadRegularFile, and what the file was remembered.
QByteArray ReadRememberedFile(const QString& path);
// There is no file at `path` as the program sees it now (a collection that
// has no table file yet, a first start): one that appears later came from
// outside.
void RememberAbsent(const QString& path);

// Whether the file at `path` differs from what the program last read or
// wrote there: another file put in its place (an `mv`, a sync tool's
// download), or a file where there was none. The same bytes under a new
// modification time or inode are no change. A file the program never knew,
// and one deleted from outside, count as unchanged: writing there loses
// nothing.
bool ChangedOutside(const QString& path);

// A name beside `path` that nothing uses yet, for a copy of `path` a user
// recognises: "table1 (conflict 2026-12-13 10.24).txt" for `path`
// ".../table1.txt", the word "conflict" and the time `when`; " 2", " 3", ...
// are added when that name is taken. Names start with the file's own name so a
// file manager lists them beside it, and keep its extension so they open with
// the same application.
QString AsideName(const QString& path, const QString& word, const QDateTime& when);

// Renames `path` to AsideName(path, word, now) without ever replacing a file,
// and returns the new path; raises EWriteError naming both when it cannot.
QString MoveAside(const QString& path, const QString& word);

// The user is told of a data file changed outside: `path` keeps the other
// program's version and the program's own went to `conflictPath`. The
// handler (the main window) shows it; without one it goes to the log.
using TConflictHandler = std::function<void(const QString& path, const QString& conflictPath)>;
void SetConflictHandler(TConflictHandler handler);
void TellOfConflict(const QString& path, const QString& conflictPath);
// What the user is told of such a conflict.
QString ConflictNotice(const QString& path, const QString& conflictPath);

// Writes the data file `path` through `write` (which writes to the path it is
// given and raises on failure), unless it changed outside since the program
// last read or wrote it: then `write` writes to a conflict name beside it,
// `path` stays as the other program left it, and the user is told. Returns
// the path written.
QString WriteUnlessChangedOutside(const QString& path,
                                  const std::function<void(const QString&)>& write);
