#pragma once
// Files whose names are bytes that are not UTF-8, and a file whose path is
// longer than the system opens, made on the real file system.

#include <QByteArray>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sortelle_test {

// Makes a file of `size` zero bytes (and its folder) by its bytes.
inline bool MakeByteFile(const QByteArray& path, int size = 0) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0)
        ::mkdir(path.left(slash).constData(), 0755);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = size == 0 || ::ftruncate(fd, size) == 0;
    ::close(fd);
    return ok;
}

// Makes `name` below `folder` at a depth whose path is longer than 4096 bytes
// (folders of 250 bytes, each reached from the one above, as the system
// allows), and returns the file's path; empty on a failure.
inline QByteArray MakeTooLongFile(const QByteArray& folder, const QByteArray& name) {
    int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray path = folder;
    // The last folder's path (3,900 bytes) stays below the limit, the file's
    // (4,100) goes past it.
    while (path.size() < 3899) {
        const QByteArray level(std::min<qsizetype>(250, 3900 - path.size() - 1), 'd');
        if (::mkdirat(fd, level.constData(), 0755) != 0 && errno != EEXIST) {
            ::close(fd);
            return {};
        }
        const int child = ::openat(fd, level.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        if (child < 0)
            return {};
        fd = child;
        path += '/' + level;
    }
    QByteArray padded = QByteArray(4100 - path.size() - 1 - name.size(), 'f') + name;
    const int file = ::openat(fd, padded.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(fd);
    if (file < 0)
        return {};
    ::close(file);
    return path + '/' + padded;
}

// Removes a folder whose tree holds such names, which QDir cannot name (rm
// walks it by its bytes, at any depth), when it goes out of scope.
struct TByteTreeRemover {
    QByteArray Root;
    ~TByteTreeRemover() {
        if (!Root.isEmpty() && !Root.contains('\''))
            std::system(("rm -rf -- '" + Root + "'").constData());
    }
};

} // namespace sortelle_test
