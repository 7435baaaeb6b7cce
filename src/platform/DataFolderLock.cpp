#include "DataFolderLock.h"

#include "Errors.h"
#include "SafeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString SystemReason(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

QByteArray ReadAll(int fd) {
    QByteArray data;
    char buffer[1024];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || data.size() > 64 * 1024)
            break;
        data.append(buffer, n);
        at += n;
    }
    return data;
}
} // namespace

QString TDataFolderLock::FileName(const QString& folder) {
    return folder + QStringLiteral("/.lock");
}

TDataFolderLock::TDataFolderLock(const QString& folder) {
    try {
        EnsureFolder(folder);
    } catch (const Exception& e) {
        fReason = e.Message();
        return;
    }
    const QByteArray path = QFile::encodeName(FileName(folder));
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Close-on-exec: a program started from here (a file opened with its
        // application, a restart) must not inherit the lock. Open for reading
        // only where that is enough: a file open for writing for the whole
        // run would keep its file system from being made read-only.
        int fd = -1;
        int rc = -1;
        bool writable = false;
        for (const int mode : {O_RDONLY, O_RDWR}) {
            do
                fd = ::open(path.constData(), mode | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
            while (fd < 0 && errno == EINTR);
            if (fd < 0) {
                fReason = SystemReason(errno);
                return;
            }
            do
                rc = ::flock(fd, LOCK_EX | LOCK_NB);
            while (rc != 0 && errno == EINTR);
            writable = mode == O_RDWR;
            // A network file system locks only a file open for writing.
            if (rc == 0 || errno != EBADF)
                break;
            ::close(fd);
            fd = -1;
        }
        if (fd < 0) {
            fReason = SystemReason(EBADF);
            return;
        }
        if (rc != 0) {
            const int code = errno;
            if (code == EWOULDBLOCK) {
                fState = TState::HeldElsewhere;
                for (const QByteArray& line : ReadAll(fd).split('\n')) {
                    const QString text = QString::fromUtf8(line).trimmed();
                    if (text.startsWith(QStringLiteral("host:")))
                        fHolderHost = text.mid(5).trimmed();
                    else if (text.startsWith(QStringLiteral("process:")))
                        fHolderProcess = text.mid(8).trimmed().toLongLong();
                    else if (text.startsWith(QStringLiteral("since:")))
                        fHolderSince = text.mid(6).trimmed();
                }
            } else {
                fReason = SystemReason(code); // a file system without locks
            }
            ::close(fd);
            return;
        }
        // The file locked must still be the one of that name (an older
        // version of the program, or a user, may have removed it meanwhile).
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fFd = fd;
            fState = TState::Held;
            const QByteArray who =
                "Quendrix Sortelle holds this catalogue while it runs.\nhost: " +
                QSysInfo::machineHostName().toUtf8() +
                "\nprocess: " + QByteArray::number(QCoreApplication::applicationPid()) +
                "\nsince: " + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
            // Only a note for a start elsewhere; a failure to write it changes
            // nothing. (Closing a second descriptor keeps a lock of flock.)
            const int note =
                writable ? fd : ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            if (note >= 0 && ::ftruncate(note, 0) == 0) {
                [[maybe_unused]] const ssize_t n =
                    ::pwrite(note, who.constData(), size_t(who.size()), 0);
            }
            if (note >= 0 && note != fd)
                ::close(note);
            return;
        }
        ::close(fd);
    }
    fReason = QStringLiteral("the lock file keeps being replaced");
}

TDataFolderLock::~TDataFolderLock() {
    if (fFd >= 0)
        ::close(fFd); // releases the lock
}

bool TDataFolderLock::HeldOnThisMachine() const {
    return fHolderHost == QSysInfo::machineHostName();
}

QString TDataFolderLock::Notice(const QString& folder) const {
    QString who;
    if (fHolderHost.isEmpty())
        who = QStringLiteral("another copy of Quendrix Sortelle");
    else if (HeldOnThisMachine())
        who = QStringLiteral("another copy of Quendrix Sortelle on this computer (process %1)")
                  .arg(fHolderProcess);
    else
        who = QStringLiteral("Quendrix Sortelle on the computer \"%1\" (process %2)")
                  .arg(fHolderHost)
                  .arg(fHolderProcess);
    QString since;
    if (!fHolderSince.isEmpty()) {
        const QDateTime at = QDateTime::fromString(fHolderSince, Qt::ISODate);
        since =
            QStringLiteral(", open since %1")
                .arg(at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : fHolderSince);
    }
    return QStringLiteral("The catalogue in \"%1\" is in use by %2%3.\n\n"
                          "Only one copy of the program may change it at a time, so this one "
                          "ends now. Close the other copy, then start Quendrix Sortelle again.")
        .arg(QDir::toNativeSeparators(folder), who, since);
}
