#pragma once

#include <cstdint>
#include <string>

namespace ostrel::playback {

// The seek bar's track as a scale of frames: where the played and the
// indexed parts end, and which frame a point on the track stands for. The
// track covers the recording's length, frame N taking the N-th of
// totalFrames equal steps.
class SeekBarScale {
 public:
  SeekBarScale(int trackLeft, int trackWidth, int64_t totalFrames);

  // Where the part up to and including `frame` ends (frame 0: the left end).
  int endOf(int64_t frame) const;
  // The frame whose step holds `x`, within 1..totalFrames; 0 without frames.
  int64_t frameAt(int x) const;

 private:
  int left_;
  int width_;
  int64_t total_;
};

// "01:23 / 59:59": the shown frame's time and the recording's length, with
// hours on both once the recording is an hour long. Without a frame period
// there is no time to tell, so it counts frames: "12 / 300".
std::string positionText(int64_t shownFrame, int64_t totalFrames, int framePeriod);
// "1×", "0.25×", "8×".
std::string speedText(double speed);

}  // namespace ostrel::playback
