#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>

namespace ostrel::platform {

// Tells when the pointer may have moved, so that a frame of a still desktop
// needs no pointer query (a round trip that wakes the X server every tick).
//
// Raw input events (XInput 2) report every move of a real or XTest pointer
// and every button press. A warp (XWarpPointer) reports nothing, so
// the position is still asked for at least every `kLongestUnaskedTime`, on
// every damage or cursor notice, and on every tick for a while after a query
// found the pointer moved: a warp shows up a quarter of a second late at
// worst, and a run of warps is followed tick by tick after its first.
// Without XInput 2 the position is asked for on every tick.
class PointerMotionWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kLongestUnaskedTime{250};
  static constexpr std::chrono::milliseconds kFollowAfterMove{1000};

  // Asks the server for raw events on `root`; false (and every tick asks)
  // when it has no XInput 2.
  bool start(xcb_connection_t* connection, xcb_window_t root);
  bool started() const { return opcode_ != 0; }
  // Takes the raw events of the extension with this major opcode (start finds it).
  void listenTo(uint8_t opcode) { opcode_ = opcode; }

  // Takes an event read from the connection; true when it was a raw input event.
  bool take(const xcb_generic_event_t& event);
  // Something else happened on the screen (damage, a new cursor image).
  void noteActivity() { activity_ = true; }

  bool mustAsk(Clock::time_point now) const;
  // When the position is due at the latest if nothing happens meanwhile.
  Clock::time_point latestAsk() const { return lastAsked_ + kLongestUnaskedTime; }
  void asked(Clock::time_point now, bool moved);

 private:
  uint8_t opcode_ = 0;
  bool activity_ = true;
  bool everAsked_ = false;
  Clock::time_point lastAsked_{};
  Clock::time_point lastMoved_{};
};

}  // namespace ostrel::platform
