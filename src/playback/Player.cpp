#include "playback/Player.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>

#include "platform/ini/IniDocument.h"
#include "playback/FileTitle.h"

namespace ostrel::playback {

namespace fs = std::filesystem;

OpenedRecording openRecording(RecordingUnpacker& unpacker, const fs::path& recordingPath,
                              const fs::path& unpackFolder, ScreenSize screen,
                              FrameRecordReader::Options options, bool countFrames) {
  OpenedRecording opened;
  const std::string name = recordingPath.string();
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
    return fail(unpacked.problem == PlaybackProblem::None ? PlaybackProblem::Damaged : unpacked.problem,
                unpacked.error.empty() ? name + " could not be unpacked." : unpacked.error);
  }

  opened.members = std::move(unpacked.members);
  const auto config =
      unpacked.settings ? std::optional(platform::IniDocument::parse(*unpacked.settings)) : std::nullopt;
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
  if (!countFrames) return opened;
  if (const auto count = opened.records->countRecords()) {
    opened.totalFrames = *count;
    return opened;
  }
  const platform::ByteSource& source = opened.records->source();
  if (source.damaged()) return fail(PlaybackProblem::Damaged, source.failure());
  return fail(PlaybackProblem::DataUnreadable, "Reading the recording data of " + name + " failed.");
}

std::string playerCaption(int64_t currentFrame, int64_t totalFrames) {
  return "播放窗口 当前帧:" + std::to_string(currentFrame) + " 总帧数:" + std::to_string(totalFrames);
}

Player::Player(PlayerView& view, FrameTimer& timer, FrameSink& sink, RecordingUnpacker& unpacker)
    : view_(view), timer_(timer), sink_(sink), unpacker_(unpacker) {}

bool Player::LoadRecording() {
  const ScreenSize screen = view_.screenSize();
  OpenedRecording opened = openRecording(unpacker_, state_.recordingPath,
                                         unpackFolderFor(view_.cacheFolder(), state_.recordingPath), screen);
  state_.currentFrame = 0;
  state_.frameQueue = std::move(opened.records);
  state_.totalFrames = opened.totalFrames;
  state_.framePeriod = opened.settings.framePeriod;
  state_.overlay = std::move(opened.settings.overlay);
  if (!opened.error.empty()) {
    view_.showError({opened.problem, opened.error});
    return false;
  }
  return true;
}

void Player::PlayRecording() {
  // A file that is not a recording plays nothing; the view has said why.
  if (state_.isPlaying == 0 && !LoadRecording()) return;
  timer_.setPeriod(state_.framePeriod);
  state_.isPlaying = 1;
}

void Player::SuspendPlayback() { timer_.setPeriod(0); }

void Player::StopPlayback() {
  timer_.setPeriod(0);
  state_.currentFrame = 0;
  state_.isPlaying = 0;
}

void Player::endPlayback() {
  timer_.setPeriod(0);
  state_.frameQueue.reset();  // frees the deleted data file's space
  if (view_.controlWindowExists()) state_.isPlaying = 0;
}

void Player::OnFrameTick() {
  // Records are differences: none may be dropped, so a tick that finds the
  // sink busy passes over, and the record waits for the next one.
  if (!sink_.readyForFrame()) return;
  ++state_.currentFrame;
  const auto result = state_.frameQueue ? state_.frameQueue->next(&record_) : FrameRecordReader::Result::End;
  if (result == FrameRecordReader::Result::Record) {
    sink_.TakeFrame(record_);
    view_.setCaption(playerCaption(state_.currentFrame, state_.totalFrames));
  } else {
    if (result == FrameRecordReader::Result::Error) {
      view_.showError({PlaybackProblem::DataUnreadable, "Reading the recording data failed."});
    }
    endPlayback();
    if (!view_.controlWindowExists()) {
      view_.destroyPlayerWindow();
      return;
    }
  }
  if (view_.controlWindowExists()) {
    const double share = state_.totalFrames > 0 ? static_cast<double>(state_.currentFrame) /
                                                      static_cast<double>(state_.totalFrames)
                                                : 0.0;
    view_.drawProgress(static_cast<int>(std::trunc(std::min(share, 2.0) * 100.0)));
  }
  view_.drawOverlay(state_.overlay);
}

}  // namespace ostrel::playback
