/*
 * Reads and checks the words of "ostrel play" into PlayArguments; playing happens elsewhere.
 * refusePlayArguments wraps readPlayArguments and prints any problem with the play usage to
 * standard error. Fields that no word sets keep their defaults, so speed stays 1 without --speed.
 */
#include "cli/PlayArguments.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "cli/CommandUsage.h"
#include "cli/PrintableText.h"
#include "playback/PlaybackPace.h"
#include "playback/PlaybackTime.h"

namespace ostrel::cli {

namespace {

std::optional<double> speedFactor(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars must consume the whole word, so "2x" or an empty word is refused rather than read
  // as 2 or 0.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Written as a negated range test so that NaN, which fails every comparison, is refused too.
  if (!(value >= playback::PlaybackPace::kSlowest && value <= playback::PlaybackPace::kFastest))
    return std::nullopt;
  return value;
}

}  // namespace

std::string readPlayArguments(std::span<char*> args, PlayArguments& play) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--at" && hasValue) {
      play.atMilliseconds = playback::parseTimeText(args[++i]);
      if (!play.atMilliseconds) return "--at wants a time in seconds or [h:]mm:ss, for example 90 or 1:30";
    } else if (arg == "--speed" && hasValue) {
      const auto speed = speedFactor(args[++i]);
      if (!speed) return "--speed wants a factor from 0.25 to 8, for example 2";
      play.speed = *speed;
    } else if (play.file.empty() && !arg.starts_with("--")) {
      play.file = arg;
    } else {
      return "unexpected argument '" + std::string(arg) + "'";
    }
  }
  if (play.file.empty()) return "no recording file given";
  return {};
}

std::optional<int> refusePlayArguments(std::span<char*> args, PlayArguments& play) {
  const std::string problem = readPlayArguments(args, play);
  if (problem.empty()) return std::nullopt;
  std::fprintf(stderr, "ostrel play: %s\n%s", printableText(problem).c_str(), commandUsage("play").data());
  return 2;
}

}  // namespace ostrel::cli
