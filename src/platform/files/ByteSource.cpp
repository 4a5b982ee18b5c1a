#include "platform/files/ByteSource.h"

#include <unistd.h>

#include <cerrno>

#include "platform/files/FileIo.h"

namespace ostrel::platform {

std::optional<std::size_t> FileByteSource::read(std::span<uint8_t> into) {
  ssize_t got;
  do {
    got = ::pread(file_.get(), into.data(), into.size(), static_cast<off_t>(offset_));
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    failure_ = "reading failed: " + errnoText();
    return std::nullopt;
  }
  offset_ += static_cast<uint64_t>(got);
  return static_cast<std::size_t>(got);
}

}  // namespace ostrel::platform
