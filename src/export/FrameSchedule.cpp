/*
 * Computes sample times on the recording's period or on an fps grid of whole ticks, and decides
 * which samples become frames and key frames from the last ones remembered.
 */
#include "export/FrameSchedule.h"

namespace ostrel::video {

std::optional<int64_t> FrameSchedule::sample(int64_t k) const {
  int64_t offset = k * setup_.periodMs;
  if (setup_.fps > 0) {
    const int64_t ticksPerSecond = 1000 / setup_.unitMs;
    // Multiplied before dividing, so rounding never adds up: unitMs 10 and fps 15 give 100 ticks a
    // second and samples at 0, 60 and 130 ms.
    offset = k * ticksPerSecond / setup_.fps * setup_.unitMs;
  }
  const int64_t at = setup_.fromMs + offset;
  if (at >= setup_.endMs) return std::nullopt;
  return at;
}

bool FrameSchedule::takes(int64_t at, bool changed) {
  if (!setup_.constantRate && !changed && lastFrame_ && at - *lastFrame_ < kLongestStillMs) return false;
  lastFrame_ = at;
  return true;
}

std::optional<int64_t> FrameSchedule::closingFrame() const {
  // At a constant rate the last frame's period reaches the end already.
  if (setup_.constantRate || !lastFrame_) return std::nullopt;
  const int64_t end = setup_.fromMs + (setup_.endMs - setup_.fromMs) / setup_.unitMs * setup_.unitMs;
  if (end - *lastFrame_ < setup_.unitMs) return std::nullopt;
  return end;
}

bool FrameSchedule::keyFrameAt(int64_t at) {
  if (lastKeyFrame_ && at - *lastKeyFrame_ < kKeyFrameIntervalMs) return false;
  lastKeyFrame_ = at;
  return true;
}

}  // namespace ostrel::video
