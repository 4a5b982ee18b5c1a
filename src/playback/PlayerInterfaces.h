#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "codec/StreamFormat.h"
#include "platform/files/ByteSource.h"
#include "playback/FrameDecoder.h"
#include "playback/PlaybackProblem.h"
#include "playback/PlaybackSettings.h"

// What the player needs of the windows, the timer, the decoder and the
// unpacking, so the core runs and is tested without any widget.
namespace ostrel::playback {

// The frame timer. A period of 0 or less stops it; a running timer restarts
// its interval when the period is set again.
class FrameTimer {
 public:
  virtual ~FrameTimer() = default;
  virtual void setPeriod(int milliseconds) = 0;
};

// Work done on a decoder's picture in place of a record: a seek, or several
// records at once. Stops early, leaving the picture part way, once `stop`
// is requested; gives back what it changed.
using DecoderJob = std::function<AppliedFrame(FrameDecoder& decoder, std::stop_token stop)>;

// Receives the frame records in play order (the frame decoder of the canvas).
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void ApplyFrame(codec::Bytes record) = 0;
  // Takes the record over, leaving `record` with memory to read the next one
  // into; a sink that works elsewhere saves the copy.
  virtual void TakeFrame(std::vector<uint8_t>& record) { ApplyFrame(record); }
  // False while the sink is still busy with the record before: a tick then
  // passes without a record, and playback runs slower rather than the
  // window waiting.
  virtual bool readyForFrame() const { return true; }
  // Runs `job` on the sink's decoder where records are decoded, as it would
  // a record: not ready until it is done. A sink without a decoder ignores it.
  virtual void RunJob(DecoderJob job) { (void)job; }
  // Asks a job in hand to stop at its next region; a record is finished.
  virtual void CancelJob() {}
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// The player window, its canvas and its control window.
class PlayerView {
 public:
  virtual ~PlayerView() = default;
  // Read at the moment a recording loads.
  virtual std::filesystem::path cacheFolder() const = 0;
  virtual ScreenSize screenSize() const = 0;

  virtual void setCaption(const std::string& text) = 0;
  virtual bool controlWindowExists() const = 0;
  virtual void drawProgress(int percent) = 0;
  virtual void drawOverlay(const Overlay& overlay) = 0;
  // Why a recording could not be played; the view shows it to the user.
  virtual void showError(const PlaybackError& error) = 0;
  // Playback ended after the user closed the control window.
  virtual void destroyPlayerWindow() = 0;
};

// A member a recording file lists: its name and the size its directory states.
struct MemberFile {
  std::string name;
  uintmax_t size = 0;
};

// What unpacking a recording file gives: its data member as bytes to read,
// its settings file (GBK INI text) and the list of its members. On failure
// `error` is a whole sentence naming the archive, and `problem` says which
// kind of failure it was.
struct UnpackResult {
  bool ok = false;
  std::string error;
  PlaybackProblem problem = PlaybackProblem::None;
  std::unique_ptr<platform::ByteSource> data;  // null when the file holds no data member
  std::optional<std::string> settings;         // when the file holds a settings file
  std::vector<MemberFile> members;

  static UnpackResult failed(std::string error, PlaybackProblem problem) {
    UnpackResult result;
    result.error = std::move(error);
    result.problem = problem;
    return result;
  }
};
class RecordingUnpacker {
 public:
  virtual ~RecordingUnpacker() = default;
  // Takes the members a recording has out of `archive`: the settings into
  // memory, and the data member into a file without a name in `folder`
  // (created when missing and removed again once that file is made, so that
  // nothing of the recording is left there, whatever ends the program) or,
  // with no folder, nowhere: then it is inflated from the archive on each pass.
  virtual UnpackResult unpack(const std::filesystem::path& archive, const std::filesystem::path& folder) = 0;
};

}  // namespace ostrel::playback
