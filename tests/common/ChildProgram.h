#pragma once
// This test program started again in another of its modes (the program
// itself, a writer, ...) as a child process: what it prints, signals to it,
// its end. The child is killed when the object goes.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <csignal>

class TChildProgram {
public:
    explicit TChildProgram(const QStringList& args) {
        fProcess.start(QCoreApplication::applicationFilePath(), args);
        fProcess.waitForStarted();
    }
    ~TChildProgram() {
        if (fProcess.state() != QProcess::NotRunning) {
            fProcess.kill();
            fProcess.waitForFinished();
        }
    }
    TChildProgram(const TChildProgram&) = delete;
    TChildProgram& operator=(const TChildProgram&) = delete;

    // Waits until stdout or stderr holds `text`.
    bool WaitFor(const QByteArray& text, int ms) {
        QElapsedTimer t;
        t.start();
        while (!Output().contains(text) && t.elapsed() < ms &&
               fProcess.state() != QProcess::NotRunning)
            fProcess.waitForReadyRead(50);
        return Output().contains(text);
    }
    // Sends SIGTERM; the milliseconds until the process ended, -1 when it had
    // not ended after `ms`.
    qint64 Terminate(int ms) {
        QElapsedTimer t;
        t.start();
        Signal(SIGTERM);
        if (!fProcess.waitForFinished(ms))
            return -1;
        return t.elapsed();
    }
    void Signal(int signal) { ::kill(pid_t(fProcess.processId()), signal); }
    // Writes to the child's standard input.
    void Send(const QByteArray& text) {
        fProcess.write(text);
        fProcess.waitForBytesWritten(1000);
    }
    // Also when it has ended already (waitForFinished then says false).
    bool WaitForEnd(int ms) {
        return fProcess.state() == QProcess::NotRunning || fProcess.waitForFinished(ms);
    }
    int ExitCode() const { return fProcess.exitCode(); }
    bool EndedCleanly() const {
        return fProcess.exitStatus() == QProcess::NormalExit && fProcess.exitCode() == 0;
    }
    QByteArray Output() {
        fOut += fProcess.readAllStandardOutput();
        fErr += fProcess.readAllStandardError();
        return fOut + fErr;
    }

private:
    QProcess fProcess;
    QByteArray fOut, fErr;
};
