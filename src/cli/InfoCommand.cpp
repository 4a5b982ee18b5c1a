/*
 * Implements "ostrel info". It reads one file name and an optional --json, opens the recording and
 * summarises its frame records in a single pass. It prints the members, frame period, overlay,
 * frame and region counts, bounding size and duration, either as aligned text or as one JSON line.
 * Texts taken from the file pass through printableText for the terminal or jsonString for JSON.
 * Argument errors exit with 2 and reading errors with 1.
 */
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/CommandUsage.h"
#include "cli/JsonText.h"
#include "cli/PlaybackCommands.h"
#include "cli/PrintableText.h"
#include "cli/RecordingAccess.h"
#include "playback/RecordingSummary.h"

namespace ostrel::cli {

namespace {

using playback::OpenedRecording;
using playback::RecordingSummary;

int64_t durationMs(const OpenedRecording& opened, const RecordingSummary& summary) {
  // Frames times the frame period, with a negative period counted as 0. For example, 300 frames at
  // 125 ms give 37500 ms, printed as 37.500 s.
  return summary.frames * std::max(opened.settings.framePeriod, 0);
}

// Names and texts come from the file: printed through printableText, which
// keeps them from steering the terminal.
void printText(const std::string& file, const OpenedRecording& opened, const RecordingSummary& s) {
  // The members follow on the same line, each after a space, so the label is padded one column
  // short.
  std::printf("file:      %s\nmembers:  ", printableText(file).c_str());
  for (const auto& member : opened.members)
    std::printf(" %s (%ju bytes)", printableText(member.name).c_str(), member.size);
  const auto& overlay = opened.settings.overlay;
  std::printf("\nperiod:    %d ms\n", opened.settings.framePeriod);
  if (overlay.text.empty())
    std::puts("overlay:   none");
  else
    std::printf("overlay:   \"%s\" at (%d, %d)\n", printableText(overlay.text).c_str(), overlay.x, overlay.y);
  std::printf("frames:    %lld (%lld empty)\n", static_cast<long long>(s.frames),
              static_cast<long long>(s.emptyFrames));
  std::printf("regions:   %lld (png %lld, jpeg %lld, bmp %lld, unknown %lld; %lld unframed pieces)\n",
              static_cast<long long>(s.regions()), static_cast<long long>(s.pngRegions),
              static_cast<long long>(s.jpegRegions), static_cast<long long>(s.bmpRegions),
              static_cast<long long>(s.unknownRegions), static_cast<long long>(s.unframedPieces));
  if (s.oversizedFrames > 0)
    std::printf("oversized: %lld frames too long to play\n", static_cast<long long>(s.oversizedFrames));
  std::printf("size:      %dx%d\n", s.boundingWidth, s.boundingHeight);
  const int64_t ms = durationMs(opened, s);
  // Milliseconds split into whole seconds and a three-digit, zero-padded fraction: 37500 prints as
  // 37.500 and 5 as 0.005.
  std::printf("duration:  %lld.%03lld s\n", static_cast<long long>(ms / 1000),
              static_cast<long long>(ms % 1000));
}

void printJson(const std::string& file, const OpenedRecording& opened, const RecordingSummary& s) {
  // Built by hand as one object. Every text goes through jsonString and every number through
  // to_string, so the line stays valid JSON whatever the file holds.
  std::string json = "{\"file\":" + jsonString(file) + ",\"members\":[";
  for (std::size_t i = 0; i < opened.members.size(); ++i) {
    if (i) json += ",";
    json += "{\"name\":" + jsonString(opened.members[i].name) +
            ",\"size\":" + std::to_string(opened.members[i].size) + "}";
  }
  const auto& overlay = opened.settings.overlay;
  json += "],\"framePeriod\":" + std::to_string(opened.settings.framePeriod) +
          ",\"overlay\":{\"x\":" + std::to_string(overlay.x) + ",\"y\":" + std::to_string(overlay.y) +
          ",\"text\":" + jsonString(overlay.text) + "}" + ",\"frames\":" + std::to_string(s.frames) +
          ",\"emptyFrames\":" + std::to_string(s.emptyFrames) +
          ",\"oversizedFrames\":" + std::to_string(s.oversizedFrames) +
          ",\"regions\":{\"total\":" + std::to_string(s.regions()) +
          ",\"png\":" + std::to_string(s.pngRegions) + ",\"jpeg\":" + std::to_string(s.jpegRegions) +
          ",\"bmp\":" + std::to_string(s.bmpRegions) + ",\"unknown\":" + std::to_string(s.unknownRegions) +
          ",\"unframed\":" + std::to_string(s.unframedPieces) +
          "},\"width\":" + std::to_string(s.boundingWidth) +
          ",\"height\":" + std::to_string(s.boundingHeight) +
          ",\"durationMs\":" + std::to_string(durationMs(opened, s)) + "}";
  std::puts(json.c_str());
}

}  // namespace

int runInfo(std::span<char*> args) {
  std::string file;
  bool json = false;
  // --json may stand anywhere. The first word not starting with "--" is the file, and anything
  // else is refused with the usage.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--json") {
      json = true;
    } else if (file.empty() && !arg.starts_with("--")) {
      file = arg;
    } else {
      std::fprintf(stderr, "ostrel info: unexpected argument '%s'\n%s", printableText(args[i]).c_str(),
                   commandUsage("info").data());
      return 2;
    }
  }
  // With no file given, only the usage is printed, to standard error.
  if (file.empty()) {
    std::fputs(commandUsage("info").data(), stderr);
    return 2;
  }
  // One pass over the data: the summary counts the frames.
  OpenedRecording opened = openRecordingFile(file, false);
  RecordingSummary summary;
  // The summary is tried only when opening worked. A read failure becomes opened.error, so both
  // kinds of failure are reported the same way below.
  if (opened.error.empty() && !summariseRecords(*opened.records, summary)) {
    const std::string why = opened.records->source().failure();
    opened.error = why.empty() ? "Reading the recording data of " + file + " failed." : why;
  }
  if (!opened.error.empty()) {
    std::fprintf(stderr, "ostrel info: %s\n", printableText(opened.error).c_str());
    return 1;
  }
  if (json)
    printJson(file, opened, summary);
  else
    printText(file, opened, summary);
  return 0;
}

}  // namespace ostrel::cli
