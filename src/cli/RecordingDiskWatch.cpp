/*
 * Connects the command-line recorder to the shared folder checks. shortage asks the guard about
 * both folders, using the stream's current size and resident bytes. unusableFolder checks the same
 * folders with nothing counted. afterTick leaves it to the interval to decide when a tick should
 * lead to a new shortage check. The guard's probe is chosen once, when the watch is built.
 */
#include "cli/RecordingDiskWatch.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/files/FileIo.h"
#include "recording/FolderCheck.h"

namespace ostrel::cli {

namespace {

namespace fs = std::filesystem;

// Only trailing whitespace is trimmed, and the rest must be digits from start to end: "1048576\n"
// gives 1048576, while " 5", "12 MB" or empty text give nothing.
std::optional<uint64_t> freeBytesFromFile(const fs::path& file) {
  std::string text;
  if (!platform::readWholeFile(file, text, 64)) return std::nullopt;
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  const std::string_view digits(text.data(), end == std::string::npos ? 0 : end + 1);
  uint64_t bytes = 0;
  const auto [stop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
  if (ec != std::errc() || stop != digits.data() + digits.size()) return std::nullopt;
  return bytes;
}

}  // namespace

recording::FreeSpaceProbe commandLineFreeSpaceProbe() {
  const char* file = std::getenv("OSTREL_FREE_SPACE_FILE");
  if (!file || !*file) return recording::PlatformFreeSpaceProbe();
  // The lambda ignores the folder it is asked about and reads the file again on every call.
  return [path = fs::path(file)](const fs::path&) { return freeBytesFromFile(path); };
}

RecordingDiskWatch::RecordingDiskWatch(fs::path cacheFolder, fs::path saveFolder,
                                       const codec::RecordingStream& stream)
    : cacheFolder_(std::move(cacheFolder)),
      saveFolder_(std::move(saveFolder)),
      stream_(stream),
      guard_(commandLineFreeSpaceProbe()) {}

std::optional<std::string> RecordingDiskWatch::shortage() const {
  return guard_.shortage(
      recording::RecordingFolders(cacheFolder_, saveFolder_, stream_.size(), stream_.residentBytes()));
}

std::optional<std::string> RecordingDiskWatch::unusableFolder() const {
  return recording::UnusableFolder(recording::RecordingFolders(cacheFolder_, saveFolder_, 0, 0));
}

std::optional<std::string> RecordingDiskWatch::afterTick(int64_t periodMs) {
  if (!interval_.elapse(periodMs)) return std::nullopt;
  return shortage();
}

}  // namespace ostrel::cli
