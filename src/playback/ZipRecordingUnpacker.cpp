#include "playback/ZipRecordingUnpacker.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "platform/files/UniqueFd.h"
#include "playback/Player.h"

namespace ostrel::playback {

platform::UnzipLimits recordingUnzipLimits() {
  platform::UnzipLimits limits;
  limits.memberLimits = {
      {kRecordingDataMember, limits.maxTotalBytes},
      {kSettingsMember, uint64_t{1} << 20},
      // The RIFF size field counts the bytes after the first eight.
      {kSoundMember, uint64_t{0xFFFFFFFF} + 8},
  };
  // Nothing reads other members; a stray small file is no reason to refuse.
  limits.maxOtherMemberBytes = uint64_t{64} << 20;
  return limits;
}

namespace {

// What keeps a path from being read as a recording file at all, before
// anything is unpacked: nothing there, a folder, or no right to read it.
PlaybackError checkReadable(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  const std::string name = path.string();
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) {
    return {PlaybackProblem::FileMissing, name + " does not exist."};
  }
  if (error) return {PlaybackProblem::FileUnreadable, name + " cannot be read: " + error.message() + "."};
  if (!fs::is_regular_file(status)) {
    return {PlaybackProblem::NotARecording, name + " is not a recording file but a folder or special file."};
  }
  if (!platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))) {
    return {PlaybackProblem::FileUnreadable,
            name + " cannot be read: " + std::generic_category().message(errno) + "."};
  }
  return {};
}

}  // namespace

UnpackResult ZipRecordingUnpacker::unpack(const std::filesystem::path& archive,
                                          const std::filesystem::path& folder) {
  if (PlaybackError unreadable = checkReadable(archive); unreadable.problem != PlaybackProblem::None) {
    return {false, std::move(unreadable.detail), unreadable.problem};
  }
  platform::UnzipResult result = platform::unpackZipArchive(archive, folder, limits_);
  PlaybackProblem problem = PlaybackProblem::None;
  switch (result.failure) {
    case platform::UnzipFailure::None:
      break;
    case platform::UnzipFailure::NotAnArchive:
      problem = PlaybackProblem::NotARecording;
      break;
    case platform::UnzipFailure::Damaged:
      problem = PlaybackProblem::Damaged;
      break;
    case platform::UnzipFailure::TargetUnwritable:
      problem = PlaybackProblem::CacheUnusable;
      break;
  }
  return {result.ok, std::move(result.error), problem};
}

}  // namespace ostrel::playback
