#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ScreenSource.h"

namespace ostrel::platform {

// Which screen a recording reads.
struct ScreenChoice {
  enum class Kind {
    X11,     // the X server on $DISPLAY
    Portal,  // the desktop portal's screen cast, as a Wayland session offers it
    Fake,    // an in-memory screen, for tests and benchmarks without a display
  };
  Kind kind = Kind::X11;
  int width = 0;  // fake screens only
  int height = 0;
};

// "x11", "portal" or "fake:WxH"; empty for anything else, so a typo never
// grabs the real desktop.
std::optional<ScreenChoice> parseScreenChoice(std::string_view value);

// The backend of the session the program runs in: the portal where a Wayland
// compositor runs (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland"), since
// its X11 root window shows only the XWayland windows on black; X11 otherwise.
ScreenChoice::Kind sessionScreenKind(const char* waylandDisplay, const char* sessionType);

// The screen to record: `asked` (the command line's --screen, empty when not
// given), else the environment variable OSTREL_SCREEN, else the session's.
// Empty, with `error` saying why, for a value that names no backend.
std::optional<ScreenChoice> chooseScreen(std::string_view asked, std::string* error);

// A few words for the user on where the pictures come from.
std::string describeScreenChoice(const ScreenChoice& choice);

// Why a screen could not be opened, for a window to say in its own words.
enum class ScreenFailure {
  Unavailable,    // no display, a backend that did not start
  PortalMissing,  // no desktop portal, or one without screen sharing
  Cancelled,      // the user said no in the share dialog
  Refused,        // the portal refused or failed
  TimedOut,       // nobody answered the share dialog
  NoPictures,     // shared, but PipeWire gave no pictures
  Interrupted,    // the caller gave up waiting for the share dialog
};

// What the opening of a shared screen needs to know beyond the choice.
struct ScreenOpening {
  // The most pictures a second the recorder will take: producers that honour
  // it send no more (each tick uses the newest picture anyway).
  int framesPerSecond = 25;
  // Asked while the share dialog waits for its answer; true gives up on it
  // (the command line's Ctrl+C).
  std::function<bool()> interrupted;
};

// nullptr, with a reason in `error` (English) and its kind in `failure`,
// when the screen cannot be opened.
std::unique_ptr<ScreenSource> openScreenSource(const ScreenChoice& choice, const ScreenOpening& opening = {},
                                               std::string* error = nullptr,
                                               ScreenFailure* failure = nullptr);

// The screen chooseScreen("") picks, opened.
std::unique_ptr<ScreenSource> openScreenSource(std::string* error = nullptr);

}  // namespace ostrel::platform
