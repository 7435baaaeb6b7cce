#include "SafeFile.h"

#include "DataFileSafety.h"
#include "Errors.h"
#include "Recovery.h"
#include "RegularFile.h"
#include "SessionEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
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

// The mode limit of the files this thread writes (TFileModeLimit); 0777: none.
thread_local mode_t ModeLimit = 0777;

// The backup names of `path` in the order they are taken.
QString BackupName(const QString& path, int number) {
    return number == 1 ? path + QStringLiteral(".bak")
                       : path + QStringLiteral(".%1.bak").arg(number);
}
} // namespace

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
    if (!QDir().mkpath(folder))
        throw EWriteError(QStringLiteral("Could not create the folder \"%1\".")
                              .arg(QDir::toNativeSeparators(folder)));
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
    if (fFile->write(data, size) != size)
        Cancel(fFile->errorString());
    fSize += size;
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
    const bool ok = fFile->commit();
    const QString reason = fFile->errorString();
    fFile.reset();
    if (!ok)
        Fail(fPath, reason);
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
