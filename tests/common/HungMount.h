#pragma once
// A drive that hangs, for the tests of missing files: a mount point served by
// tests/common/hangfs, which never answers (a network share whose server has
// gone away). Needs root and /dev/fuse, as CI has; a test skips with the
// reason otherwise. A drive that is unplugged is a real_faults::TSmallDisk
// (tests/common/RealFaults.h) unmounted while the program runs.

#include <QDir>
#include <QProcess>
#include <QString>

#include <sys/mount.h>
#include <unistd.h>

namespace sortelle_test {

// A mount point whose "hang..." names and whose root folder listing never
// answer, until Stop() (or the destructor) ends the daemon and every blocked
// call fails at once.
class THungMount {
public:
    ~THungMount() { Stop(); }

    // Empty on success, else why it cannot be had here.
    QString Start(const QString& mountPoint) {
        if (geteuid() != 0)
            return QStringLiteral("mounting a drive needs root (CI runs as root)");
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
            ::umount2(QFile::encodeName(fMountPoint).constData(), MNT_DETACH);
        }
    }

private:
    QString fMountPoint;
    QProcess fDaemon;
};

} // namespace sortelle_test
