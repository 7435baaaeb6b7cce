#pragma once
// A private session bus for one test program: a dbus-daemon of its own on a
// socket in the test's temporary home, made the session bus of this process
// (and of the programs it starts) before anything connects to a bus.

#include "common/TestMain.h"

#include <QProcess>
#include <QStandardPaths>

namespace sortelle_test {

class TPrivateBus {
public:
    // Starts the daemon; false (with the reason in Error()) when it cannot run.
    bool Start() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            fError = QStringLiteral("dbus-daemon is not installed");
            return false;
        }
        const QString socket = HomeDir() + QStringLiteral("/.runtime/test-bus");
        fDaemon.setProgram(daemon);
        fDaemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                              QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                              QStringLiteral("--address=unix:path=") + socket});
        fDaemon.setProcessChannelMode(QProcess::SeparateChannels);
        fDaemon.start();
        if (!fDaemon.waitForStarted(10000)) {
            fError = fDaemon.errorString();
            return false;
        }
        while (!fDaemon.canReadLine() && fDaemon.waitForReadyRead(10000)) {
        }
        fAddress = QString::fromLocal8Bit(fDaemon.readLine()).trimmed();
        if (fAddress.isEmpty()) {
            fError = QString::fromLocal8Bit(fDaemon.readAllStandardError());
            return false;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", fAddress.toLocal8Bit());
        return true;
    }
    ~TPrivateBus() {
        if (fDaemon.state() != QProcess::NotRunning) {
            fDaemon.terminate();
            fDaemon.waitForFinished(5000);
        }
    }
    QString Address() const { return fAddress; }
    QString Error() const { return fError; }

private:
    QProcess fDaemon;
    QString fAddress;
    QString fError;
};

} // namespace sortelle_test
