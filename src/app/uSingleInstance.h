#pragma once
// One running copy per data folder. A second start on the same machine hands
// over to the first, which brings its main window to the front, and ends.
// The hand-over goes through a local socket in $XDG_RUNTIME_DIR named after
// the data folder: it needs no session bus (a start from a terminal, an ssh
// session or a minimal desktop has none), a copy that crashed leaves only a
// socket nobody answers, and two data folders never meet. The data folder's
// lock (platform/DataFolderLock.h) decides who is first, also between
// machines sharing the folder: a start that cannot get it is told which
// machine and process holds the catalogue, and ends.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class TDataFolderLock;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const QString& dataFolder);
    ~TSingleInstance() override;

    // Hands over to the copy that runs, or takes the folder. True when this
    // copy goes on; false when it is to end (it handed over, or the user was
    // told who holds the catalogue).
    bool Start();
    // Gives the folder up (before a restart starts the next copy).
    void Stop();

    // The socket's path for a data folder.
    static QString ServerName(const QString& dataFolder);

Q_SIGNALS:
    // A second start asked for this copy's window.
    void ActivationRequested();

private:
    bool HandOver() const;
    void Listen();

    QString fDataFolder;
    QString fName;
    std::unique_ptr<TDataFolderLock> fLock;
    QLocalServer* fServer = nullptr;
};

// Brings the main window to the front, as a second start asks: shown,
// restored when minimised, raised and activated (a modal window open over it
// comes first).
void BringMainWindowToFront();
