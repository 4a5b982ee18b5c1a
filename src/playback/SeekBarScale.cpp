/*
 * Maps between seek-bar pixels and frame numbers, and formats the position and speed labels shown
 * beside the bar.
 */
#include "playback/SeekBarScale.h"

#include <algorithm>
#include <cstdio>

#include "playback/PlaybackTime.h"

namespace ostrel::playback {

SeekBarScale::SeekBarScale(int trackLeft, int trackWidth, int64_t totalFrames)
    : left_(trackLeft), width_(std::max(trackWidth, 1)), total_(std::max<int64_t>(totalFrames, 0)) {}

int SeekBarScale::endOf(int64_t frame) const {
  if (total_ == 0) return left_;
  const int64_t clamped = std::clamp<int64_t>(frame, 0, total_);
  // E.g. left 10, width 200 and 50 frames: frame 25 ends at 10 + 25*200/50 = 110.
  return left_ + static_cast<int>(clamped * width_ / total_);
}

int64_t SeekBarScale::frameAt(int x) const {
  if (total_ == 0) return 0;
  // x is kept on the track, so the last pixel maps to the last frame; e.g. width 200, 50 frames,
  // offset 199 gives 199*50/200 + 1 = 50, and offset 0 gives 1.
  const int64_t into = std::clamp<int64_t>(x - left_, 0, width_ - 1);
  return std::min(into * total_ / width_ + 1, total_);
}

std::string positionText(int64_t shownFrame, int64_t totalFrames, int framePeriod) {
  if (framePeriod <= 0) return std::to_string(shownFrame) + " / " + std::to_string(totalFrames);
  const int64_t length = totalFrames * framePeriod;
  // At 3,600,000 ms or more, both times show hours.
  const bool hours = length >= 3'600'000;
  return clockText(frameStartMilliseconds(shownFrame, framePeriod), hours) + " / " + clockText(length, hours);
}

std::string speedText(double speed) {
  char text[32];
  // %g drops trailing zeros, so 1 prints as 1× rather than 1.000000×.
  std::snprintf(text, sizeof text, "%g×", speed);
  return text;
}

}  // namespace ostrel::playback
