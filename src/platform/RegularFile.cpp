#include "RegularFile.h"

#include "DataFileSafety.h"
#include "Errors.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString KindReason(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe (FIFO), not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    return QStringLiteral("it is not a plain file");
}

QString SystemReason(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// A failure of the read below: its system error code and reason.
struct TReadFailure {
    int Code;
    QString Reason;
};

[[noreturn]] void Fail(int code, const QString& reason) {
    throw TReadFailure{code, reason};
}

struct TFd {
    int fd = -1;
    ~TFd() {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

QString NotRegularFileReason(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode))
        return SymLinkReason(path);
    return S_ISREG(st.st_mode) ? QString() : KindReason(st.st_mode);
}

namespace {
QByteArray Read(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // Looked at before it is opened: opening a device may already do
    // something (rewind a tape, reset a line).
    // A link at the name is not followed (see DataFileSafety.h).
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        Fail(0, S_ISLNK(st.st_mode) ? SymLinkReason(path) : KindReason(st.st_mode));
    TFd file;
    do
        file.fd =
            ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0) {
        const int code = errno;
        const QString link = code == ELOOP ? SymLinkReason(path) : QString();
        Fail(link.isEmpty() ? code : 0, link.isEmpty() ? SystemReason(code) : link);
    }
    // And once more what was opened (it may have been replaced meanwhile).
    if (::fstat(file.fd, &st) != 0) {
        const int code = errno;
        Fail(code, SystemReason(code));
    }
    if (!S_ISREG(st.st_mode))
        Fail(0, KindReason(st.st_mode));
    // A plain file: reads block as usual again.
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);

    // Read into a block of exactly the file's size (readers keep pointing
    // into it); a file that grew meanwhile is read on to its end.
    const auto readSome = [&](char* into, size_t room) -> ssize_t {
        for (;;) {
            const ssize_t n = ::read(file.fd, into, room);
            if (n >= 0)
                return n;
            if (errno != EINTR) {
                const int code = errno;
                Fail(code, SystemReason(code));
            }
        }
    };
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = readSome(data.data() + got, size_t(data.size() - got));
        if (n == 0)
            break;
        got += n;
    }
    if (got == data.size()) {
        char more[64 * 1024];
        for (ssize_t n; (n = readSome(more, sizeof more)) > 0;)
            data.append(more, n);
        return data;
    }
    data.truncate(got);
    return data;
}
} // namespace

bool TryReadRegularFile(const QString& path, QByteArray& data, QString& reason, int& code) {
    try {
        data = Read(path);
        return true;
    } catch (const TReadFailure& failure) {
        data.clear();
        reason = failure.Reason;
        code = failure.Code;
        return false;
    }
}

QByteArray ReadRegularFile(const QString& path) {
    QByteArray data;
    QString reason;
    int code = 0;
    if (!TryReadRegularFile(path, data, reason, code))
        throw EOSError(code, QStringLiteral("Could not read the file \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(path), reason));
    return data;
}
