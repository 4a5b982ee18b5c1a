#pragma once

namespace ostrel::playback {
class Player;
}

namespace ostrel::shell {

// Carries out a key of the player window on the player: Space pauses and
// resumes; Left and Right go 5 s back and forward, Down and Up 60 s; Home
// and End go to the first and last frame; comma and full stop step one frame
// back and forward (and pause); [ and ] halve and double the speed,
// Backspace sets it back to 1×. False for any other key (a Qt::Key).
bool applyPlaybackKey(playback::Player& player, int key);

}  // namespace ostrel::shell
