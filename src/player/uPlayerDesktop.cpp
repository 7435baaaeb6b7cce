// The player window's place on the desktop session: the MPRIS service for
// media keys and media controls, and the screen saver held off while a video
// plays (not audio, not paused); released on pause, stop, close and exit.

#include "uMediaPlayer.h"
#include "uMpris.h"
#include "uPlayer.h"
#include "uScreenSaver.h"

void TfrmPlayer::InstallDesktopServices() {
    fScreenSaver = std::make_unique<TScreenSaverInhibitor>();
    connect(wmpPlayer, &TMediaPlayer::PlayStateChange, this, &TfrmPlayer::FollowScreenSaver);
    fMpris = std::make_unique<TMprisService>(*this);
}

void TfrmPlayer::FollowScreenSaver() {
    // Between two videos of a playlist the inhibition is given back and taken
    // again; an audio item or a pause gives it back.
    fScreenSaver->SetInhibited(wmpPlayer->playState() == psPlaying && wmpPlayer->ShowsVideo());
}
