/*
 * Checks openScreenCast against a PortalStack, which runs a bus, the portal frontend, a logging
 * backend and PipeWire. A granted dialog yields the chosen streams, a cursor mode and a PipeWire
 * socket, and destroying the session sends Session.Close. The SelectSources options are read from
 * the backend's call log. A restore token is kept between opens and sent again. Each failure kind
 * must arrive promptly with a matching message, including when the caller interrupts the wait or
 * no session bus exists.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/portal/RestoreTokenFile.h"
#include "platform/portal/ScreenCastPortal.h"
#include "support/PortalStack.h"

namespace ostrel::platform::portal {
namespace {

using test::PortalStack;
using test::PortalStackOptions;
using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

// Calls may take 20 s and the dialog 60 s, so the 10 s bound in the failure test proves no call
// ran out. Only the TimedOut case lowers the dialog bound.
ScreenCastOptions optionsFor(const PortalStack& stack) {
  ScreenCastOptions options;
  options.busAddress = stack.busAddress();
  options.restoreTokenFile = stack.restoreTokenFile();
  options.callTimeout = std::chrono::seconds(20);
  options.dialogTimeout = std::chrono::seconds(60);
  return options;
}

// Waits for the backend to log `count` calls of `method`; the frontend
// passes some on after the client has moved on.
bool waitForCalls(const PortalStack& stack, std::string_view method, std::size_t count) {
  // Polls the call log every 20 ms for up to 10 s. On timeout it returns false rather than
  // failing, so the caller decides how to report it.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (stack.backendCalls(method).size() < count) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(ScreenCastPortalTest, GivesTheChosenStreamsAndAConnectionToPipeWireThenClosesTheSession) {
  PortalStack stack;
  ASSERT_TRUE(stack.running()) << stack.error();
  // As a test does that starts its producers after the stack.
  ASSERT_TRUE(stack.setStreams({{42, std::array{0, 0}, std::array{640, 480}},
                                {43, std::array{640, -20}, std::array{800, 600}},
                                {44, std::nullopt, std::nullopt}}));

  ScreenCastError error;
  auto session = openScreenCast(optionsFor(stack), error);
  ASSERT_TRUE(session) << error.message;
  EXPECT_EQ(error.kind, ScreenCastFailure::None);
  // Stream 44 came without a position or size and is reported as zeros. The negative position -20
  // passes through unchanged.
  EXPECT_THAT(session->streams(),
              ::testing::ElementsAre(PortalStream{42, 0, 0, 640, 480}, PortalStream{43, 640, -20, 800, 600},
                                     PortalStream{44, 0, 0, 0, 0}));
  EXPECT_TRUE(session->cursorAsMetadata());

  // The descriptor is a live connection to the stack's own PipeWire daemon.
  UniqueFd fd = session->takePipeWireFd();
  ASSERT_TRUE(fd);
  ucred peer{};
  socklen_t length = sizeof peer;
  // SO_PEERCRED gives the credentials of the process at the other end of the Unix socket. Here
  // that must be the stack's PipeWire daemon.
  ASSERT_EQ(getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length), 0);
  EXPECT_EQ(peer.pid, stack.pipeWire().pipewirePid());
  // The descriptor is handed over once. A second take returns an empty one.
  EXPECT_FALSE(session->takePipeWireFd());

  EXPECT_TRUE(stack.backendCalls("Session.Close").empty());
  // Destroying the session closes it. The close is awaited because the frontend may forward it to
  // the backend after reset returns.
  session.reset();
  EXPECT_TRUE(waitForCalls(stack, "Session.Close", 1));
}

// `cursorModes` is the bitmask the backend offers. `cursorOption` is the exact text expected in
// SelectSources.
struct OptionsCase {
  const char* name;
  uint32_t cursorModes;
  const char* cursorOption;  // nullptr: none sent
  bool cursorAsMetadata;
};

// gtest uses this to print a failing parameter by its case name.
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class SelectSourcesOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(SelectSourcesOptionsTest, AreUnsignedAndAsIntended) {
  const OptionsCase& c = GetParam();
  PortalStackOptions stackOptions;
  stackOptions.cursorModes = c.cursorModes;
  PortalStack stack(stackOptions);
  ASSERT_TRUE(stack.running()) << stack.error();

  ScreenCastError error;
  auto session = openScreenCast(optionsFor(stack), error);
  ASSERT_TRUE(session) << error.message;
  EXPECT_EQ(session->cursorAsMetadata(), c.cursorAsMetadata);

  const auto calls = stack.backendCalls("SelectSources");
  ASSERT_EQ(calls.size(), 1u);
  const std::string& sent = calls[0];
  // Every case expects types 1, multiple true and persist_mode 2. Only the cursor option varies: 4
  // when offered, otherwise 2, and none when the backend offers only 1.
  EXPECT_THAT(sent, HasSubstr(R"("types": {"type": "u", "value": 1})"));
  EXPECT_THAT(sent, HasSubstr(R"("multiple": {"type": "b", "value": true})"));
  if (c.cursorOption) {
    EXPECT_THAT(sent, HasSubstr(c.cursorOption));
  } else {
    EXPECT_THAT(sent, Not(HasSubstr("cursor_mode")));
  }
  EXPECT_THAT(sent, HasSubstr(R"("persist_mode": {"type": "u", "value": 2})"));
}

// The last argument names each instance after its case, for example
// Cases/SelectSourcesOptionsTest.MetadataWhenOffered/MetadataWhenOffered.
INSTANTIATE_TEST_SUITE_P(Cases, SelectSourcesOptionsTest,
                         ::testing::Values(OptionsCase{"MetadataWhenOffered", 1 | 2 | 4,
                                                       R"("cursor_mode": {"type": "u", "value": 4})", true},
                                           OptionsCase{"EmbeddedOtherwise", 1 | 2,
                                                       R"("cursor_mode": {"type": "u", "value": 2})", false},
                                           OptionsCase{"NoneWhenOnlyHidden", 1, nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenCastPortalTest, KeepsTheNewestRestoreTokenAndSendsItNextTime) {
  PortalStack stack;
  ASSERT_TRUE(stack.running()) << stack.error();
  const ScreenCastOptions options = optionsFor(stack);

  ScreenCastError error;
  // The first open must save a non-empty token in a file with mode 0600.
  ASSERT_TRUE(openScreenCast(options, error)) << error.message;
  const std::string first = loadRestoreToken(options.restoreTokenFile);
  ASSERT_FALSE(first.empty());
  struct stat info {};
  ASSERT_EQ(stat(options.restoreTokenFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The portal turns the token back into the data the backend saved with it.
  ASSERT_TRUE(openScreenCast(options, error)) << error.message;
  const auto calls = stack.backendCalls("SelectSources");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_THAT(calls[0], Not(HasSubstr("restore_data")));
  // Only the second SelectSources carries restore_data, which shows the saved token was sent and
  // resolved.
  EXPECT_THAT(calls[1], HasSubstr(R"("restore_data": {"type": "r", "value": ["ostrel-test", 1, "run 1"]})"));
  EXPECT_FALSE(loadRestoreToken(options.restoreTokenFile).empty());
}

// The bools switch stack parts on or off. `noStreams` empties the streams a granted dialog
// returns. `says` must appear in the error message.
struct FailureCase {
  const char* name;
  PortalStackOptions::Answer answer;
  bool frontend;
  bool backend;
  bool pipeWire;
  bool noStreams;
  ScreenCastFailure kind;
  const char* says;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ScreenCastFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ScreenCastFailureTest, EndsPromptlyWithTheReason) {
  const FailureCase& c = GetParam();
  PortalStackOptions stackOptions;
  stackOptions.answer = c.answer;
  stackOptions.frontend = c.frontend;
  stackOptions.backend = c.backend;
  stackOptions.pipeWire = c.pipeWire;
  if (c.noStreams) stackOptions.streams.clear();
  PortalStack stack(stackOptions);
  ASSERT_TRUE(stack.running()) << stack.error();

  ScreenCastOptions options = optionsFor(stack);
  // Only TimedOut waits out the dialog bound. With that bound set to 1 s, the run must take at
  // least 1 s and still less than 10 s.
  const bool waitsForTheBound = c.kind == ScreenCastFailure::TimedOut;
  if (waitsForTheBound) options.dialogTimeout = std::chrono::seconds(1);
  ScreenCastError error;
  const auto began = Clock::now();
  EXPECT_FALSE(openScreenCast(options, error));
  const auto took = Clock::now() - began;
  EXPECT_EQ(error.kind, c.kind);
  EXPECT_THAT(error.message, HasSubstr(c.says));
  // Well below the bounds of the calls (20 s): none of them ran out.
  EXPECT_LT(took, std::chrono::seconds(10));
  if (waitsForTheBound) {
    EXPECT_GE(took, std::chrono::seconds(1));
  }
  // A session that got as far as the dialog is closed again.
  if (c.frontend && c.backend) {
    EXPECT_TRUE(waitForCalls(stack, "Session.Close", 1));
  }
}

using Answer = PortalStackOptions::Answer;
INSTANTIATE_TEST_SUITE_P(Cases, ScreenCastFailureTest,
                         ::testing::Values(
                             // name, answer, frontend, backend, pipewire, no streams, kind, message
                             FailureCase{"CancelledDialog", Answer::Cancel, true, true, true, false,
                                         ScreenCastFailure::Cancelled, "cancelled"},
                             FailureCase{"FailedDialog", Answer::Fail, true, true, true, false,
                                         ScreenCastFailure::Refused, "refused"},
                             FailureCase{"NoScreenChosen", Answer::Grant, true, true, true, true,
                                         ScreenCastFailure::Refused, "without any screen"},
                             FailureCase{"UnansweredDialog", Answer::Never, true, true, true, false,
                                         ScreenCastFailure::TimedOut, "within 1 s"},
                             FailureCase{"NoPortal", Answer::Grant, false, true, false, false,
                                         ScreenCastFailure::PortalMissing, "xdg-desktop-portal"},
                             FailureCase{"PortalWithoutScreenCasting", Answer::Grant, true, false, false,
                                         false, ScreenCastFailure::PortalMissing, "portal backend"},
                             FailureCase{"NoPipeWire", Answer::Grant, true, true, false, false,
                                         ScreenCastFailure::Refused, "PipeWire"}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the dialog never answered, only the interrupted callback can end the wait.
TEST(ScreenCastPortalTest, StopsWaitingForTheDialogWhenInterrupted) {
  PortalStackOptions stackOptions;
  stackOptions.answer = Answer::Never;
  PortalStack stack(stackOptions);
  ASSERT_TRUE(stack.running()) << stack.error();

  // The flag is atomic because the stopper thread writes it while openScreenCast reads it through
  // the callback.
  std::atomic<bool> stop = false;
  ScreenCastOptions options = optionsFor(stack);
  options.interrupted = [&] { return stop.load(); };
  std::thread stopper([&] {
    // Once the dialog is up, as a user's Ctrl+C would come.
    waitForCalls(stack, "Start", 1);
    stop = true;
  });
  ScreenCastError error;
  const auto began = Clock::now();
  EXPECT_FALSE(openScreenCast(options, error));
  // Joined before the checks, so the thread never outlives `stop` or `stack`.
  stopper.join();
  EXPECT_EQ(error.kind, ScreenCastFailure::Interrupted);
  // The dialog bound is 60 s, so ending under 20 s shows the interrupt ended the wait, not a
  // timeout.
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(20));
}

TEST(ScreenCastPortalTest, ReportsAMissingSessionBus) {
  ScreenCastOptions options;
  // No PortalStack is started, and this address points at a socket path that does not exist. The
  // result must be PortalMissing with a message that names the session bus.
  options.busAddress = "unix:path=/nonexistent/ostrel-test-bus";
  ScreenCastError error;
  EXPECT_FALSE(openScreenCast(options, error));
  EXPECT_EQ(error.kind, ScreenCastFailure::PortalMissing);
  EXPECT_THAT(error.message, HasSubstr("session bus"));
}

}  // namespace
}  // namespace ostrel::platform::portal
