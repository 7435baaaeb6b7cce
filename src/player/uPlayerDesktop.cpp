// The player window's place on the desktop session: the MPRIS service for
// media keys and media controls, and the screen saver held off while a video
// plays (not audio, not paused); released on pause, stop, close and exit.

#include "uMediaPlayer.h"
#include "uMpris.h"
#include "uPlayer.h"
#include "uScreenSaver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>
#include <QThreadPool>

void TfrmPlayer::InstallDesktopServices() {
    connect(wmpPlayer, &TMediaPlayer::PlayStateChange, this, &TfrmPlayer::FollowScreenSaver);
    // Connecting to the session bus takes some tens of milliseconds (the bus
    // library is loaded, the daemon greeted): it is done beside the start-up,
    // and the services follow on this thread once the bus is there.
    QPointer<TfrmPlayer> self(this);
    QThreadPool::globalInstance()->start([self] {
        QDBusConnection::sessionBus();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    self->SessionBusReady();
            },
            Qt::QueuedConnection);
    });
}

void TfrmPlayer::SessionBusReady() {
    if (fMpris)
        return;
    fScreenSaver = std::make_unique<TScreenSaverInhibitor>();
    fMpris = std::make_unique<TMprisService>(*this);
    FollowScreenSaver(); // a video may have started meanwhile
    Q_EMIT DesktopServicesReady();
}

void TfrmPlayer::FollowScreenSaver() {
    // Between two videos of a playlist the inhibition is given back and taken
    // again; an audio item or a pause gives it back.
    if (fScreenSaver)
        fScreenSaver->SetInhibited(wmpPlayer->playState() == psPlaying && wmpPlayer->ShowsVideo());
}
