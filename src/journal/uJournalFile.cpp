#include "journal/uJournalFile.h"

#include "journal/uChanges.h"
#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "platform/SessionEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QByteArray JournalMark = QByteArrayLiteral("QSJRNL01");

namespace {
constexpr qsizetype FrameBytes = 4 + 1 + 8;          // length, kind, check
constexpr qsizetype MaxPayload = 1024 * 1024 * 1024; // one record never holds more

QString Reason(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

[[noreturn]] void Fail(const QString& path, const QString& reason) {
    throw EWriteError(QStringLiteral("Could not write the file \"%1\": %2")
                          .arg(QDir::toNativeSeparators(path), reason));
}

// Writes all bytes at `offset`; false with errno set when it cannot.
bool WriteAt(int fd, const char* data, qint64 size, qint64 offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, std::size_t(size), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC; // a write that takes nothing: the disk is full
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool Sync(int fd) {
    int rc;
    do
        rc = ::fdatasync(fd);
    while (rc != 0 && errno == EINTR);
    return rc == 0 || errno == EINVAL;
}

// Opens the journal for writing: never through a link at its name, never a
// pipe or device that would hold the writer or be destroyed.
int OpenJournal(const QString& path, int flags) {
    const QByteArray native = QFile::encodeName(path);
    const int fd =
        ::open(native.constData(), flags | O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int code = errno;
        Fail(path, code == ELOOP ? QStringLiteral("it is a symbolic link, which is never "
                                                  "written through")
                                 : Reason(code));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail(path, QStringLiteral("it is no plain file"));
    }
    return fd;
}
} // namespace

QByteArray FrameRecord(TRecordKind kind, const QByteArray& payload) {
    QByteArray r;
    r.reserve(payload.size() + FrameBytes);
    char head[5];
    qToLittleEndian(quint32(payload.size()), head);
    head[4] = char(kind);
    r.append(head, 5);
    r.append(payload);
    char check[8];
    qToLittleEndian(Digest64(r), check);
    r.append(check, 8);
    return r;
}

QByteArray TreeBasePayload(const TFileDigest& d) {
    QByteArray p(17, '\0');
    p[0] = d.Exists ? 1 : 0;
    qToLittleEndian(quint64(d.Size), p.data() + 1);
    qToLittleEndian(d.Hash, p.data() + 9);
    return p;
}

QByteArray TableBasePayload(std::int32_t table, const TFileDigest& d) {
    QByteArray p(4, '\0');
    qToLittleEndian(table, p.data());
    return p + TreeBasePayload(d);
}

TFileDigest ParseTreeBase(const QByteArray& p) {
    if (p.size() != 17 || quint8(p[0]) > 1)
        throw EChangeMismatch("A damaged mark of the categories file");
    return {p[0] == 1, qint64(qFromLittleEndian<quint64>(p.constData() + 1)),
            qFromLittleEndian<quint64>(p.constData() + 9)};
}

TFileDigest ParseTableBase(const QByteArray& p, std::int32_t& table) {
    if (p.size() != 21)
        throw EChangeMismatch("A damaged mark of a table file");
    table = qFromLittleEndian<qint32>(p.constData());
    return ParseTreeBase(p.mid(4));
}

std::vector<TJournalRecord> ParseJournal(const QByteArray& bytes, bool& whole) {
    std::vector<TJournalRecord> records;
    whole = true;
    if (bytes.isEmpty())
        return records;
    if (!bytes.startsWith(JournalMark)) {
        whole = false;
        return records;
    }
    qsizetype at = JournalMark.size();
    while (at < bytes.size()) {
        const qsizetype left = bytes.size() - at;
        if (left < FrameBytes) {
            whole = false;
            break;
        }
        const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + at);
        if (qsizetype(length) > MaxPayload || qsizetype(length) > left - FrameBytes) {
            whole = false;
            break;
        }
        const qsizetype body = 5 + qsizetype(length);
        const quint64 check = qFromLittleEndian<quint64>(bytes.constData() + at + body);
        if (Digest64(bytes.constData() + at, body) != check) {
            whole = false;
            break;
        }
        const auto kind = TRecordKind(quint8(bytes[at + 4]));
        if (kind != TRecordKind::Change && kind != TRecordKind::TreeBase &&
            kind != TRecordKind::TableBase) {
            whole = false;
            break;
        }
        records.push_back({kind, bytes.mid(at + 5, length)});
        at += body + 8;
    }
    return records;
}

// ---------------------------------------------------------------------------
// The writer

TJournalWriter::TJournalWriter(const QString& path) : fPath(path) {
    fFd = OpenJournal(path, O_CREAT);
    struct stat st {};
    ::fstat(fFd, &st);
    fSize = qint64(st.st_size);
    fDev = st.st_dev;
    fIno = st.st_ino;
    fPublishedSize = fSize;
    fThread = std::thread([this] { Run(); });
}

TJournalWriter::~TJournalWriter() {
    {
        std::lock_guard lock(fMutex);
        fStop = true;
    }
    fWake.notify_all();
    if (fThread.joinable())
        fThread.join();
    if (fFd >= 0)
        ::close(fFd);
}

void TJournalWriter::SetErrorHandler(std::function<void(const QString&)> handler) {
    std::lock_guard lock(fMutex);
    fOnError = std::move(handler);
}

quint64 TJournalWriter::Append(QByteArray framed) {
    std::lock_guard lock(fMutex);
    // Appends that follow one another are written together; the writer is
    // woken only by the first (it takes all that came meanwhile).
    const bool wake = fQueue.empty();
    if (!fQueue.empty() && fQueue.back().Type == TOp::Append) {
        fQueue.back().Data.push_back(std::move(framed));
        fQueue.back().Seq = fNextSeq;
    } else {
        fQueue.push_back({TOp::Append, fNextSeq, {}});
        fQueue.back().Data.push_back(std::move(framed));
    }
    const quint64 seq = fNextSeq++;
    if (wake)
        fWake.notify_one();
    return seq;
}

void TJournalWriter::DropQueuedAppends() {
    // What a rewrite or an emptying replaces need not be written first (and a
    // full disk that refuses it must not hold them up).
    std::erase_if(fQueue, [](const TOp& op) { return op.Type == TOp::Append; });
}

quint64 TJournalWriter::Rewrite(std::vector<QByteArray> framed) {
    std::lock_guard lock(fMutex);
    DropQueuedAppends();
    fQueue.push_back({TOp::Rewrite, fNextSeq, std::move(framed)});
    fWake.notify_one();
    return fNextSeq++;
}

quint64 TJournalWriter::Truncate() {
    std::lock_guard lock(fMutex);
    DropQueuedAppends();
    fQueue.push_back({TOp::Truncate, fNextSeq, {}});
    fWake.notify_one();
    return fNextSeq++;
}

void TJournalWriter::SyncSoon() {
    {
        std::lock_guard lock(fMutex);
        if (fSyncedSeq + 1 >= fNextSeq)
            return; // nothing waits to be synced
        fSyncRequested = true;
    }
    fWake.notify_one();
}

bool TJournalWriter::WaitSynced(quint64 seq, int timeoutMs) {
    std::unique_lock lock(fMutex);
    fSyncRequested = true;
    fWake.notify_one();
    return fSynced.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return fSyncedSeq >= seq || fStop;
    }) && fSyncedSeq >= seq;
}

qint64 TJournalWriter::FileSize() const {
    std::lock_guard lock(fMutex);
    return fPublishedSize;
}

void TJournalWriter::Run() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point firstUnsynced{};
    bool dirty = false;
    std::unique_lock lock(fMutex);
    for (;;) {
        // Wait for work, for a sync that is due, or for the retry of a failure.
        const auto due = dirty ? firstUnsynced + std::chrono::milliseconds(SyncDelayMs)
                               : Clock::time_point::max();
        if (fFailing && !fStop) {
            // The disk refused: try again in a second, not in a busy loop.
            fWake.wait_until(lock, Clock::now() + std::chrono::seconds(1), [&] { return fStop; });
        } else if (fQueue.empty() && !fStop && !(dirty && fSyncRequested)) {
            if (due == Clock::time_point::max())
                fWake.wait(lock);
            else
                fWake.wait_until(lock, due);
        }
        bool failed = false;
        QString why;
        if (!fQueue.empty() && !fStop && !fSyncRequested) {
            // A burst of changes comes as many records: a moment's wait
            // writes them in one go instead of one system call each.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(CoalesceMs));
            lock.lock();
        }
        while (!fQueue.empty()) {
            TOp op = std::move(fQueue.front());
            fQueue.pop_front();
            lock.unlock();
            try {
                switch (op.Type) {
                case TOp::Append:
                    WriteRecords(op.Data);
                    break;
                case TOp::Rewrite:
                    RewriteFile(op.Data);
                    break;
                case TOp::Truncate:
                    TruncateFile();
                    break;
                }
            } catch (const std::exception& e) {
                failed = true;
                why = ErrorMessage(e);
            }
            lock.lock();
            if (failed) {
                // Tried again, in its place; appends that a rewrite or an
                // emptying queued meanwhile replaces are dropped.
                const bool replaced = op.Type == TOp::Append &&
                                      std::any_of(fQueue.begin(), fQueue.end(), [](const TOp& o) {
                                          return o.Type != TOp::Append;
                                      });
                if (!replaced) {
                    fQueue.push_front(std::move(op));
                    break;
                }
                failed = false;
                continue;
            }
            if (fLost && fOnLost) {
                auto onLost = fOnLost;
                lock.unlock();
                onLost();
                lock.lock();
            }
            if (!dirty)
                firstUnsynced = Clock::now();
            dirty = true;
            fWrittenSeq = op.Seq;
            fPublishedSize = fSize;
        }
        if (failed) {
            const bool tell = !fFailing;
            fFailing = true;
            auto onError = fOnError;
            if (tell && onError) {
                lock.unlock();
                onError(why);
                lock.lock();
            }
            if (fStop)
                break; // what could not be written is in the data files, or lost with them
            continue;
        }
        fFailing = false;
        const bool due_now =
            dirty && (fSyncRequested || fStop ||
                      Clock::now() >= firstUnsynced + std::chrono::milliseconds(SyncDelayMs));
        if (due_now) {
            const quint64 seq = fWrittenSeq;
            fSyncRequested = false;
            lock.unlock();
            SyncFile();
            lock.lock();
            dirty = false;
            fSyncedSeq = std::max(fSyncedSeq, seq);
            fSynced.notify_all();
            if (fQueue.empty())
                CloseIdle();
        } else if (!dirty) {
            fSyncRequested = false;
            fSyncedSeq = std::max(fSyncedSeq, fWrittenSeq);
            fSynced.notify_all();
        }
        if (fStop && fQueue.empty() && !dirty)
            break;
    }
    fSynced.notify_all();
}

void TJournalWriter::Reopen() {
    if (fFd >= 0)
        return;
    fFd = OpenJournal(fPath, O_CREAT);
    struct stat st {};
    ::fstat(fFd, &st);
    if (st.st_dev == fDev && st.st_ino == fIno && qint64(st.st_size) == fSize)
        return;
    if (fIno == 0 && st.st_size == 0) {
        // Removed by this writer (emptied): a new file, nothing lost.
        fDev = st.st_dev;
        fIno = st.st_ino;
        fSize = 0;
        return;
    }
    // Not the file this writer left (removed, or replaced from outside): what
    // stands there is kept, and the journal starts anew; its owner writes
    // again everything still needed (TakeLost).
    ::close(fFd);
    fFd = -1;
    if (st.st_size > 0) {
        for (int n = 1;; ++n) {
            const QByteArray aside = QFile::encodeName(fPath + QStringLiteral(".%1.bak").arg(n));
            struct stat taken {};
            if (::lstat(aside.constData(), &taken) == 0)
                continue;
            if (::rename(QFile::encodeName(fPath).constData(), aside.constData()) != 0)
                Fail(fPath, Reason(errno));
            break;
        }
    }
    fFd = OpenJournal(fPath, O_CREAT);
    ::fstat(fFd, &st);
    if (::ftruncate(fFd, 0) != 0)
        Fail(fPath, Reason(errno));
    fSize = 0;
    fDev = st.st_dev;
    fIno = st.st_ino;
    fLost = true;
}

void TJournalWriter::CloseIdle() {
    // Between bursts of changes the file is not held open: the data folder's
    // drive can be unmounted or made read-only while the program runs.
    if (fFd < 0)
        return;
    ::close(fFd);
    fFd = -1;
}

void TJournalWriter::SetLostHandler(std::function<void()> handler) {
    std::lock_guard lock(fMutex);
    fOnLost = std::move(handler);
}

bool TJournalWriter::TakeLost() {
    return fLost.exchange(false);
}

void TJournalWriter::WriteRecords(const std::vector<QByteArray>& framed) {
    Reopen();
    QByteArray block;
    if (fSize == 0)
        block = JournalMark;
    for (const QByteArray& r : framed)
        block += r;
    if (!WriteAt(fFd, block.constData(), block.size(), fSize)) {
        const int code = errno;
        // Cut back to the last whole record: a torn one would end every
        // later replay before the records written after it.
        if (::ftruncate(fFd, off_t(fSize)) != 0) {
            // The torn tail stays; a replay ends there, which loses nothing
            // that is not also in memory.
        }
        Fail(fPath, Reason(code));
    }
    fSize += block.size();
    SessionEndProgress();
}

void TJournalWriter::RewriteFile(const std::vector<QByteArray>& framed) {
    // A new file renamed over the old: the journal is either the old log or
    // the new one, never half of each.
    Reopen();
    const QString temp = fPath + QStringLiteral(".new");
    const QByteArray nativeTemp = QFile::encodeName(temp);
    ::unlink(nativeTemp.constData());
    const int fd = OpenJournal(temp, O_CREAT | O_EXCL);
    QByteArray block = JournalMark;
    for (const QByteArray& r : framed)
        block += r;
    const bool ok = WriteAt(fd, block.constData(), block.size(), 0) && Sync(fd);
    const int code = errno;
    if (!ok || ::rename(nativeTemp.constData(), QFile::encodeName(fPath).constData()) != 0) {
        const int why = ok ? errno : code;
        ::close(fd);
        ::unlink(nativeTemp.constData());
        Fail(fPath, Reason(why));
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(fPath).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    ::close(fFd);
    fFd = fd;
    fSize = block.size();
    struct stat st {};
    ::fstat(fFd, &st);
    fDev = st.st_dev;
    fIno = st.st_ino;
}

void TJournalWriter::TruncateFile() {
    // Emptied by removing it: no file stands beside the catalogue's after a
    // close that wrote everything. (Made again at the next record.)
    CloseIdle();
    const QByteArray native = QFile::encodeName(fPath);
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        Fail(fPath, Reason(errno));
    const QByteArray folder = QFile::encodeName(QFileInfo(fPath).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    fSize = 0;
    fDev = 0;
    fIno = 0;
    fLost = false;
}

void TJournalWriter::SyncFile() {
    // A sync that fails leaves the records written; the next one tries again.
    if (fFd >= 0)
        Sync(fFd);
}
