#pragma once

#include <cstdint>
#include <optional>

namespace ostrel::video {

// When the exported file gets a frame. The picture is looked at on a grid of
// sample times: every frame period of the recording, or `fps` times a second
// (GIF and WebP). A sample becomes a frame when the picture changed since the
// last frame, when a second has passed without one (so a player seeking into a
// still stretch finds a frame near), or always at a constant rate; a last frame
// at the end time gives the file the recording's length. Times are in ms from
// the start of the recording; frames' times count from `fromMs`.
class FrameSchedule {
 public:
  struct Setup {
    int periodMs = 0;
    int fps = 0;     // 0: sample every period
    int unitMs = 1;  // the format's clock tick: samples fall on whole ticks
    int64_t fromMs = 0;
    int64_t endMs = 0;  // exclusive
    bool constantRate = false;
  };
  explicit FrameSchedule(const Setup& setup) : setup_(setup) {}

  // The k-th sample time, or nothing once it reaches the end.
  std::optional<int64_t> sample(int64_t k) const;
  // Whether the sample at `at` becomes a frame; remembers it when so.
  bool takes(int64_t at, bool changed);
  // The time of the closing frame, or nothing when the last one already ends the file.
  std::optional<int64_t> closingFrame() const;
  // Whether the frame at `at` should be a key frame (the first, then every 10 s).
  bool keyFrameAt(int64_t at);

 private:
  Setup setup_;
  std::optional<int64_t> lastFrame_;
  std::optional<int64_t> lastKeyFrame_;
};

inline constexpr int64_t kLongestStillMs = 1000;
inline constexpr int64_t kKeyFrameIntervalMs = 10000;

}  // namespace ostrel::video
