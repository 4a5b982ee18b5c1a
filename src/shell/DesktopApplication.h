#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel::shell {

// The name desktops know the program by, matching ostrel.desktop: the
// Wayland app id and the tray item's id. Before the application is made.
void nameTheApplication();

// Starts the desktop application and runs it until the user exits.
int runDesktopApplication(int argc, char** argv);

// "ostrel demo [SECONDS]": starts the desktop application, records SECONDS
// (default 3) through the Control menu, closes the size message by itself,
// prints where the recording went and exits.
int runDesktopDemo(int argc, char** argv);

// Where and how fast "ostrel play" starts.
struct PlayerStart {
  std::string file;
  std::optional<int64_t> atMilliseconds;
  double speed = 1;
};

// "ostrel play FILE [--at T] [--speed X]": opens the player window on FILE
// and plays it at once, from time T at X times its speed; the program ends
// when that window closes.
int runDesktopPlayer(int argc, char** argv, const PlayerStart& start);

}  // namespace ostrel::shell
