#include "SafeFile.h"

#include "DataFileSafety.h"
#include "Errors.h"
#include "FileIdentity.h"
#include "Recovery.h"
#include "RegularFile.h"
#include "SessionEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {
std::function<QString(const QString&, qint64)>& FaultHook() {
    static std::function<QString(const QString&, qint64)> hook;
    return hook;
}

[[noreturn]] void Fail(const QString& path, const QString& reason) {
    throw EWriteError(QStringLiteral("Could not write the file \"%1\": %2")
                          .arg(QDir::toNativeSeparators(path), reason));
}

// A rename or a new name in a folder is on the disk only once the folder is
// synced: until then a power cut can bring back the old file, or no file.
// Returns the system's error code, 0 when synced (or when the file system
// cannot sync a folder at all).
int SyncFolder(const QString& folder) {
    int fd;
    do
        fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    int rc;
    do
        rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    const int code = rc == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
    ::close(fd);
    return code;
}
// The mode limit of the files this thread writes (TFileModeLimit); 0777: none.
thread_local mode_t ModeLimit = 0777;

// The backup names of `path` in the order they are taken.
QString BackupName(const QString& path, int number) {
    return number == 1 ? path + QStringLiteral(".bak")
                       : path + QStringLiteral(".%1.bak").arg(number);
}
} // namespace

static std::function<void(const QString&, const TFileDigest&)>& BeforeReplaceHook() {
    static std::function<void(const QString&, const TFileDigest&)> hook;
    return hook;
}

void SetBeforeReplaceHook(std::function<void(const QString&, const TFileDigest&)> hook) {
    BeforeReplaceHook() = std::move(hook);
}

void SetWriteFaultHook(std::function<QString(const QString&, qint64)> hook) {
    FaultHook() = std::move(hook);
}

void EnsureFolder(const QString& folder) {
    if (folder.isEmpty())
        return;
    QFileInfo info(folder);
    if (info.isDir())
        return;
    if (info.exists())
        throw EWriteError(
            QStringLiteral("Could not create the folder \"%1\": a file of that name is in the way.")
                .arg(QDir::toNativeSeparators(folder)));
    // The folders that are new, outermost first: each is synced into its parent.
    QStringList created;
    for (QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
         !at.isEmpty() && !QFileInfo::exists(at); at = QFileInfo(at).absolutePath()) {
        created.prepend(at);
        if (at == QFileInfo(at).absolutePath())
            break;
    }
    if (!QDir().mkpath(folder))
        throw EWriteError(QStringLiteral("Could not create the folder \"%1\".")
                              .arg(QDir::toNativeSeparators(folder)));
    for (const QString& made : created)
        SyncFolder(QFileInfo(made).absolutePath());
}

TFileModeLimit::TFileModeLimit(mode_t sourceMode) : fPrevious(ModeLimit) {
    ModeLimit = sourceMode & 0777;
}

TFileModeLimit::~TFileModeLimit() {
    ModeLimit = fPrevious;
}

TWholeFileWriter::TWholeFileWriter(const QString& path) : fPath(path) {
    // A link at the name is left as it is, and so is the file it points to
    // (the temporary file's rename would otherwise be made at the link's
    // target). What was to be written is held and kept in a recovery file
    // at the commit, which then fails.
    fLinkReason = SymLinkReason(path);
    if (!fLinkReason.isEmpty())
        return;
    try {
        EnsureFolder(QFileInfo(path).absolutePath());
    } catch (const EWriteError& e) {
        Fail(path, e.Message());
    }
    // A folder, pipe or device of that name stays what it is.
    const QString notAFile = NotRegularFileReason(path);
    if (!notAFile.isEmpty())
        Fail(path, notAFile);
    fFile = std::make_unique<QSaveFile>(path);
    // Unbuffered: every write reaches the file at once and its result is
    // checked here. (With the device's buffer, a write that fails only when
    // the buffer is flushed at commit would still rename the short file into
    // place.)
    if (!fFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        Fail(path, fFile->errorString());
    // A link put there meanwhile: the save file may have resolved it.
    if (const QString link = SymLinkReason(path); !link.isEmpty())
        Cancel(link);
    // A copy is made no more readable than its source before a byte of it
    // is written.
    if (ModeLimit != 0777 && !LimitFileMode(fFile->handle(), ModeLimit))
        Cancel(QString::fromLocal8Bit(std::strerror(errno)));
}

TWholeFileWriter::~TWholeFileWriter() {
    if (fFile)
        fFile->cancelWriting();
}

void TWholeFileWriter::Cancel(const QString& reason) {
    fFile->cancelWriting();
    fFile.reset();
    Fail(fPath, reason);
}

void TWholeFileWriter::KeepInRecoveryFile() {
    const QByteArray held = std::exchange(fHeld, {});
    fLinkReason.swap(fKeptReason); // a second commit finds the file closed
    QString kept;
    try {
        kept =
            WriteRecoveryFile(fPath, [&](const QString& target) { WriteWholeFile(target, held); });
    } catch (const Exception& e) {
        Fail(fPath, fKeptReason + QStringLiteral(", and no recovery file could be written: ") +
                        e.Message());
    }
    Fail(fPath, fKeptReason + QStringLiteral(". What it would have held was kept in \"%1\".")
                                  .arg(QDir::toNativeSeparators(kept)));
}

void TWholeFileWriter::Write(const char* data, qint64 size) {
    if (!fLinkReason.isEmpty()) {
        fHeld.append(data, size);
        return;
    }
    if (!fFile)
        Fail(fPath, QStringLiteral("the file is no longer open"));
    if (size == 0)
        return;
    // A short write (the disk filled up part-way) sets no error of its own:
    // the rest is written again, and the write that cannot go on says why.
    for (qint64 done = 0; done < size;) {
        errno = 0;
        const qint64 n = fFile->write(data + done, size - done);
        if (n <= 0) {
            const int code = errno;
            Cancel(n < 0 || code == 0 ? fFile->errorString()
                                      : QString::fromLocal8Bit(std::strerror(code)));
        }
        done += n;
    }
    fHash.Add(QByteArrayView(data, size));
    fSize += size;
    fDigest.Update(data, size);
    SessionEndProgress();
}

void TWholeFileWriter::Commit() {
    if (!fLinkReason.isEmpty())
        KeepInRecoveryFile();
    if (!fFile)
        Fail(fPath, QStringLiteral("the file is no longer open"));
    if (FaultHook()) {
        const QString reason = FaultHook()(fPath, fSize);
        if (!reason.isEmpty())
            Cancel(reason);
    }
    // A link put at the name while the file was written is left as it is
    // too.
    if (const QString link = SymLinkReason(fPath); !link.isEmpty())
        Cancel(link);
    // The content must be on the disk before the new file replaces the old:
    // a file system that can only now report a full disk or an I/O error
    // reports it here, and the old file stays.
    const int fd = fFile->handle();
    if (fd >= 0) {
        int rc;
        do
            rc = ::fdatasync(fd);
        while (rc != 0 && errno == EINTR);
        if (rc != 0 && errno != EINVAL) // EINVAL: a file that cannot be synced at all
            Cancel(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (BeforeReplaceHook())
        BeforeReplaceHook()(fPath, TFileDigest::Of(fDigest));
    // What the file is once in place (a rename keeps inode, size and time),
    // so a later look can tell whether another program replaced it.
    const TFileIdentity written = DescriptorIdentity(fd);
    const bool ok = fFile->commit();
    const QString reason = fFile->errorString();
    fFile.reset();
    if (!ok)
        Fail(fPath, reason);
    // In place now, whatever the folder's sync says: remembered as the
    // program's own, so the next save does not take it for another's.
    if (written.Exists)
        RememberWritten(fPath, written, fHash.Result());
    if (const int code = SyncFolder(QFileInfo(fPath).absolutePath()); code != 0)
        Fail(fPath, QString::fromLocal8Bit(std::strerror(code)));
    SessionEndProgress();
}

void WriteWholeFile(const QString& path, const QByteArray& data) {
    TWholeFileWriter file(path);
    file.Write(data.constData(), data.size());
    file.Commit();
}

QString KeepBackupCopy(const QString& path) {
    const QByteArray content = ReadRegularFile(path); // raises, naming `path`
    const TFileModeLimit limit(NewFileModeFrom(path));
    for (int number = 1;; ++number) {
        const QString backup = BackupName(path, number);
        const QFileInfo info(backup);
        if (!info.exists() && !info.isSymLink()) {
            WriteWholeFile(backup, content);
            return backup;
        }
        // A copy of this very content is kept already.
        if (info.isFile() && info.size() == content.size()) {
            try {
                if (ReadRegularFile(backup) == content)
                    return backup;
            } catch (const EOSError&) {
                // unreadable: not the same copy; try the next name
            }
        }
    }
}
