#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Time in a recording. Frames are numbered from 1; frame N is on screen from
// (N − 1) × period to N × period, so the picture at time T is frame
// ⌊T / period⌋ + 1, and the last frame stays from its start on.
namespace ostrel::playback {

// The frame on screen `milliseconds` after the start, within 1..totalFrames;
// nothing without a period or without frames.
std::optional<int64_t> frameAtTime(int64_t milliseconds, int framePeriod, int64_t totalFrames);

// When `frame` comes on screen (frame 0, before the first, at 0 as well).
int64_t frameStartMilliseconds(int64_t frame, int framePeriod);

// "mm:ss", or "h:mm:ss" when `withHours` (for recordings of an hour or more,
// so both ends of "position / length" read alike). Whole seconds, rounded down.
std::string clockText(int64_t milliseconds, bool withHours);

// Reads a time given as seconds ("90", "1.5") or as [h:]mm:ss ("1:30",
// "1:02:03.5"), to the millisecond (further digits are dropped: no frame
// boundary lies between). Minutes and seconds after a colon are below 60,
// except the minutes of mm:ss. Nothing for anything else.
std::optional<int64_t> parseTimeText(std::string_view text);

}  // namespace ostrel::playback
