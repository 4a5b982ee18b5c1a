#include "export/PartialFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "recording/RecordingNames.h"

namespace ostrel::video {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporarySuffix = ".part-XXXXXX";

// The share of the umask a new document gets: mkstemp makes files private,
// while a finished video is a document like any other.
mode_t documentMode() {
  FILE* status = std::fopen("/proc/self/status", "re");
  unsigned mask = 022;
  if (status) {
    char line[128];
    while (std::fgets(line, sizeof line, status)) {
      if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    }
    std::fclose(status);
  }
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

std::optional<PartialFile> PartialFile::create(const fs::path& target, bool replace, std::string& error) {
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
  // A dot name, so a file manager does not show the half-written file as a
  // video; a long target name is shortened in it so it still fits the folder.
  const std::string stem =
      recording::ShortenedToFit(folder, target.filename().string(), 1 + kTemporarySuffix.size());
  std::string pattern = (folder / ("." + stem + std::string(kTemporarySuffix))).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = "cannot write in the folder " + folder.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  ::fchmod(fd, documentMode());
  ::close(fd);
  return PartialFile(pattern, target, replace);
}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : temporary_(std::move(other.temporary_)), target_(std::move(other.target_)), replace_(other.replace_) {
  other.temporary_.clear();
}

PartialFile::~PartialFile() {
  std::error_code ignored;
  if (!temporary_.empty()) fs::remove(temporary_, ignored);
}

bool PartialFile::commit(std::string& error) {
  // On the disk before it takes the name, so a crash never leaves a name on an empty file.
  if (const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    ::fdatasync(fd);
    ::close(fd);
  }
  // Unless asked to replace, a file that appeared under the name meanwhile is kept.
  const unsigned flags = replace_ ? 0 : RENAME_NOREPLACE;
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), flags) != 0) {
    error = errno == EEXIST
                ? target_.string() + " appeared while exporting and was left as it is"
                : "cannot rename the finished file to " + target_.string() + ": " + std::strerror(errno);
    return false;
  }
  temporary_.clear();
  return true;
}

}  // namespace ostrel::video
