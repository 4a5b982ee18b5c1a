#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "playback/FrameIndex.h"
#include "playback/FrameRecordReader.h"
#include "playback/PlaybackPace.h"
#include "playback/PlaybackSettings.h"
#include "playback/PlayerInterfaces.h"
#include "playback/SeekableRecording.h"

namespace ostrel::playback {

// Names of the members of a recording file.
inline constexpr const char* kRecordingDataMember = "录制文件Temp";
inline constexpr const char* kSettingsMember = "Config";
inline constexpr const char* kSoundMember = "Music";

struct PlayerState {
  std::filesystem::path recordingPath;
  // The records not yet played: read one per tick from the unpacked data
  // file, which has no name in any folder.
  std::optional<FrameRecordReader> frameQueue;
  int64_t currentFrame = 0;
  int isPlaying = 0;
  int64_t totalFrames = 0;
  int framePeriod = 0;
  Overlay overlay;
};

// A recording opened for reading: its records, its settings and what it holds.
struct OpenedRecording {
  std::vector<MemberFile> members;  // by name
  std::optional<FrameRecordReader> records;
  FrameIndex index;  // where each record lies, when the frames were counted
  int64_t totalFrames = 0;
  PlaybackSettings settings;
  std::string error;  // empty on success
  PlaybackProblem problem = PlaybackProblem::None;
};

// Opens `recordingPath` for reading: reads its settings, opens its data
// member and counts and indexes its records (unless asked not to; then
// totalFrames is 0).
// The player unpacks the data member into `unpackFolder`, as a file without a
// name, and the folder is gone again before this returns; with no folder, as
// the command line asks, the data member is read straight from the archive
// and nothing is written anywhere.
OpenedRecording openRecording(RecordingUnpacker& unpacker, const std::filesystem::path& recordingPath,
                              const std::filesystem::path& unpackFolder, ScreenSize screen,
                              FrameRecordReader::Options options = {}, bool countFrames = true);

std::string playerCaption(int64_t currentFrame, int64_t totalFrames);

// The player's operations over its view, timer, frame sink and unpacker.
class Player {
 public:
  Player(PlayerView& view, FrameTimer& timer, FrameSink& sink, RecordingUnpacker& unpacker,
         SeekOptions seekOptions = {});

  PlayerState& state() { return state_; }
  const PlayerState& state() const { return state_; }

  // False, with the reason shown on the view, when the file is not a playable recording.
  bool LoadRecording();
  void PlayRecording();
  void SuspendPlayback();
  void StopPlayback();
  void OnFrameTick();

  // The control window sets this to 0 whenever it is created.
  void controlWindowCreated() { state_.isPlaying = 0; }

  // Moving about a loaded recording. Each shows the picture after the frame
  // it names (kept within the recording) and goes on from there, playing or
  // paused as before; a stopped or ended recording is then paused there.
  // While the sink still works on the picture of an earlier seek, that one
  // is called off and the latest waits for it.
  void Seek(int64_t frame);
  void SeekToTime(int64_t milliseconds);
  // From the time of the frame shown (or about to be).
  void SeekBy(int64_t milliseconds);
  // Pauses, then moves by whole frames.
  void StepFrames(int64_t frames);
  void TogglePause();
  void SetSpeed(double speed);
  double speed() const { return pace_.speed(); }
  // Starts a seek that waited for the sink; the view calls it when the sink
  // has finished a picture (ticks do so as well, but not while paused).
  void ContinuePendingSeek();

  // The frame a waiting seek goes to, else the current one.
  int64_t shownFrame() const { return pendingSeek_.value_or(state_.currentFrame); }
  // Whether the frame timer runs (playing, not paused or ended).
  bool running() const { return timerRunning_; }
  // Frames whose picture the background indexing has reached.
  int64_t indexedFrames() const;
  // The index and checkpoints of the loaded recording, when it can seek.
  const SeekableRecording* seekable() const { return seekable_.get(); }

 private:
  void startTimer();
  void endPlayback();
  // After a seek or several records at once: position, caption and the rest.
  void moveTo(int64_t frame);
  void drawProgressAndOverlay();
  void handToSink(DecoderJob job);

  PlayerView& view_;
  FrameTimer& timer_;
  FrameSink& sink_;
  RecordingUnpacker& unpacker_;
  SeekOptions seekOptions_;
  PlayerState state_;
  std::vector<uint8_t> record_;
  PlaybackPace pace_;
  bool timerRunning_ = false;
  std::optional<int64_t> pendingSeek_;
  // The sink has had records or jobs from this player: its picture is no
  // longer the black one it started with.
  bool sinkUsed_ = false;
  // The sink's picture is exactly the one after currentFrame, so a seek
  // forward may start from it (if the last job got where it was going).
  bool pictureExact_ = false;
  std::unique_ptr<SeekableRecording> seekable_;  // last: its threads stop first
};

}  // namespace ostrel::playback
