/*
 * Converts between milliseconds, frame numbers and clock text, and parses the times a user types.
 * Frame times follow the header's rule of N on screen from (N − 1) × period. Parsing splits on
 * colons, reads the last field as seconds with an optional fraction, and reads the fields before
 * it as whole minutes and hours. Every field is checked digit by digit, so signs, spaces and empty
 * fields are rejected.
 */
#include "playback/PlaybackTime.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace ostrel::playback {

namespace {

// More digits than any real recording needs, and few enough that the sum
// in milliseconds cannot overflow.
constexpr std::size_t kMostDigits = 9;

// Digits only, at least one and not too many.
std::optional<int64_t> wholeNumber(std::string_view text) {
  // With at most nine digits, even 999,999,999 hours is about 3.6 × 10^15 ms, far inside int64_t.
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Seconds with an optional fraction, in milliseconds.
std::optional<int64_t> seconds(std::string_view text) {
  const std::size_t dot = text.find('.');
  const auto whole = wholeNumber(text.substr(0, dot));
  if (!whole) return std::nullopt;
  int64_t milliseconds = *whole * 1000;
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    if (!wholeNumber(fraction)) return std::nullopt;
    // Fraction digits count 100, 10 and 1 ms: "1.5" gives 1500 and "1.2345" gives 1234. "1." is
    // rejected because its fraction is empty.
    int64_t scale = 100;
    for (std::size_t i = 0; i < fraction.size() && i < 3; ++i, scale /= 10)
      milliseconds += (fraction[i] - '0') * scale;
  }
  return milliseconds;
}

}  // namespace

std::optional<int64_t> frameAtTime(int64_t milliseconds, int framePeriod, int64_t totalFrames) {
  if (framePeriod <= 0 || totalFrames <= 0) return std::nullopt;
  // With a 40 ms period, 0 and 39 ms give frame 1 and 40 ms gives frame 2; negative times count as
  // 0.
  return std::clamp<int64_t>(std::max<int64_t>(milliseconds, 0) / framePeriod + 1, 1, totalFrames);
}

int64_t frameStartMilliseconds(int64_t frame, int framePeriod) {
  // Frame 3 at a 40 ms period starts at 80 ms; frames 0 and 1 both start at 0.
  return std::max<int64_t>(frame - 1, 0) * std::max(framePeriod, 0);
}

std::string clockText(int64_t milliseconds, bool withHours) {
  const int64_t total = std::max<int64_t>(milliseconds, 0) / 1000;
  char text[32];
  if (withHours) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                  static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
  } else {
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(total / 60),
                  static_cast<long long>(total % 60));
  }
  return text;
}

std::optional<int64_t> parseTimeText(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    // An npos count takes the rest of the text; an empty field, as in "1::2", later fails
    // wholeNumber.
    fields.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (fields.size() > 3) return std::nullopt;
  const auto last = seconds(fields.back());
  if (!last) return std::nullopt;
  // Plain seconds have no upper bound: "90" gives 90000.
  if (fields.size() == 1) return last;
  // After a colon, seconds must be below 60: "1:59.999" is accepted, "1:60" is not.
  if (*last >= 60'000) return std::nullopt;
  const auto minutes = wholeNumber(fields[fields.size() - 2]);
  if (!minutes) return std::nullopt;
  if (fields.size() == 2) return *minutes * 60'000 + *last;
  const auto hours = wholeNumber(fields[0]);
  // The 60-minute limit applies only when hours are given, so "90:00" is read as 90 minutes.
  if (!hours || *minutes >= 60) return std::nullopt;
  return *hours * 3'600'000 + *minutes * 60'000 + *last;
}

}  // namespace ostrel::playback
