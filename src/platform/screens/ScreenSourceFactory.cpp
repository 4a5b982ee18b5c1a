/*
 * Picks and opens the screen backend a recording reads. chooseScreen takes the command line's
 * value, else OSTREL_SCREEN, else what WAYLAND_DISPLAY and XDG_SESSION_TYPE say the session is;
 * parseScreenChoice turns text into a ScreenChoice. openScreenSource then builds a FakeScreen, a
 * portal screen or an X11 source for that choice, and describeScreenChoice words it for the user.
 */
#include "platform/screens/ScreenSourceFactory.h"

#include <charconv>
#include <cstdlib>

#include "platform/fake/FakeScreen.h"
#include "platform/screens/PortalScreen.h"
#include "platform/x11/X11ScreenSource.h"

namespace ostrel::platform {

namespace {

// Largest side a fake screen may have; X11 coordinates are 16-bit as well.
constexpr int kMaxFakeSide = 16384;

// from_chars must consume the whole text, so "", "12a" and "+12" fail, as does a value too large
// for int. Example: "1920" gives 1920, while "0" and "20000" give nothing.
std::optional<int> parseSide(std::string_view text) {
  int value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value <= 0 || value > kMaxFakeSide) return std::nullopt;
  return value;
}

// An unset variable and an empty one both come back as "".
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

// Matching is case-sensitive ("X11" is refused). The text is split at its first 'x':
// "fake:640x480" gives 640 × 480, while "fake:640x480x2" fails on its height "480x2".
std::optional<ScreenChoice> parseScreenChoice(std::string_view value) {
  // A default ScreenChoice is X11.
  if (value == "x11") return ScreenChoice{};
  if (value == "portal") return ScreenChoice{ScreenChoice::Kind::Portal};
  constexpr std::string_view fakePrefix = "fake:";
  if (!value.starts_with(fakePrefix)) return std::nullopt;
  value.remove_prefix(fakePrefix.size());
  const std::size_t cross = value.find('x');
  if (cross == std::string_view::npos) return std::nullopt;
  const std::optional<int> width = parseSide(value.substr(0, cross));
  const std::optional<int> height = parseSide(value.substr(cross + 1));
  if (!width || !height) return std::nullopt;
  return ScreenChoice{ScreenChoice::Kind::Fake, *width, *height};
}

ScreenChoice::Kind sessionScreenKind(const char* waylandDisplay, const char* sessionType) {
  // An empty WAYLAND_DISPLAY counts as unset, and a null session type counts as "".
  const bool wayland =
      (waylandDisplay && *waylandDisplay) || std::string_view(sessionType ? sessionType : "") == "wayland";
  return wayland ? ScreenChoice::Kind::Portal : ScreenChoice::Kind::X11;
}

std::optional<ScreenChoice> chooseScreen(std::string_view asked, std::string* error) {
  const std::string variable = environment("OSTREL_SCREEN");
  // `variable` is a local string, so the view taken of it stays valid until the function returns.
  const std::string_view value = !asked.empty() ? asked : std::string_view(variable);
  if (value.empty())
    return ScreenChoice{sessionScreenKind(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"))};
  std::optional<ScreenChoice> choice = parseScreenChoice(value);
  // The message names the source of the value. Example: --screen "fb" gives "--screen names no
  // screen backend: 'fb' (x11, portal or fake:WIDTHxHEIGHT)".
  if (!choice && error) {
    *error = std::string(!asked.empty() ? "--screen" : "OSTREL_SCREEN") + " names no screen backend: '" +
             std::string(value) + "' (x11, portal or fake:WIDTHxHEIGHT)";
  }
  return choice;
}

std::string describeScreenChoice(const ScreenChoice& choice) {
  switch (choice.kind) {
    case ScreenChoice::Kind::X11:
      // With DISPLAY unset, the text ends after "display ".
      return "the X11 display " + environment("DISPLAY");
    case ScreenChoice::Kind::Portal:
      return "the desktop portal's screen cast (PipeWire)";
    case ScreenChoice::Kind::Fake:
      return "a fake " + std::to_string(choice.width) + "x" + std::to_string(choice.height) + " screen";
  }
  return {};
}

std::unique_ptr<ScreenSource> openScreenSource(const ScreenChoice& choice, const ScreenOpening& opening,
                                               std::string* error, ScreenFailure* failure) {
  // Preset so the X11 path, which reports no kind of its own, reads as Unavailable when it fails;
  // the portal path overwrites this on failure.
  if (failure) *failure = ScreenFailure::Unavailable;
  switch (choice.kind) {
    case ScreenChoice::Kind::Fake:
      return std::make_unique<FakeScreen>(choice.width, choice.height);
    case ScreenChoice::Kind::Portal:
      return openPortalScreen(opening, error, failure);
    case ScreenChoice::Kind::X11:
      break;
  }
  // X11 gets default options, and `opening` goes unused here.
  return X11ScreenSource::open({}, error);
}

std::unique_ptr<ScreenSource> openScreenSource(std::string* error) {
  const std::optional<ScreenChoice> choice = chooseScreen({}, error);
  // When chooseScreen fails, its message is already in `error`. The default ScreenOpening means 25
  // pictures a second and no interruption.
  return choice ? openScreenSource(*choice, {}, error) : nullptr;
}

}  // namespace ostrel::platform
