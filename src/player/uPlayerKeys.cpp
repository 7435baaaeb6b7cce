/*
 * Installs the player's keys as shortcuts on the component, each running its command through
 * ReportErrors; the seek keys go through SeekRelative, which clamps the target to the item, and
 * Space goes through TogglePlayPause, which reads the play state.
 */
#include "uPlayerKeys.h"

#include "uMediaPlayer.h"

#include "platform/ErrorReport.h"

#include <QShortcut>

#include <algorithm>
#include <functional>

namespace {
void AddKey(TMediaPlayer& player, const QKeySequence& key, std::function<void()> command) {
    // Anywhere in the window; the component's controls take no keyboard focus.
    auto* shortcut = new QShortcut(key, &player);
    // Each shortcut is a child of the player, so it is deleted with it; auto-repeat lets a held
    // key keep seeking or changing the volume.
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(true);
    QObject::connect(shortcut, &QShortcut::activated, &player,
                     [command = std::move(command)] { ReportErrors(command); });
}
} // namespace

void SeekRelative(TMediaPlayer& player, double seconds) {
    if (!player.currentMedia())
        return;
    // At 3 s, Left gives max(0, -2) = 0; at 118 s of 120, Right gives min(123, 120) = 120; with a
    // length of 0 or less only the lower bound holds.
    double target = std::max(0.0, player.controls().currentPosition() + seconds);
    const double length = player.currentLength();
    if (length > 0)
        target = std::min(target, length);
    player.controls().setCurrentPosition(target);
}

void TogglePlayPause(TMediaPlayer& player) {
    if (player.playState() == psPlaying)
        player.controls().pause();
    else
        player.controls().play();
}

void InstallPlayerKeys(TMediaPlayer& player) {
    // The raw pointer stays valid because the shortcuts that hold these lambdas die with the
    // player.
    TMediaPlayer* p = &player;
    AddKey(player, QKeySequence(Qt::Key_Space), [p] { TogglePlayPause(*p); });
    AddKey(player, QKeySequence(Qt::Key_Left), [p] { SeekRelative(*p, -PlayerShortSeek); });
    AddKey(player, QKeySequence(Qt::Key_Right), [p] { SeekRelative(*p, PlayerShortSeek); });
    AddKey(player, QKeySequence(Qt::SHIFT | Qt::Key_Left),
           [p] { SeekRelative(*p, -PlayerLongSeek); });
    AddKey(player, QKeySequence(Qt::SHIFT | Qt::Key_Right),
           [p] { SeekRelative(*p, PlayerLongSeek); });
    AddKey(player, QKeySequence(Qt::Key_Up), [p] { p->SetVolume(p->volume() + PlayerVolumeStep); });
    AddKey(player, QKeySequence(Qt::Key_Down),
           [p] { p->SetVolume(p->volume() - PlayerVolumeStep); });
    AddKey(player, QKeySequence(Qt::Key_M), [p] { p->SetMute(!p->mute()); });
    AddKey(player, QKeySequence(Qt::Key_F), [p] { p->SetFullScreen(!p->fullScreen()); });
    // Escape only leaves full screen and never enters it.
    AddKey(player, QKeySequence(Qt::Key_Escape), [p] {
        if (p->fullScreen())
            p->SetFullScreen(false);
    });
    AddKey(player, QKeySequence(Qt::Key_N), [p] { p->controls().next(); });
    AddKey(player, QKeySequence(Qt::Key_P), [p] { p->controls().previous(); });
}
