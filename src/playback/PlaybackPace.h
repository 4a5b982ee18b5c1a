#pragma once

#include <cstdint>

namespace ostrel::playback {

// How fast a recording plays: the frame timer's period and how many records
// each tick takes at a speed. At 1× every record takes one tick of the frame
// period, as recorded. Slower, the ticks stretch; faster, they shrink down to
// a period a display can follow, and then each tick takes several records,
// so that only painting is left out, never a record.
class PlaybackPace {
 public:
  static constexpr double kSlowest = 0.25;
  static constexpr double kFastest = 8;
  // The shortest tick when not at 1×: about a display's refresh.
  static constexpr int kShortestTick = 20;

  // Kept within kSlowest..kFastest.
  void setSpeed(double speed);
  double speed() const { return speed_; }

  // The timer period for a recording's frame period (0 or less: none).
  int tickPeriod(int framePeriod) const;
  // The records due at this tick, at least one; fractions carry over to the next.
  int64_t takeDue(int framePeriod);
  // Forgets carried fractions, as after a seek or a change of speed.
  void reset() { carried_ = 0; }

 private:
  double speed_ = 1;
  double carried_ = 0;
};

}  // namespace ostrel::playback
