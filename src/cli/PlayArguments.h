#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ostrel::cli {

// What `ostrel play FILE [--at T] [--speed X]` asks for. The desktop player
// does the playing; the command line only reads the words.
struct PlayArguments {
  std::string file;
  std::optional<int64_t> atMilliseconds;
  double speed = 1;
};

// Empty text when the arguments (args[0] being "play") are fine, else what
// is wrong with them.
std::string readPlayArguments(std::span<char*> args, PlayArguments& play);

// Checks `ostrel play`'s arguments: nothing when they are fine, else the exit
// status after the problem and the usage went to standard error.
std::optional<int> refusePlayArguments(std::span<char*> args, PlayArguments& play);

}  // namespace ostrel::cli
