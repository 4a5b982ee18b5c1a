#include "playback/ZipRecordingUnpacker.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/files/FileIo.h"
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
  limits.takeOtherMembers = false;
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
  // Without blocking: what was a plain file a moment ago may be a FIFO now.
  if (!platform::openRegularFile(path, O_RDONLY)) {
    return {PlaybackProblem::FileUnreadable,
            name + " cannot be read: " + std::generic_category().message(errno) + "."};
  }
  return {};
}

PlaybackProblem problemOf(platform::UnzipFailure failure) {
  switch (failure) {
    case platform::UnzipFailure::None:
      return PlaybackProblem::None;
    case platform::UnzipFailure::NotAnArchive:
      return PlaybackProblem::NotARecording;
    case platform::UnzipFailure::Damaged:
      break;
    case platform::UnzipFailure::TargetUnwritable:
      return PlaybackProblem::CacheUnusable;
  }
  return PlaybackProblem::Damaged;
}

// A file without a name for `bytes` bytes in `folder`, which is made for it
// and removed again at once: the file lives on, nameless, until its last
// descriptor closes, and nothing is left to clean up whenever the program ends.
platform::UniqueFd unnamedFileIn(const std::filesystem::path& folder, uint64_t bytes, std::string& error) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  platform::UniqueFd file = platform::createUnnamedFile(folder);
  const std::string why = platform::errnoText();
  ::rmdir(folder.c_str());
  if (!file) {
    error = "cannot unpack into " + folder.string() + ": " + why;
    return file;
  }
  struct statvfs space {};
  if (::fstatvfs(file.get(), &space) == 0 && static_cast<uint64_t>(space.f_bavail) * space.f_frsize < bytes) {
    error = "not enough free space in " + folder.parent_path().string() + " to unpack " +
            std::to_string(bytes) + " bytes";
    file.reset();
  }
  return file;
}

}  // namespace

UnpackResult ZipRecordingUnpacker::unpack(const std::filesystem::path& archive,
                                          const std::filesystem::path& folder) {
  if (PlaybackError unreadable = checkReadable(archive); unreadable.problem != PlaybackProblem::None) {
    return UnpackResult::failed(std::move(unreadable.detail), unreadable.problem);
  }
  UnpackResult result;
  platform::UnzipFailure failure = platform::UnzipFailure::None;
  const auto reader = platform::ZipArchiveReader::open(archive, limits_, result.error, &failure);
  if (!reader) {
    result.problem = problemOf(failure);
    return result;
  }
  for (const platform::ZipMember& member : reader->members()) {
    if (!member.folder) result.members.push_back({member.name, member.size});
  }
  std::sort(result.members.begin(), result.members.end(),
            [](const MemberFile& a, const MemberFile& b) { return a.name < b.name; });

  if (const platform::ZipMember* settings = reader->find(kSettingsMember)) {
    std::string text;
    failure = reader->read(
        *settings,
        [&text](std::span<const uint8_t> bytes) {
          text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
          return true;
        },
        result.error);
    if (failure != platform::UnzipFailure::None) {
      result.problem = problemOf(failure);
      return result;
    }
    result.settings = std::move(text);
  }
  const platform::ZipMember* data = reader->find(kRecordingDataMember);
  if (data && folder.empty()) {
    result.data = reader->stream(*data);
  } else if (data) {
    platform::UniqueFd file = unnamedFileIn(folder, data->size, result.error);
    if (!file) {
      result.problem = PlaybackProblem::CacheUnusable;
      return result;
    }
    failure = reader->read(
        *data, [&file](std::span<const uint8_t> bytes) { return platform::writeAll(file.get(), bytes); },
        result.error);
    if (failure != platform::UnzipFailure::None) {
      result.problem = problemOf(failure);
      return result;
    }
    result.data = std::make_unique<platform::FileByteSource>(std::move(file));
  }
  result.ok = true;
  return result;
}

}  // namespace ostrel::playback
