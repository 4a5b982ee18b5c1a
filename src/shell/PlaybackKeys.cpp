/*
 * Turns one Qt key code into a single call on the player; true tells the caller the key was used,
 * and false leaves it free to be passed on.
 */
#include "shell/PlaybackKeys.h"

#include <Qt>

#include "playback/Player.h"

namespace ostrel::shell {

namespace {

// Jumps are in milliseconds and go to SeekBy as signed offsets, negative to go back.
constexpr int kShortJumpMs = 5'000;
constexpr int kLongJumpMs = 60'000;

}  // namespace

bool applyPlaybackKey(playback::Player& player, int key) {
  switch (key) {
    case Qt::Key_Space:
      player.TogglePause();
      return true;
    case Qt::Key_Left:
      player.SeekBy(-kShortJumpMs);
      return true;
    case Qt::Key_Right:
      player.SeekBy(kShortJumpMs);
      return true;
    case Qt::Key_Down:
      player.SeekBy(-kLongJumpMs);
      return true;
    case Qt::Key_Up:
      player.SeekBy(kLongJumpMs);
      return true;
    case Qt::Key_Home:
      // Home seeks to frame 1 and End to totalFrames, so Seek's frame numbers run from 1.
      player.Seek(1);
      return true;
    case Qt::Key_End:
      player.Seek(player.state().totalFrames);
      return true;
    case Qt::Key_Comma:
      player.StepFrames(-1);
      return true;
    case Qt::Key_Period:
      player.StepFrames(1);
      return true;
    case Qt::Key_BracketLeft:
      player.SetSpeed(player.speed() / 2);
      return true;
    case Qt::Key_BracketRight:
      player.SetSpeed(player.speed() * 2);
      return true;
    case Qt::Key_Backspace:
      player.SetSpeed(1);
      return true;
    default:
      return false;
  }
}

}  // namespace ostrel::shell
