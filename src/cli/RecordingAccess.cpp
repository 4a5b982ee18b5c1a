#include "cli/RecordingAccess.h"

#include "playback/ZipRecordingUnpacker.h"

namespace ostrel::cli {

playback::OpenedRecording openRecordingFile(const std::filesystem::path& file, bool countFrames) {
  playback::ZipRecordingUnpacker unpacker;
  // The screen size only places a missing overlay off screen; no screen here.
  return playback::openRecording(unpacker, file, {}, {0, 0}, {}, countFrames);
}

}  // namespace ostrel::cli
