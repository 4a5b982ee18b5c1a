#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "export/ExportRequest.h"
#include "playback/Player.h"

namespace ostrel::video {

// A recording opened for export, looked through once: its picture size (the
// regions' bounding box, as `ostrel export --frame` takes it), its frames and
// their period.
struct ExportSource {
  playback::OpenedRecording opened;
  int width = 0;
  int height = 0;
  int64_t frames = 0;  // those that can be read
  int periodMs = 0;
  // Set when the data breaks off: the frames before it are exported.
  std::string damage;

  int64_t lengthMs() const { return frames * periodMs; }
  playback::FrameRecordReader& records() { return *opened.records; }
};

// Opens `recording` straight from its archive (nothing is unpacked anywhere).
// Nothing, with `error`, when it is no recording (`problem` says NotARecording),
// or it shows no picture, has no frame period or no frame that can be read
// (NothingInSpan).
std::optional<ExportSource> openExportSource(const std::filesystem::path& recording, std::string& error,
                                             ExportResult::Problem* problem = nullptr);

}  // namespace ostrel::video
