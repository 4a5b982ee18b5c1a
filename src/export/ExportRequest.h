#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ostrel::video {

// What to export, as the command line or the form asks for it.
struct ExportRequest {
  std::filesystem::path recording;
  std::filesystem::path output;  // its extension chooses the format
  // A box the picture is scaled into with its aspect kept; none: 1:1.
  std::optional<std::pair<int, int>> size;
  int64_t fromMs = 0;
  std::optional<int64_t> toMs;
  int crf = -1;               // -1: the format's default
  bool constantRate = false;  // every frame period a frame, for editors that need it
  int fps = 0;                // 0: the recording's rate (video), 10 (GIF, WebP)
  bool overlay = true;
  bool replaceExisting = false;  // an existing output file may be written over
};

struct ExportProgress {
  int pass = 1;  // GIF takes two passes over the recording
  int passes = 1;
  int64_t mediaMs = 0;  // how far into the exported span
  int64_t spanMs = 0;   // its length
  int64_t framesWritten = 0;

  double share() const {
    const double inPass = spanMs > 0 ? static_cast<double>(mediaMs) / static_cast<double>(spanMs) : 1.0;
    return (pass - 1 + inPass) / passes;
  }
};
using ProgressReport = std::function<void(const ExportProgress&)>;

struct ExportResult {
  enum class Outcome { Written, Cancelled, Failed };
  // What kind of failure, for a window to say in its own words.
  enum class Problem {
    None,
    NotARecording,
    UnknownFormat,
    NothingInSpan,
    TargetUnwritable,
    TargetExists,
    EncoderMissing,
    WriteFailed
  };
  Outcome outcome = Outcome::Failed;
  Problem problem = Problem::None;
  std::string error;    // why it failed, a sentence naming the file
  std::string warning;  // written, but not all of the recording could be read
  std::filesystem::path file;
  uintmax_t bytes = 0;
  int64_t lengthMs = 0;
  int64_t frames = 0;
  int width = 0;
  int height = 0;
  std::string codec;
  bool hasSound = false;
};

}  // namespace ostrel::video
