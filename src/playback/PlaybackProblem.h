#pragma once

#include <string>

namespace ostrel::playback {

// Why a recording cannot be played, for the user's own language; the detail
// text names the file and the particulars in English for logs and the
// command line.
enum class PlaybackProblem {
  None,
  NoFileChosen,
  FileMissing,     // nothing at that path
  FileUnreadable,  // there, but we may not read it
  NotARecording,   // a folder, or a file that is no recording archive
  Damaged,         // a recording archive, cut short or spoiled
  CacheUnusable,   // the cache folder would not take the unpacked members
  DataUnreadable,  // the data member could not be read while playing
};

struct PlaybackError {
  PlaybackProblem problem = PlaybackProblem::None;
  std::string detail;
};

}  // namespace ostrel::playback
