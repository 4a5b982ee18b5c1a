/*
 * Opens a path read-only; with O_NOFOLLOW the open fails when its last component is a symbolic
 * link.
 */
#include "playback/ReadOnlyFile.h"

#include <fcntl.h>

#include "platform/files/FileIo.h"

namespace ostrel::playback {

platform::UniqueFd openRegularFileForReading(const std::filesystem::path& path) {
  return platform::openRegularFile(path, O_RDONLY | O_NOFOLLOW);
}

}  // namespace ostrel::playback
