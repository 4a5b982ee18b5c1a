/*
 * Tests PointerMotionWatch, which tells its caller on each tick whether the pointer position must
 * be asked for again. mustAsk gives that answer for a time point. asked records when the caller
 * asked and whether the pointer had moved. take claims generic events of the extension named
 * through listenTo, and noteActivity counts as a reason to ask. The tests build their own time
 * points from one start, so nothing here sleeps.
 */
#include "platform/x11/PointerMotionWatch.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ostrel::platform {
namespace {

using namespace std::chrono_literals;
using Clock = PointerMotionWatch::Clock;

// The extension opcode handed to listenTo; only events built with this value count as the watched
// raw input.
constexpr uint8_t kOpcode = 131;

// Builds an X generic event carrying the given extension opcode, then copies its leading bytes
// into the plain event type that take accepts; the static_assert keeps that copy inside the larger
// struct.
xcb_generic_event_t generic(uint8_t extension) {
  xcb_ge_generic_event_t event{};
  event.response_type = XCB_GE_GENERIC;
  event.extension = extension;
  xcb_generic_event_t plain{};
  static_assert(sizeof plain <= sizeof event);
  std::memcpy(&plain, &event, sizeof plain);
  return plain;
}

TEST(PointerMotionWatchTest, AsksOnlyWhenThePointerMayHaveMoved) {
  PointerMotionWatch watch;
  watch.listenTo(kOpcode);
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(watch.mustAsk(start)) << "nothing known yet";
  // An answer that the pointer moved starts the watch following it, so an ask is due 40 ms on.
  watch.asked(start, true);
  // Following a move tick by tick, then resting.
  EXPECT_TRUE(watch.mustAsk(start + 40ms));
  // Still answers at 900 ms and 1000 ms: after the first, an ask is still due at 960 ms; after the
  // second, none is due at 1040 ms.
  watch.asked(start + 900ms, false);
  EXPECT_TRUE(watch.mustAsk(start + 960ms));
  watch.asked(start + 1000ms, false);
  EXPECT_FALSE(watch.mustAsk(start + 1040ms));

  struct Case {
    const char* what;
    bool raw;              // a raw input event of the watched extension
    uint8_t extension;     // of that event
    bool otherActivity;    // damage or a new cursor
    std::chrono::milliseconds since;
    bool asks;
  };
  // Each case first answers still, so only its own input decides. A quarter second of quiet forces
  // an ask, and so do watched raw input or noted activity 40 ms on. An event of another extension
  // forces none.
  const Case cases[] = {
      {"still, just asked", false, 0, false, 40ms, false},
      {"still, a quarter second on", false, 0, false, 250ms, true},
      {"raw input", true, kOpcode, false, 40ms, true},
      {"another extension's event", true, 77, false, 40ms, false},
      {"damage or a cursor notice", false, 0, true, 40ms, true},
  };
  Clock::time_point now = start + 1000ms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Steps 5 s past the previous case before answering still, so each case starts from the same
    // quiet state.
    now += 5s;
    watch.asked(now, false);
    if (c.raw) {
      // take returns whether it claimed the event; only the opcode given to listenTo is claimed.
      EXPECT_EQ(watch.take(generic(c.extension)), c.extension == kOpcode);
    }
    if (c.otherActivity) watch.noteActivity();
    EXPECT_EQ(watch.mustAsk(now + c.since), c.asks);
  }
}

// listenTo is never called, so take claims nothing and the watch can't learn that the pointer
// rests; it asks 1 ms after a still answer.
TEST(PointerMotionWatchTest, WithoutXInputEveryTickAsks) {
  PointerMotionWatch watch;
  const Clock::time_point now = Clock::now();
  watch.asked(now, false);
  EXPECT_FALSE(watch.take(generic(kOpcode)));
  EXPECT_TRUE(watch.mustAsk(now + 1ms));
}

}  // namespace
}  // namespace ostrel::platform
