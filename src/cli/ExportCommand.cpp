/*
 * Implements "ostrel export" for still pictures. Arguments naming a video or animation go to the
 * video exporter, and the rest are parsed into ExportOptions. The recording is opened, and its
 * frame records are decoded in order from the first into one back buffer. Either the picture after
 * the chosen frame goes to --out as one PNG, or, with --all, each frame's picture goes into the
 * --out folder under a zero-padded name. Argument errors exit with 2 and the usage; other failures
 * exit with 1 and a message.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cli/ArgumentValues.h"
#include "cli/CommandUsage.h"
#include "cli/PlaybackCommands.h"
#include "cli/PrintableText.h"
#include "cli/RecordingAccess.h"
#include "cli/VideoExportCommand.h"
#include "platform/image/ImageCodec.h"
#include "playback/FrameDecoder.h"
#include "playback/PlaybackTime.h"
#include "playback/RecordingSummary.h"

namespace ostrel::cli {

namespace {

namespace fs = std::filesystem;

// The parsed words. size, frame and atMilliseconds stay empty when not given; out and file must
// both be set before parsing succeeds.
struct ExportOptions {
  std::string file;
  std::optional<std::pair<int, int>> size;
  std::optional<int64_t> frame;
  std::optional<int64_t> atMilliseconds;
  bool all = false;
  fs::path out;
};

// Empty text when the arguments are fine, else what is wrong with them.
std::string parseArguments(std::span<char*> args, ExportOptions& options) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // hasValue stops an option given as the last word from reading past the end. Such a word
    // starts with "--", so it ends in the unexpected-argument branch.
    const bool hasValue = i + 1 < args.size();
    if (arg == "--all") {
      options.all = true;
    } else if (arg == "--size" && hasValue) {
      options.size = parseSize(args[++i]);
      if (!options.size) return "--size wants WIDTHxHEIGHT, for example 1920x1080";
    } else if (arg == "--frame" && hasValue) {
      options.frame = parseNumber<int64_t>(args[++i]);
      if (!options.frame || *options.frame < 1) return "--frame wants a frame number from 1 on";
    } else if (arg == "--at" && hasValue) {
      options.atMilliseconds = playback::parseTimeText(args[++i]);
      if (!options.atMilliseconds) return "--at wants a time in seconds or [h:]mm:ss, for example 90 or 1:30";
    } else if (arg == "--out" && hasValue) {
      options.out = args[++i];
    } else if (options.file.empty() && !arg.starts_with("--")) {
      options.file = arg;
    } else {
      return "unexpected argument '" + std::string(arg) + "'";
    }
  }
  if (options.file.empty()) return "no recording file given";
  if (options.out.empty()) return "no --out PATH given";
  // At most one of the three may be given. Giving none means the last frame.
  if ((options.all ? 1 : 0) + (options.frame ? 1 : 0) + (options.atMilliseconds ? 1 : 0) > 1)
    return "--frame, --at and --all exclude each other";
  return {};
}

bool writePng(const playback::BackBuffer& picture, const fs::path& path, std::string& error) {
  std::vector<uint8_t> png;
  // The view wraps the back buffer's pixel rows as BGRX, with its stride in bytes.
  const platform::BgrxView view{picture.pixels(), picture.width(), picture.height(),
                                static_cast<std::ptrdiff_t>(picture.stride())};
  if (!platform::encodePng(view, png)) {
    error = "encoding the picture failed";
    return false;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // flush returns the stream, and its failure state also covers the write before it, so this one
  // check catches either failing.
  if (!file.flush()) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

std::string sequenceName(int64_t frame, int64_t total) {
  // The width is at least 6 digits, more when the total needs them. Frame 7 of 120 gives
  // frame-000007.png; frame 7 of 1234567 gives frame-0000007.png.
  const std::size_t digits = std::max<std::size_t>(6, std::to_string(total).size());
  std::string number = std::to_string(frame);
  return "frame-" + std::string(digits - number.size(), '0') + number + ".png";
}

// Messages name the file and what it holds: printed through printableText.
int fail(const std::string& message) {
  std::fprintf(stderr, "ostrel export: %s\n", printableText(message).c_str());
  return 1;
}

std::string readFailure(const playback::FrameRecordReader& records) {
  const std::string why = records.source().failure();
  return why.empty() ? "reading the recording data failed" : why;
}

}  // namespace

int runExport(std::span<char*> args) {
  // A video or animation file is made by the video exporter, never as a PNG of that name.
  if (asksForVideo(args)) return runVideoExport(args);
  ExportOptions options;
  if (const std::string problem = parseArguments(args, options); !problem.empty()) {
    std::fprintf(stderr, "ostrel export: %s\n%s", printableText(problem).c_str(),
                 commandUsage("export").data());
    return 2;
  }
  // Without a size the summary finds it, and counts the frames on the way.
  playback::OpenedRecording opened = openRecordingFile(options.file, options.size.has_value());
  if (!opened.error.empty()) return fail(opened.error);
  auto& records = *opened.records;

  int width = 0, height = 0;
  // totalFrames from opening is kept only when --size was given; otherwise the summary's count
  // replaces it below.
  int64_t total = opened.totalFrames;
  if (options.size) {
    std::tie(width, height) = *options.size;
  } else {
    playback::RecordingSummary summary;
    if (!summariseRecords(records, summary)) return fail(readFailure(records));
    width = summary.boundingWidth;
    height = summary.boundingHeight;
    total = summary.frames;
    if (width <= 0 || height <= 0) return fail("the recording shows no picture; give --size WxH");
  }
  // The frame to stop after: --all and no choice give total, and --frame N gives N. --at overrides
  // this just below.
  int64_t last = options.all ? total : options.frame.value_or(total);
  if (options.atMilliseconds) {
    // An empty result means the frame period cannot turn the time into a frame.
    const auto frame = playback::frameAtTime(*options.atMilliseconds, opened.settings.framePeriod, total);
    if (!frame) return fail("the recording has no frame period, so --at names no frame; give --frame N");
    last = *frame;
  }
  // Checked before any decoding, so a --frame beyond the end fails without reading the data.
  if (last > total)
    return fail("the recording has " + std::to_string(total) + " frames, not " + std::to_string(last));

  playback::FrameDecoder decoder;
  // Init refuses a width and height it does not take, including ones given with --size.
  if (!decoder.Init(width, height, false, 6))
    return fail("a picture of " + std::to_string(width) + "x" + std::to_string(height) + " is not allowed");

  std::error_code fsError;
  if (options.all) {
    // Passing the error code keeps create_directories from throwing. is_directory then decides
    // alone, so an existing folder passes as well.
    fs::create_directories(options.out, fsError);
    if (!fs::is_directory(options.out)) return fail(options.out.string() + " is not a folder");
  }
  std::vector<uint8_t> record;
  std::string error;
  // Each record is applied on top of the picture before it, so every frame up to last is decoded
  // even when only the final picture is written.
  for (int64_t frame = 1; frame <= last; ++frame) {
    if (records.next(&record) != playback::FrameRecordReader::Result::Record)
      return fail(readFailure(records));
    decoder.ApplyFrame(record);
    // Names are padded for last, which equals total under --all. A total of 120 gives
    // frame-000001.png through frame-000120.png.
    if (options.all && !writePng(decoder.backBuffer(), options.out / sequenceName(frame, last), error))
      return fail(error);
  }
  if (!options.all && !writePng(decoder.backBuffer(), options.out, error)) return fail(error);
  decoder.Close();
  return 0;
}

}  // namespace ostrel::cli
