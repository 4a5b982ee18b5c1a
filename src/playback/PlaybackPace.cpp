/*
 * Turns a playback speed into the frame timer's period and the number of records each tick should
 * apply. Speeds above 1× carry fractional records from one tick to the next.
 */
#include "playback/PlaybackPace.h"

#include <algorithm>
#include <cmath>

namespace ostrel::playback {

void PlaybackPace::setSpeed(double speed) {
  speed_ = std::isfinite(speed) ? std::clamp(speed, kSlowest, kFastest) : 1.0;
  reset();
}

int PlaybackPace::tickPeriod(int framePeriod) const {
  // At 1× the recorded period stands, however short: playback is frame-counted.
  if (framePeriod <= 0 || speed_ == 1) return framePeriod;
  const double period = framePeriod / speed_;
  return static_cast<int>(std::lround(std::max(period, std::min<double>(kShortestTick, framePeriod))));
}

int64_t PlaybackPace::takeDue(int framePeriod) {
  if (framePeriod <= 0 || speed_ <= 1) return 1;
  // With a 40 ms frame period at 3×, the tick is 20 ms and adds 1.5: one tick takes 1 record, the
  // next takes 2.
  carried_ += tickPeriod(framePeriod) * speed_ / framePeriod;
  const auto due = std::max<int64_t>(1, static_cast<int64_t>(carried_));
  carried_ = std::max(0.0, carried_ - static_cast<double>(due));
  return due;
}

}  // namespace ostrel::playback
