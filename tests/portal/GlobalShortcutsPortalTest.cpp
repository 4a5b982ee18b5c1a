#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>

#include "platform/portal/GlobalShortcutsPortal.h"
#include "support/PortalStack.h"

namespace ostrel::platform::portal {
namespace {

using test::PortalStack;
using test::PortalStackOptions;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

GlobalShortcutsOptions optionsFor(const PortalStack& stack) {
  GlobalShortcutsOptions options;
  options.busAddress = stack.busAddress();
  options.applicationId = "ostrel";
  options.callTimeout = std::chrono::seconds(20);
  options.dialogTimeout = std::chrono::seconds(2);
  return options;
}

// The presses that arrive until `last` does (at most 20 s), as a main loop
// would collect them.
std::vector<std::string> pressesUntil(GlobalShortcutsSession& session, const std::string& last) {
  std::vector<std::string> pressed;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline && (pressed.empty() || pressed.back() != last)) {
    pollfd watch{session.fileDescriptor(), POLLIN, 0};
    ::poll(&watch, 1, 50);
    for (std::string& id : session.takeActivated()) pressed.push_back(std::move(id));
  }
  return pressed;
}

// Bound as proposed (no keys where none were proposed); a press reaches the
// program under the shortcut's id; binding again replaces the earlier set,
// whose keys then do nothing, and a refused binding leaves the set in force.
TEST(GlobalShortcutsPortalTest, BindsTheShortcutsAndReportsTheirPressesUntilReplaced) {
  PortalStack stack;
  ASSERT_TRUE(stack.running()) << stack.error();
  PortalError error;
  auto session = GlobalShortcutsSession::open(optionsFor(stack), error);
  ASSERT_TRUE(session) << error.message;

  const auto bound = session->bind(
      {{"start-stop", "开始/结束录制", "CTRL+ALT+F9"}, {"pause-resume", "暂停/继续录制", ""}}, error);
  ASSERT_TRUE(bound) << error.message;
  EXPECT_THAT(*bound,
              ElementsAre(BoundShortcut{"start-stop", "CTRL+ALT+F9"}, BoundShortcut{"pause-resume", ""}));
  const std::vector<std::string> calls = stack.backendCalls("BindShortcuts");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_THAT(calls[0], HasSubstr(R"("preferred_trigger": "CTRL+ALT+F9")"));
  EXPECT_THAT(calls[0], HasSubstr("开始/结束录制"));

  // Presses arrive in order, so the last one's arrival shows what came before it.
  ASSERT_TRUE(stack.pressShortcut("pause-resume"));
  ASSERT_TRUE(stack.pressShortcut("start-stop"));
  EXPECT_THAT(pressesUntil(*session, "start-stop"), ElementsAre("pause-resume", "start-stop"));

  ASSERT_TRUE(session->bind({{"start-stop", "开始/结束录制", "SHIFT+F10"}}, error)) << error.message;
  ASSERT_TRUE(stack.pressShortcut("pause-resume"));
  ASSERT_TRUE(stack.pressShortcut("start-stop"));
  EXPECT_THAT(pressesUntil(*session, "start-stop"), ElementsAre("start-stop"));

  ASSERT_TRUE(stack.setShortcutsAnswer(PortalStackOptions::Answer::Cancel));
  EXPECT_FALSE(session->bind({{"pause-resume", "暂停/继续录制", "SHIFT+F11"}}, error));
  ASSERT_TRUE(stack.pressShortcut("start-stop"));
  EXPECT_THAT(pressesUntil(*session, "start-stop"), ElementsAre("start-stop")) << "still bound";
  EXPECT_FALSE(session->broken());
}

// Where the desktop has no shortcuts to give, or its user says no, the
// reason says so and nothing is bound.
TEST(GlobalShortcutsPortalTest, SaysWhyNoShortcutsCameAbout) {
  struct Case {
    PortalStackOptions options;
    PortalFailure kind;
    const char* says;
    bool opens;  // the failure comes with binding, not with opening
  };
  const Case cases[] = {
      {{.globalShortcuts = false}, PortalFailure::PortalMissing, "no global shortcuts", false},
      {{.frontend = false}, PortalFailure::PortalMissing, "xdg-desktop-portal", false},
      {{.shortcutsAnswer = PortalStackOptions::Answer::Cancel}, PortalFailure::Cancelled, "cancelled", true},
      {{.shortcutsAnswer = PortalStackOptions::Answer::Never},
       PortalFailure::TimedOut,
       "Nobody answered",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    PortalStack stack(c.options);
    ASSERT_TRUE(stack.running()) << stack.error();
    PortalError error;
    auto session = GlobalShortcutsSession::open(optionsFor(stack), error);
    if (c.opens) {
      ASSERT_TRUE(session) << error.message;
      EXPECT_FALSE(session->bind({{"start-stop", "开始/结束录制", "CTRL+F9"}}, error));
    } else {
      EXPECT_FALSE(session);
    }
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_THAT(error.message, HasSubstr(c.says));
  }
}

}  // namespace
}  // namespace ostrel::platform::portal
