#include "uSingleInstance.h"

#include "platform/DataFolderLock.h"
#include "platform/Dialogs.h"
#include "ui/main/uMain.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {
constexpr QByteArrayView ActivateRequest = "activate\n";
constexpr QByteArrayView ActivateAnswer = "ok\n";
} // namespace

TSingleInstance::TSingleInstance(const QString& dataFolder)
    : fDataFolder(dataFolder), fName(ServerName(dataFolder)) {}

TSingleInstance::~TSingleInstance() {
    Stop();
}

QString TSingleInstance::ServerName(const QString& dataFolder) {
    // The same folder by any path (a link, "..") is the same name.
    QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    const QByteArray id =
        QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return runtime + QStringLiteral("/quendrix-sortelle-") + QString::fromLatin1(id) +
           QStringLiteral(".socket");
}

bool TSingleInstance::HandOver() const {
    QLocalSocket socket;
    socket.connectToServer(fName);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(ActivateRequest.data(), ActivateRequest.size());
    if (!socket.waitForBytesWritten(1000))
        return false;
    QByteArray answer;
    const QDeadlineTimer deadline(3000);
    while (!answer.contains('\n') && !deadline.hasExpired() &&
           socket.waitForReadyRead(int(deadline.remainingTime())))
        answer += socket.readAll();
    return answer == ActivateAnswer.toByteArray();
}

void TSingleInstance::Listen() {
    fServer = new QLocalServer(this);
    fServer->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the folder's lock, this copy is the only one that answers for
    // it: a socket still there was left by a copy that ended without
    // removing it.
    QLocalServer::removeServer(fName);
    if (!fServer->listen(fName)) {
        qWarning("A second start cannot hand over to this copy: %s",
                 qUtf8Printable(fServer->errorString()));
        return;
    }
    connect(fServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = fServer->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == ActivateRequest.toByteArray()) {
                    socket->write(ActivateAnswer.data(), ActivateAnswer.size());
                    socket->flush();
                    Q_EMIT ActivationRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

bool TSingleInstance::Start() {
    // A first copy that is still starting holds the lock but does not
    // answer yet: it is asked again for a few seconds.
    const QDeadlineTimer deadline(5000);
    for (;;) {
        if (HandOver())
            return false;
        fLock = std::make_unique<TDataFolderLock>(fDataFolder);
        switch (fLock->State()) {
        case TDataFolderLock::TState::Held:
            Listen();
            return true;
        case TDataFolderLock::TState::Unavailable:
            // Nothing to lock with (a read-only folder, a file system without
            // locks): the program runs as it always did.
            qWarning("The data folder \"%s\" cannot be locked (%s); a second copy of the "
                     "program could write it too.",
                     qUtf8Printable(QDir::toNativeSeparators(fDataFolder)),
                     qUtf8Printable(fLock->Reason()));
            fLock.reset();
            Listen();
            return true;
        case TDataFolderLock::TState::HeldElsewhere:
            break;
        }
        // A copy on this machine (or one that has not yet said where it
        // runs) may answer in a moment; one elsewhere never will.
        const bool here = fLock->HolderHost().isEmpty() || fLock->HeldOnThisMachine();
        fLock.reset();
        if (!here || deadline.hasExpired())
            break;
        QThread::msleep(100);
    }
    TDataFolderLock holder(fDataFolder);
    if (holder.State() != TDataFolderLock::TState::HeldElsewhere)
        return Start(); // it ended meanwhile
    ShowMessageBox(nullptr, holder.Notice(fDataFolder), QStringLiteral("Quendrix Sortelle"),
                   TMessageIcon::Warning);
    return false;
}

void TSingleInstance::Stop() {
    if (fServer) {
        fServer->close();
        delete fServer;
        fServer = nullptr;
    }
    fLock.reset();
}

void BringMainWindowToFront() {
    if (!frmMain)
        return;
    frmMain->show();
    frmMain->setWindowState((frmMain->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    frmMain->raise();
    frmMain->activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}
