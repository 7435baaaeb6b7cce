/*
 * Tracks each file the program read or wrote, under a mutex and keyed by path, with its stat
 * identity and content hash, to tell later whether another program changed it. ReadRememberedFile,
 * RememberWritten and RememberAbsent set the record, and ChangedOutside compares it with a fresh
 * stat, reading the bytes only when the stat differs but the size does not.
 * WriteUnlessChangedOutside writes in place unless the file changed, and otherwise writes to a
 * stamped "conflict" name beside it and reports through the handler from SetConflictHandler, or a
 * warning. MoveAside renames a file to such a name without replacing anything.
 */
#include "FileIdentity.h"

#include "Errors.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct TKnownFiles {
    QMutex Lock;
    QHash<QString, TFileIdentity> Files;
};

TKnownFiles& Known() {
    static TKnownFiles known;
    return known;
}

TConflictHandler& ConflictHandler() {
    static TConflictHandler handler;
    return handler;
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Flushes the folder entry so that a rename into it is kept on disk; a folder that cannot be
// opened is skipped without an error.
void SyncFolderOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

namespace {
TFileIdentity IdentityOf(const struct stat& st) {
    TFileIdentity identity;
    identity.Exists = true;
    identity.Size = qint64(st.st_size);
    // Seconds and nanoseconds made one count: 5 s and 200 ns give 5000000200.
    identity.MTimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.Device = quint64(st.st_dev);
    identity.Inode = quint64(st.st_ino);
    return identity;
}
} // namespace

TFileIdentity StatIdentity(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return IdentityOf(st);
}

TFileIdentity DescriptorIdentity(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    return IdentityOf(st);
}

namespace {
constexpr qsizetype HashBlockSize = 64 * 1024;
} // namespace

// Each block is hashed with the previous value as seed, so the result depends on the order of the
// blocks.
void TContentHasher::HashBlock(QByteArrayView block) {
    fHash = qHash(block, fHash);
}

// Bytes are cut into fixed 64 KiB blocks whatever the pieces given: 40 KiB and then 40 KiB fill
// one block and leave 16 KiB pending, the same as one Add of 80 KiB.
void TContentHasher::Add(QByteArrayView bytes) {
    if (!fPending.isEmpty()) {
        const qsizetype take = qMin(HashBlockSize - fPending.size(), bytes.size());
        fPending.append(bytes.first(take));
        bytes = bytes.sliced(take);
        if (fPending.size() < HashBlockSize)
            return;
        HashBlock(fPending);
        fPending.clear();
    }
    while (bytes.size() >= HashBlockSize) {
        HashBlock(bytes.first(HashBlockSize));
        bytes = bytes.sliced(HashBlockSize);
    }
    fPending.append(bytes);
}

// The pending tail is hashed into a copy, so Add may still follow; the result is the value as
// hexadecimal text.
QByteArray TContentHasher::Result() const {
    size_t hash = fHash;
    if (!fPending.isEmpty())
        hash = qHash(QByteArrayView(fPending), hash);
    return QByteArray::number(quint64(hash), 16);
}

QByteArray ContentHash(QByteArrayView bytes) {
    TContentHasher hasher;
    hasher.Add(bytes);
    return hasher.Result();
}

void RememberRead(const QString& path, const TFileIdentity& before, QByteArrayView bytes) {
    TFileIdentity identity = before;
    identity.Hash = ContentHash(bytes);
    TKnownFiles& known = Known();
    const QMutexLocker locker(&known.Lock);
    known.Files.insert(path, identity);
}

QByteArray ReadRememberedFile(const QString& path) {
    ForgetFile(path); // a file that cannot be read is not one the program knows
    // The stat is taken before the read: if the file changes while it is read, the later stat
    // differs, and ChangedOutside then compares the bytes.
    const TFileIdentity before = StatIdentity(path);
    QByteArray bytes = ReadRegularFile(path);
    RememberRead(path, before, bytes);
    return bytes;
}

void RememberWritten(const QString& path, const TFileIdentity& written, const QByteArray& hash) {
    TFileIdentity identity = written;
    identity.Hash = hash;
    TKnownFiles& known = Known();
    const QMutexLocker locker(&known.Lock);
    known.Files.insert(path, identity);
}

void ForgetFile(const QString& path) {
    TKnownFiles& known = Known();
    const QMutexLocker locker(&known.Lock);
    known.Files.remove(path);
}

void RememberAbsent(const QString& path) {
    TKnownFiles& known = Known();
    const QMutexLocker locker(&known.Lock);
    // A default identity, as StatIdentity gives for a path it cannot stat, so ChangedOutside
    // reports a change once a file appears there.
    known.Files.insert(path, TFileIdentity{});
}

// A path with no record never counts as changed, and neither does a file that has since been
// deleted. A differing stat with no hash or another size counts as changed at once, and so does a
// file that cannot be read.
bool ChangedOutside(const QString& path) {
    TFileIdentity remembered;
    {
        TKnownFiles& known = Known();
        const QMutexLocker locker(&known.Lock);
        const auto it = known.Files.constFind(path);
        if (it == known.Files.constEnd())
            return false;
        remembered = it.value();
    }
    const TFileIdentity now = StatIdentity(path);
    if (!remembered.Exists)
        return now.Exists;
    if (!now.Exists)
        return false;
    if (remembered.SameStat(now))
        return false;
    if (remembered.Hash.isEmpty() || remembered.Size != now.Size)
        return true;
    // Replaced or touched: the bytes decide (a sync tool that writes the same
    // content again changed nothing).
    QByteArray bytes;
    QString reason;
    int code = 0;
    if (!TryReadRegularFile(path, bytes, reason, code))
        return true;
    if (ContentHash(bytes) != remembered.Hash)
        return true;
    // The new stat is remembered with the same hash, so the next call stops at SameStat instead of
    // reading the file again.
    RememberRead(path, now, bytes);
    return false;
}

QString AsideName(const QString& path, const QString& word, const QDateTime& when) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name whose only dot is its first character, such as ".profile", is all base and no
    // extension.
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    // "." rather than ":" in the time: a ":" is refused by the file systems
    // of other systems a synced folder may reach.
    const QString stamp = word + u' ' + when.toString(QStringLiteral("yyyy-MM-dd HH.mm"));
    // For "report.txt" the first name is "report (conflict <stamp>).txt", then "report (conflict
    // <stamp> 2).txt" and so on while those are taken.
    for (int number = 1;; ++number) {
        const QString suffix = number == 1 ? QString() : QStringLiteral(" %1").arg(number);
        const QString candidate =
            folder + u'/' + base + QStringLiteral(" (") + stamp + suffix + u')' + extension;
        const QFileInfo taken(candidate);
        // exists() follows links, so a link to nothing would look free without the second test.
        if (!taken.exists() && !taken.isSymLink())
            return candidate;
    }
}

QString MoveAside(const QString& path, const QString& word) {
    const QByteArray from = QFile::encodeName(path);
    // EEXIST means another file took the name after AsideName found it free; the loop tries again
    // with a fresh name, and any other failure throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = AsideName(path, word, QDateTime::currentDateTime());
        const QByteArray to = QFile::encodeName(target);
        // Never replaces a file that appeared under that name meanwhile.
        int rc =
            ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        // EINVAL or ENOSYS means this kind of rename is unavailable here, so the code falls back
        // to a new link and then removes the old name.
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without that kind of rename: a second name, then
            // the old one goes (a link never replaces either).
            rc = ::link(from.constData(), to.constData());
            if (rc == 0)
                ::unlink(from.constData());
        }
        if (rc == 0) {
            SyncFolderOf(target);
            return target;
        }
        if (errno != EEXIST)
            throw EWriteError(QStringLiteral("Could not rename \"%1\" to \"%2\": %3")
                                  .arg(Native(path), Native(target),
                                       QString::fromLocal8Bit(std::strerror(errno))));
    }
    throw EWriteError(
        QStringLiteral("Could not rename \"%1\": no free name beside it.").arg(Native(path)));
}

void SetConflictHandler(TConflictHandler handler) {
    ConflictHandler() = std::move(handler);
}

QString ConflictNotice(const QString& path, const QString& conflictPath) {
    return QStringLiteral(
               "The file \"%1\" was changed by another program (a sync tool, or a second "
               "copy of Quendrix Sortelle) while this one had it open.\n\n"
               "Both versions are kept: the other program's is still \"%2\", this program's "
               "was written as \"%3\".\n\n"
               "Compare them; to keep this program's version instead, close Quendrix "
               "Sortelle and rename \"%4\" to \"%5\".")
        .arg(Native(path), QFileInfo(path).fileName(), Native(conflictPath),
             QFileInfo(conflictPath).fileName(), QFileInfo(path).fileName());
}

void TellOfConflict(const QString& path, const QString& conflictPath) {
    if (ConflictHandler()) {
        ConflictHandler()(path, conflictPath);
        return;
    }
    qWarning("%s", qUtf8Printable(ConflictNotice(path, conflictPath)));
}

QString WriteUnlessChangedOutside(const QString& path,
                                  const std::function<void(const QString&)>& write) {
    // Something that is no file at all (a pipe, a folder) is refused by the
    // writer, and told as such.
    if (!NotRegularFileReason(path).isEmpty() || !ChangedOutside(path)) {
        // Paths that are not regular files also go to the writer here, even when they changed,
        // since the writer refuses them with its own message.
        write(path);
        return path;
    }
    // The other program's file stays where it is, and stays the one that
    // counts as changed: a second save makes another copy, never writes over it.
    const QString conflict =
        AsideName(path, QStringLiteral("conflict"), QDateTime::currentDateTime());
    write(conflict);
    TellOfConflict(path, conflict);
    return conflict;
}
