/*
 * Opens data files only by their own name with POSIX calls, and keeps what is made from a file no
 * more readable than that file. OpenDataFileNoFollow refuses a link, a pipe, a folder or any other
 * file that is not plain, and raises EOSError with a reason; SymLinkReason supplies the reason
 * when the name is a link. NewFileModeFrom gives the mode to pass to open() for a new file.
 * LimitFileMode trims a file that is already open once its source's mode is known.
 */
#include "DataFileSafety.h"

#include "Errors.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString SymLinkReason(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return {};
    // readlink does not add a terminating NUL and returns the byte count, so the buffer is cut to
    // n. On failure (-1) the target is empty and the message shows "".
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(native.constData(), target.data(), size_t(target.size()));
    target.truncate(n > 0 ? qsizetype(n) : 0);
    return QStringLiteral("it is a symbolic link to \"%1\"; a link at a data file's name is "
                          "never read or written through")
        .arg(QDir::toNativeSeparators(QFile::decodeName(target)));
}

int OpenDataFileNoFollow(const QString& path, int flags, mode_t createMode) {
    const QByteArray native = QFile::encodeName(path);
    const auto fail = [&](int code, const QString& reason) {
        throw EOSError(code, QStringLiteral("Could not open the file \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(path), reason));
    };
    int fd;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
    // device from becoming the controlling terminal. Blocking mode is restored after the
    // plain-file check.
    do
        fd = ::open(native.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    createMode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int code = errno;
        // ELOOP: the name is a link (O_NOFOLLOW); say where it points.
        const QString link = code == ELOOP ? SymLinkReason(path) : QString();
        fail(code, link.isEmpty() ? QString::fromLocal8Bit(std::strerror(code)) : link);
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        // Code 0 when fstat worked but the file is not plain; fail throws, so only one of the two
        // fail calls runs.
        const int code = known ? 0 : errno;
        ::close(fd);
        if (!known)
            fail(code, QString::fromLocal8Bit(std::strerror(code)));
        fail(code, S_ISDIR(st.st_mode)    ? QStringLiteral("it is a folder, not a file")
                   : S_ISFIFO(st.st_mode) ? QStringLiteral("it is a named pipe (FIFO), not a file")
                                          : QStringLiteral("it is not a plain file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

mode_t NewFileModeFrom(const QString& source) {
    struct stat st {};
    if (::lstat(QFile::encodeName(source).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0666;
    // For example, a source at 0640 gives 0640; open() then applies the umask, so 022 still leaves
    // 0640.
    return st.st_mode & 0666;
}

bool LimitFileMode(int fd, mode_t sourceMode) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    // For example, a file at 0644 and a source at 0600 give 0600; fchmod runs only when bits
    // actually drop.
    const mode_t limited = st.st_mode & 0777 & sourceMode;
    if (limited == (st.st_mode & 0777))
        return true;
    return ::fchmod(fd, limited) == 0;
}
