#pragma once
// The keys of the player window, as desktop media players have them:
//
//   Space          play / pause
//   Left, Right    back / forward 5 seconds (with Shift: 30 seconds)
//   Up, Down       volume up / down by 5
//   M              mute on / off
//   F              full screen on / off (so does a double-click on the picture)
//   Escape         leave full screen
//   N, P           next / previous entry of the playlist

class TMediaPlayer;

// How far the seek keys move, in seconds, and how much the volume keys change.
constexpr double PlayerShortSeek = 5;
constexpr double PlayerLongSeek = 30;
constexpr int PlayerVolumeStep = 5;

// Installs the keys on the window that holds the component.
void InstallPlayerKeys(TMediaPlayer& player);

// Moves the current item by `seconds` (negative: back), kept between its
// start and its end; nothing while no item is there.
void SeekRelative(TMediaPlayer& player, double seconds);
// Plays when paused, stopped or ended; pauses when playing.
void TogglePlayPause(TMediaPlayer& player);
