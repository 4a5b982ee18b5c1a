#include "recording/RecordingClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/files/XdgFolders.h"

namespace ostrel::recording {

namespace {

namespace fs = std::filesystem;

// The same folder reached through other paths gives the same claim.
std::string claimKey(const fs::path& saveFolder, std::string_view fileName) {
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(fs::absolute(saveFolder, ec), ec);
  return (ec ? saveFolder : folder).string() + '\0' + std::string(fileName);
}

// 64-bit FNV-1a: claim names stay short whatever the path, and a collision
// only makes a free name look taken.
std::string claimFileName(std::string_view key) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

fs::path claimPath(const fs::path& saveFolder, std::string_view fileName) {
  const fs::path folder = RecordingClaimFolder();
  return folder.empty() ? folder : folder / claimFileName(claimKey(saveFolder, fileName));
}

bool sameFile(int fd, const fs::path& path) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

fs::path RecordingClaimFolder() {
  fs::path base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    base = fs::path(runtime) / "ostrel";
  } else {
    base = platform::xdgProgramFolder("XDG_STATE_HOME", ".local/state");
  }
  return base.empty() ? base : base / "claims";
}

std::optional<RecordingClaim> RecordingClaim::take(const fs::path& saveFolder, std::string_view fileName) {
  RecordingClaim claim;
  const fs::path path = claimPath(saveFolder, fileName);
  std::error_code ec;
  if (path.empty() || (fs::create_directories(path.parent_path(), ec), ec)) return claim;
  // A claim file whose holder let go between our open and our lock may have
  // been deleted by it: lock again until the locked file is the named one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd) return claim;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return std::nullopt;
      return claim;
    }
    if (sameFile(fd.get(), path)) {
      claim.lock_ = std::move(fd);
      claim.path_ = path;
      return claim;
    }
  }
  return claim;
}

RecordingClaim& RecordingClaim::operator=(RecordingClaim&& other) noexcept {
  if (this != &other) {
    release();
    lock_ = std::move(other.lock_);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void RecordingClaim::release() {
  if (!lock_) return;
  // Unlinked while still locked, so nobody takes the dying file for a live claim.
  ::unlink(path_.c_str());
  lock_.reset();
  path_.clear();
}

bool IsRecordingNameClaimed(const fs::path& saveFolder, std::string_view fileName) {
  const fs::path path = claimPath(saveFolder, fileName);
  if (path.empty()) return false;
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return false;
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return false;
  return errno == EWOULDBLOCK;
}

}  // namespace ostrel::recording
