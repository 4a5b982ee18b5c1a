/*
 * Tests how a screen backend is chosen and opened. parseScreenChoice reads a backend name or a
 * fake size. sessionScreenKind picks a kind from the session variables. chooseScreen ranks a
 * --screen value over OSTREL_SCREEN over the session, and openScreenSource opens what the
 * environment selects. Each block sets OSTREL_SCREEN through a ScopedVariable, so the blocks'
 * choices don't mix.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/screens/ScreenSourceFactory.h"
#include "support/ScopedVariable.h"
#include "support/XvfbServer.h"

namespace ostrel::platform {
namespace {

using test::XvfbOptions;
using test::XvfbServer;

using testing::ScopedVariable;

// With the session set to X11 and no Wayland display, an unset OSTREL_SCREEN opens the Xvfb
// screen, 256 wide. A fake:WxH value gives a screen of that size. A malformed size fails, and the
// error quotes it.
TEST(ScreenSourceFactoryTest, EnvironmentChoosesTheBackend) {
  XvfbServer server(XvfbOptions{.width = 256, .height = 128});
  ASSERT_TRUE(server.running()) << server.error();
  const ScopedVariable display("DISPLAY", server.display().c_str());
  // Passing nullptr leaves the variable unset, so only the session type decides.
  const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
  const ScopedVariable session("XDG_SESSION_TYPE", "x11");
  std::string error;
  {
    const ScopedVariable screen("OSTREL_SCREEN", nullptr);
    auto source = openScreenSource(&error);
    ASSERT_NE(source, nullptr) << error;
    EXPECT_EQ(source->virtualScreenSize().width, 256);
  }
  {
    const ScopedVariable screen("OSTREL_SCREEN", "fake:12x8");
    auto fake = openScreenSource(&error);
    ASSERT_NE(fake, nullptr) << error;
    EXPECT_EQ(fake->virtualScreenSize().width, 12);
    EXPECT_EQ(fake->virtualScreenSize().height, 8);
  }
  {
    const ScopedVariable screen("OSTREL_SCREEN", "fake:12x");
    EXPECT_EQ(openScreenSource(&error), nullptr);
    EXPECT_NE(error.find("fake:12x"), std::string::npos);
  }
}

// A Wayland session records through the portal, anything else through X11;
// --screen goes before OSTREL_SCREEN, which goes before the session.
TEST(ScreenSourceFactoryTest, TheSessionChoosesUnlessTheUserDoes) {
  using Kind = ScreenChoice::Kind;
  struct Case {
    const char* waylandDisplay;
    const char* sessionType;
    Kind kind;
  };
  // Any non-empty WAYLAND_DISPLAY, or a session type of wayland, gives Portal, even alongside x11.
  // An empty WAYLAND_DISPLAY counts as absent, as the tty row shows.
  const Case sessions[] = {
      {"wayland-0", nullptr, Kind::Portal},
      {nullptr, "wayland", Kind::Portal},
      {"wayland-1", "x11", Kind::Portal},
      {nullptr, "x11", Kind::X11},
      {"", "tty", Kind::X11},
      {nullptr, nullptr, Kind::X11},
  };
  for (const Case& c : sessions) EXPECT_EQ(sessionScreenKind(c.waylandDisplay, c.sessionType), c.kind);

  const ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-0");
  std::string error;
  {
    const ScopedVariable screen("OSTREL_SCREEN", nullptr);
    // An empty --screen falls through to the session, which WAYLAND_DISPLAY makes Portal; a named
    // one wins over it.
    EXPECT_EQ(chooseScreen("", &error)->kind, Kind::Portal);
    EXPECT_EQ(chooseScreen("x11", &error)->kind, Kind::X11);
  }
  {
    const ScopedVariable screen("OSTREL_SCREEN", "x11");
    // OSTREL_SCREEN wins over the Wayland session, and a --screen value wins over OSTREL_SCREEN.
    EXPECT_EQ(chooseScreen("", &error)->kind, Kind::X11);
    EXPECT_EQ(chooseScreen("portal", &error)->kind, Kind::Portal);
  }
  {
    const ScopedVariable screen("OSTREL_SCREEN", "wayland");
    // An unknown OSTREL_SCREEN value fails instead of falling back to the session, and the error
    // names the variable and its value.
    EXPECT_FALSE(chooseScreen("", &error));
    EXPECT_NE(error.find("OSTREL_SCREEN names no screen backend: 'wayland'"), std::string::npos) << error;
  }
}

TEST(ScreenSourceFactoryTest, ParsesScreenChoices) {
  struct Case {
    const char* text;
    bool valid;
    ScreenChoice::Kind kind;
    int width;
    int height;
  };
  // A fake size needs both numbers, each at least 1, with nothing after them; 99999 is refused as
  // too large. Anything other than x11, portal or fake:WxH fails.
  const Case cases[] = {
      {"x11", true, ScreenChoice::Kind::X11, 0, 0},
      {"portal", true, ScreenChoice::Kind::Portal, 0, 0},
      {"fake:1920x1080", true, ScreenChoice::Kind::Fake, 1920, 1080},
      {"fake:1x1", true, ScreenChoice::Kind::Fake, 1, 1},
      {"", false, {}, 0, 0},
      {"fake:0x10", false, {}, 0, 0},
      {"fake:10x-1", false, {}, 0, 0},
      {"fake:10x10x", false, {}, 0, 0},
      {"fake:99999x10", false, {}, 0, 0},
      {"fake:", false, {}, 0, 0},
      {"wayland", false, {}, 0, 0},
  };
  for (const Case& c : cases) {
    const auto choice = parseScreenChoice(c.text);
    ASSERT_EQ(choice.has_value(), c.valid) << c.text;
    // Invalid inputs carry no kind or size to compare.
    if (!choice) continue;
    EXPECT_EQ(choice->kind, c.kind) << c.text;
    EXPECT_EQ(choice->width, c.width) << c.text;
    EXPECT_EQ(choice->height, c.height) << c.text;
  }
}

}  // namespace
}  // namespace ostrel::platform
