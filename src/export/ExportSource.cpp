#include "export/ExportSource.h"

#include "playback/RecordingSummary.h"
#include "playback/ZipRecordingUnpacker.h"

namespace ostrel::video {

std::optional<ExportSource> openExportSource(const std::filesystem::path& recording, std::string& error,
                                             ExportResult::Problem* problem) {
  ExportSource source;
  playback::ZipRecordingUnpacker unpacker;
  // No screen here: its size only places a missing overlay off screen.
  source.opened = playback::openRecording(unpacker, recording, {}, {0, 0}, {}, false);
  if (!source.opened.error.empty()) {
    error = source.opened.error;
    return std::nullopt;
  }
  playback::RecordingSummary summary;
  if (!summariseRecords(source.records(), summary)) {
    // What was read before the break still counts; the rest is reported.
    const std::string why = source.records().source().failure();
    source.damage = "the recording data breaks off after frame " + std::to_string(summary.frames) + " (" +
                    (why.empty() ? std::string("reading failed") : why) + ")";
  }
  source.frames = summary.frames;
  source.width = summary.boundingWidth;
  source.height = summary.boundingHeight;
  source.periodMs = source.opened.settings.framePeriod;
  // A readable recording from here on; what follows leaves nothing to export.
  if (problem) *problem = ExportResult::Problem::NothingInSpan;
  if (source.periodMs <= 0) {
    error = recording.string() + " has no frame period in its settings, so its frames have no times";
    return std::nullopt;
  }
  if (source.frames == 0) {
    error = source.damage.empty() ? recording.string() + " holds no frames" : source.damage;
    return std::nullopt;
  }
  if (source.width <= 0 || source.height <= 0) {
    error = recording.string() + " shows no picture";
    return std::nullopt;
  }
  return source;
}

}  // namespace ostrel::video
