#pragma once
// One writer per data folder, also across machines: a copy of the program
// holds an advisory lock (flock) on a file of its own in the data folder for
// as long as it runs. Two machines sharing the folder (a network home) cannot
// both hold it; the one that cannot is told which machine and process holds
// it. The kernel (or the file server) drops the lock when its process ends,
// however it ends, so a lock left by a crashed copy never blocks a start.
// The file itself stays between runs (removing it could let two copies lock
// two different files); it only says who holds it now. Qt Core only.

#include <QString>

class TDataFolderLock {
public:
    enum class TState {
        Held,          // this process holds the folder
        HeldElsewhere, // another process does (HolderHost(), HolderProcess())
        Unavailable,   // no lock can be taken here (a read-only folder, no locking)
    };

    // Creates the folder when it is missing, then tries the lock once.
    explicit TDataFolderLock(const QString& folder);
    ~TDataFolderLock(); // releases it
    TDataFolderLock(const TDataFolderLock&) = delete;
    TDataFolderLock& operator=(const TDataFolderLock&) = delete;

    TState State() const { return fState; }
    // Who holds it, as the holder wrote it (empty while it has not yet).
    QString HolderHost() const { return fHolderHost; }
    qint64 HolderProcess() const { return fHolderProcess; }
    QString HolderSince() const { return fHolderSince; }
    // Why no lock could be taken (Unavailable).
    QString Reason() const { return fReason; }
    // The holder runs on this machine.
    bool HeldOnThisMachine() const;

    // What a start that cannot get the folder tells the user.
    QString Notice(const QString& folder) const;

    // The lock file in `folder`.
    static QString FileName(const QString& folder);

private:
    int fFd = -1;
    TState fState = TState::Unavailable;
    QString fHolderHost;
    qint64 fHolderProcess = 0;
    QString fHolderSince;
    QString fReason;
};
