#pragma once
// Faults made for real, not through a seam: a small file system of its own
// that fills up or turns read-only (a tmpfs, mounted as root, as CI runs), and
// a watch on a named pipe that tells whether anybody opened it (and lets a
// program that did go on, so a fault cannot hang the test for good).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace real_faults {

// A tmpfs of `size` mounted over `path` for the life of the object.
class TSmallDisk {
public:
    explicit TSmallDisk(const QString& path, const char* size = "64k") : fPath(path) {
        QDir().mkpath(path);
        const QByteArray options = QByteArray("size=") + size;
        if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0,
                    options.constData()) == 0)
            fMounted = true;
        else
            fError = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TSmallDisk() {
        if (fMounted)
            ::umount2(QFile::encodeName(fPath).constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return fMounted; }
    QString SkipReason() const {
        return QStringLiteral("a small tmpfs cannot be mounted here (%1); these tests need root "
                              "(CAP_SYS_ADMIN), as CI has")
            .arg(fError);
    }

    // Fills every free block with a file of its own.
    void Fill() {
        const int fd = ::open(QFile::encodeName(fPath + QStringLiteral("/.filler")).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        static const char block[512] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        while (::write(fd, block, 1) > 0) {
        }
        ::close(fd);
    }
    void Free() { QFile::remove(fPath + QStringLiteral("/.filler")); }

    bool SetReadOnly(bool on) {
        return ::mount(nullptr, QFile::encodeName(fPath).constData(), nullptr,
                       MS_REMOUNT | (on ? MS_RDONLY : 0), nullptr) == 0;
    }

private:
    QString fPath;
    bool fMounted = false;
    QString fError;
};

// Watches the named pipe `path` from a thread of its own: whoever opens it
// for reading gets an end of file at once, whoever opens it for writing finds
// a reader that drains what is written. Opened() tells whether either happened.
class TFifoWatch {
public:
    explicit TFifoWatch(const QString& path) : fPath(QFile::encodeName(path)) {
        fThread = std::thread([this] { Run(); });
    }
    ~TFifoWatch() {
        fStop = true;
        fThread.join();
    }
    TFifoWatch(const TFifoWatch&) = delete;
    TFifoWatch& operator=(const TFifoWatch&) = delete;

    bool Opened() const { return fOpened; }

private:
    void Run() {
        while (!fStop) {
            // A reader waiting: this open succeeds; closing gives it an end of file.
            int fd = ::open(fPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                fOpened = true;
                ::close(fd);
            }
            // A writer waiting for a reader: it gets one, and its data is drained.
            fd = ::open(fPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                char buffer[4096];
                for (;;) {
                    const ssize_t n = ::read(fd, buffer, sizeof buffer);
                    if (n > 0 || (n < 0 && errno == EAGAIN))
                        fOpened = true;
                    if (n <= 0)
                        break;
                }
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    QByteArray fPath;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fOpened{false};
    std::thread fThread;
};

inline bool IsFifo(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

inline bool MakeFifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A categories.xml nested `levels` deep: a category in each category, a
// collection at the bottom (each level was once a recursion of the reader,
// the writer and the items' destruction).
inline QByteArray DeepTreeXml(int levels) {
    QByteArray xml = "<xml>";
    for (int i = 0; i < levels; ++i)
        xml += "<item text=\"L" + QByteArray::number(i) + "\" NodeID=\"" + QByteArray::number(i) +
               "\" NodeType=\"" + (i + 1 < levels ? "1\">" : "2\"/>");
    for (int i = 1; i < levels; ++i)
        xml += "</item>";
    xml += "</xml>";
    return xml;
}

} // namespace real_faults
