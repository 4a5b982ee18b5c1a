#pragma once

#include <filesystem>

#include "playback/Player.h"

namespace ostrel::cli {

// Opens a recording for the command line. Its data member is read straight
// from the archive, inflated anew on each pass: nothing is written anywhere,
// so nothing is left behind however the command ends. Counts the frames
// unless asked not to (a summary of the records counts them as well).
playback::OpenedRecording openRecordingFile(const std::filesystem::path& file, bool countFrames = true);

}  // namespace ostrel::cli
