#include "export/PartialFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace ostrel::video {

namespace fs = std::filesystem;

std::optional<PartialFile> PartialFile::create(const fs::path& target, std::string& error) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code status;
  if (!fs::is_directory(folder, status)) {
    error = fs::exists(folder, status) ? folder.string() + " is not a folder"
                                       : "the folder " + folder.string() + " does not exist";
    return std::nullopt;
  }
  if (fs::is_directory(target, status)) {
    error = target.string() + " is a folder";
    return std::nullopt;
  }
  // A dot name, so a file manager does not show the half-written file as a video.
  std::string pattern = (folder / ("." + target.filename().string() + ".part-XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = "cannot write in the folder " + folder.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // mkstemp makes the file private (0600); a finished video is shared like any other document.
  ::fchmod(fd, 0644);
  ::close(fd);
  return PartialFile(pattern, target);
}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : temporary_(std::move(other.temporary_)), target_(std::move(other.target_)) {
  other.temporary_.clear();
}

PartialFile::~PartialFile() {
  std::error_code ignored;
  if (!temporary_.empty()) fs::remove(temporary_, ignored);
}

bool PartialFile::commit(std::string& error) {
  std::error_code status;
  fs::rename(temporary_, target_, status);
  if (status) {
    error = "cannot rename the finished file to " + target_.string() + ": " + status.message();
    return false;
  }
  temporary_.clear();
  return true;
}

}  // namespace ostrel::video
