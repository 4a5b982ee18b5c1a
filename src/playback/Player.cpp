/*
 * Opens recording archives and drives their playback. openRecording clears the cache folder,
 * unpacks the archive, reads its settings, and wraps the data member in a FrameRecordReader,
 * indexing it when frames are to be counted. Player loads a recording through it, and each timer
 * tick hands the sink one record or, above 1×, one advance job over several records. Seeks wait in
 * pendingSeek_ until the sink is ready and then become a seek job. pictureExact_ and the last
 * job's completeness decide whether that job may build on the picture at currentFrame.
 */
#include "playback/Player.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>

#include "platform/ini/IniDocument.h"
#include "playback/FileTitle.h"
#include "playback/PlaybackTime.h"

namespace ostrel::playback {

namespace fs = std::filesystem;

OpenedRecording openRecording(RecordingUnpacker& unpacker, const fs::path& recordingPath,
                              const fs::path& unpackFolder, ScreenSize screen,
                              FrameRecordReader::Options options, bool countFrames) {
  OpenedRecording opened;
  const std::string name = recordingPath.string();
  // Also drops any reader, so a result with an error never carries open records.
  const auto fail = [&opened](PlaybackProblem problem, std::string error) {
    opened.problem = problem;
    opened.error = std::move(error);
    opened.records.reset();
    return std::move(opened);
  };
  if (recordingPath.empty()) return fail(PlaybackProblem::NoFileChosen, "No recording file was chosen.");
  if (!unpackFolder.empty() && !unpackFolder.is_absolute()) {
    // A relative cache would unpack into, and then delete from, wherever we were started.
    return fail(PlaybackProblem::CacheUnusable, "The cache folder " +
                                                    unpackFolder.parent_path().parent_path().string() +
                                                    " is not an absolute path.");
  }
  std::error_code ignored;
  // Leftovers of an earlier run must not stand in for members this file lacks.
  if (!unpackFolder.empty()) fs::remove_all(unpackFolder, ignored);
  UnpackResult unpacked = unpacker.unpack(recordingPath, unpackFolder);
  // Nothing of the recording stays in the cache, whatever the unpacker left.
  if (!unpackFolder.empty()) fs::remove_all(unpackFolder, ignored);
  if (!unpacked.ok) {
    // A failed unpack that names no problem counts as damaged, and an empty error gets a generic
    // text.
    return fail(unpacked.problem == PlaybackProblem::None ? PlaybackProblem::Damaged : unpacked.problem,
                unpacked.error.empty() ? name + " could not be unpacked." : unpacked.error);
  }

  opened.members = std::move(unpacked.members);
  const auto config =
      unpacked.settings ? std::optional(platform::IniDocument::parse(*unpacked.settings)) : std::nullopt;
  // Settings are read before the data member is checked, so even a failed open carries them, and
  // LoadRecording stores their period and overlay either way.
  opened.settings = readPlaybackSettings(
      [&config](std::string_view section, std::string_view key) {
        return config ? config->get(section, key) : std::nullopt;
      },
      screen.width, screen.height);
  if (!unpacked.data) {
    return fail(PlaybackProblem::NotARecording,
                name + " is not a recording file: it holds no member \"" + kRecordingDataMember + "\".");
  }
  opened.records.emplace(std::move(unpacked.data), options);
  // Without counting, totalFrames and index keep their initial values.
  if (!countFrames) return opened;
  if (auto index = opened.records->indexRecords()) {
    opened.totalFrames = index->frames();
    opened.index = std::move(*index);
    return opened;
  }
  // After an indexing failure, the source tells whether the archive data was damaged or only could
  // not be read.
  const platform::ByteSource& source = opened.records->source();
  if (source.damaged()) return fail(PlaybackProblem::Damaged, source.failure());
  return fail(PlaybackProblem::DataUnreadable, "Reading the recording data of " + name + " failed.");
}

std::string playerCaption(int64_t currentFrame, int64_t totalFrames) {
  return "播放窗口 当前帧:" + std::to_string(currentFrame) + " 总帧数:" + std::to_string(totalFrames);
}

Player::Player(PlayerView& view, FrameTimer& timer, FrameSink& sink, RecordingUnpacker& unpacker,
               SeekOptions seekOptions)
    : view_(view), timer_(timer), sink_(sink), unpacker_(unpacker), seekOptions_(seekOptions) {}

bool Player::LoadRecording() {
  // Reset before opening, so the old recording's state is gone even when the new one fails.
  seekable_.reset();  // the indexing of the file before stops
  pendingSeek_.reset();
  pace_.reset();
  const ScreenSize screen = view_.screenSize();
  OpenedRecording opened = openRecording(unpacker_, state_.recordingPath,
                                         unpackFolderFor(view_.cacheFolder(), state_.recordingPath), screen);
  // Taken even on failure, so a failed load leaves no records and the new settings in place.
  state_.currentFrame = 0;
  state_.frameQueue = std::move(opened.records);
  state_.totalFrames = opened.totalFrames;
  state_.framePeriod = opened.settings.framePeriod;
  state_.overlay = std::move(opened.settings.overlay);
  if (!opened.error.empty()) {
    view_.showError({opened.problem, opened.error});
    return false;
  }
  // A later load paints over what the earlier recording left.
  pictureExact_ = !sinkUsed_;
  // Seeking works from the index built while opening.
  seekable_ = SeekableRecording::start(state_.frameQueue->source(), std::move(opened.index), screen.width,
                                       screen.height, seekOptions_);
  return true;
}

void Player::startTimer() {
  const int period = pace_.tickPeriod(state_.framePeriod);
  timer_.setPeriod(period);
  // With no frame period the timer stays off, and TogglePause will then call PlayRecording again.
  timerRunning_ = period > 0;
}

void Player::PlayRecording() {
  // A file that is not a recording plays nothing; the view has said why.
  if (state_.isPlaying == 0 && !LoadRecording()) return;
  startTimer();
  state_.isPlaying = 1;
}

void Player::SuspendPlayback() {
  timer_.setPeriod(0);
  timerRunning_ = false;
}

void Player::StopPlayback() {
  SuspendPlayback();
  state_.currentFrame = 0;
  state_.isPlaying = 0;
  pendingSeek_.reset();
  // After a stop the sink's picture no longer counts as frame currentFrame, so the next seek
  // starts over.
  pictureExact_ = false;
}

void Player::endPlayback() {
  SuspendPlayback();
  // The records stay open: the recording can still be sought after its end.
  if (view_.controlWindowExists()) state_.isPlaying = 0;
}

void Player::handToSink(DecoderJob job) {
  sink_.RunJob(std::move(job));
  sinkUsed_ = true;
}

void Player::drawProgressAndOverlay() {
  if (view_.controlWindowExists()) {
    const double share = state_.totalFrames > 0 ? static_cast<double>(state_.currentFrame) /
                                                      static_cast<double>(state_.totalFrames)
                                                : 0.0;
    // Whole percent, rounded down: frame 50 of 200 gives 25. currentFrame can pass totalFrames by
    // one at the end, and any share is capped at 200.
    view_.drawProgress(static_cast<int>(std::trunc(std::min(share, 2.0) * 100.0)));
  }
  view_.drawOverlay(state_.overlay);
}

void Player::moveTo(int64_t frame) {
  state_.currentFrame = frame;
  // seekAfter leaves the reader so that its next record is frame + 1; every caller has checked
  // seekable_ first.
  if (state_.frameQueue) state_.frameQueue->seekAfter(seekable_->index(), frame);
  view_.setCaption(playerCaption(state_.currentFrame, state_.totalFrames));
  drawProgressAndOverlay();
}

void Player::OnFrameTick() {
  if (pendingSeek_) {
    // A waiting seek uses the whole tick, and no record is played.
    ContinuePendingSeek();
    return;
  }
  // Records are differences: none may be dropped, so a tick that finds the
  // sink busy passes over, and the record waits for the next one.
  if (!sink_.readyForFrame()) return;
  // Only ticks that find the sink ready take records, so fractions build up only while records are
  // being applied.
  const int64_t due = pace_.takeDue(state_.framePeriod);
  // With 100 frames, batching happens from frame 98 at most and stops at frame 100, so the end is
  // reached by a single-record tick that reads End.
  if (due > 1 && seekable_ && state_.currentFrame + 1 < state_.totalFrames) {
    // Faster than 1×: the records of the tick are applied together and the
    // picture is shown once, after the last.
    const int64_t to = std::min(state_.currentFrame + due, state_.totalFrames);
    handToSink(seekable_->advanceJob(state_.currentFrame, to));
    moveTo(to);
    return;
  }
  // Counted before the read, so reaching the end leaves currentFrame one past totalFrames.
  ++state_.currentFrame;
  const auto result = state_.frameQueue ? state_.frameQueue->next(&record_) : FrameRecordReader::Result::End;
  if (result == FrameRecordReader::Result::Record) {
    sink_.TakeFrame(record_);
    sinkUsed_ = true;
    view_.setCaption(playerCaption(state_.currentFrame, state_.totalFrames));
  } else {
    // A read error ends playback just as the end of the records does, after telling the user.
    if (result == FrameRecordReader::Result::Error) {
      view_.showError({PlaybackProblem::DataUnreadable, "Reading the recording data failed."});
    }
    endPlayback();
    if (!view_.controlWindowExists()) {
      view_.destroyPlayerWindow();
      return;
    }
  }
  drawProgressAndOverlay();
}

void Player::Seek(int64_t frame) {
  if (!seekable_ || !state_.frameQueue || state_.totalFrames <= 0) return;
  // Clamped: with 100 frames, 0 goes to frame 1 and 250 to frame 100.
  pendingSeek_ = std::clamp<int64_t>(frame, 1, state_.totalFrames);
  // Stopped or ended, the recording now waits at the new place.
  state_.isPlaying = 1;
  if (!sink_.readyForFrame()) {
    // The busy job is cancelled, and the seek is finished by a later tick, which handles
    // pendingSeek_ first.
    sink_.CancelJob();
    return;
  }
  ContinuePendingSeek();
}

void Player::ContinuePendingSeek() {
  if (!pendingSeek_ || !seekable_ || !sink_.readyForFrame()) return;
  // Taken and cleared together, so each requested seek yields one job.
  const int64_t target = *std::exchange(pendingSeek_, std::nullopt);
  // The job may build on the picture at currentFrame only when that picture is exact and the last
  // job ran to completion; otherwise it gets no starting frame.
  const bool fromHere = pictureExact_ && seekable_->lastJobComplete();
  handToSink(seekable_->seekJob(target, fromHere ? std::optional(state_.currentFrame) : std::nullopt));
  pictureExact_ = true;
  // Fractions carried from before the seek must not speed up the frames after it.
  pace_.reset();
  moveTo(target);
}

void Player::SeekToTime(int64_t milliseconds) {
  if (const auto frame = frameAtTime(milliseconds, state_.framePeriod, state_.totalFrames)) Seek(*frame);
}

void Player::SeekBy(int64_t milliseconds) {
  // Relative to when the shown frame came on screen, not to the wall clock.
  SeekToTime(frameStartMilliseconds(shownFrame(), state_.framePeriod) + milliseconds);
}

void Player::StepFrames(int64_t frames) {
  // The timer stops first, so stepping leaves playback paused at the new frame.
  SuspendPlayback();
  Seek(shownFrame() + frames);
}

void Player::TogglePause() {
  if (timerRunning_)
    SuspendPlayback();
  else
    PlayRecording();
}

void Player::SetSpeed(double speed) {
  pace_.setSpeed(speed);
  // Only a running timer is restarted, so a paused player stays paused at the new speed.
  if (timerRunning_) startTimer();
}

// 0 until a recording has loaded.
int64_t Player::indexedFrames() const { return seekable_ ? seekable_->indexer().indexedFrames() : 0; }

}  // namespace ostrel::playback
