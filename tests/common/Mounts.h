#pragma once
// Drives that come and go, for the tests of missing files: a small tmpfs
// mounted and unmounted while the program runs (an unplugged USB drive), and
// a mount that hangs (tests/common/hangfs, a share whose server has gone
// away). Both need root, as CI runs; a test skips with the reason otherwise.

#include <QDir>
#include <QProcess>
#include <QString>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sortelle_test {

// Why mounting cannot be tested here, or empty when it can.
inline QString CannotMount() {
    if (geteuid() != 0)
        return QStringLiteral("mounting a drive needs root (CI runs as root)");
    return {};
}

// A tmpfs at `path` (made if missing); empty on success, else why not.
inline QString MountTmpfs(const QString& path) {
    if (const QString why = CannotMount(); !why.isEmpty())
        return why;
    QDir().mkpath(path);
    if (::mount("sortelle-test", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=4m") != 0)
        return QStringLiteral("mount tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

inline bool Unmount(const QString& path) {
    return ::umount2(QFile::encodeName(path).constData(), MNT_DETACH) == 0;
}

// A mount point whose "hang..." names and whose root folder listing never
// answer, until Stop() (or the destructor) ends the daemon and every blocked
// call fails at once.
class THungMount {
public:
    ~THungMount() { Stop(); }

    // Empty on success, else why it cannot be had here.
    QString Start(const QString& mountPoint) {
        if (const QString why = CannotMount(); !why.isEmpty())
            return why;
        if (!QFile::exists(QStringLiteral("/dev/fuse")))
            return QStringLiteral("no /dev/fuse on this machine");
        fMountPoint = mountPoint;
        QDir().mkpath(mountPoint);
        fDaemon.setProgram(QStringLiteral(SORTELLE_BINARY_DIR "/tests/hangfs"));
        fDaemon.setArguments({mountPoint});
        fDaemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fDaemon.start();
        if (!fDaemon.waitForStarted(5000))
            return QStringLiteral("hangfs did not start: ") + fDaemon.errorString();
        while (!fDaemon.canReadLine() && fDaemon.state() == QProcess::Running)
            fDaemon.waitForReadyRead(5000);
        if (fDaemon.readLine().trimmed() != "ready") {
            fDaemon.waitForFinished(2000);
            return QStringLiteral("hangfs could not mount (exit %1)").arg(fDaemon.exitCode());
        }
        return {};
    }

    void Stop() {
        if (fDaemon.state() == QProcess::NotRunning)
            return;
        fDaemon.terminate(); // unmounts; calls still waiting fail at once
        if (!fDaemon.waitForFinished(5000)) {
            fDaemon.kill();
            fDaemon.waitForFinished(5000);
            Unmount(fMountPoint);
        }
    }

private:
    QString fMountPoint;
    QProcess fDaemon;
};

} // namespace sortelle_test
