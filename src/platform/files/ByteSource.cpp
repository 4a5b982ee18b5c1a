#include "platform/files/ByteSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/files/FileIo.h"

namespace ostrel::platform {

bool ByteSource::seek(uint64_t offset) {
  rewind();
  std::vector<uint8_t> skipped(std::min<uint64_t>(offset, uint64_t{1} << 20));
  while (offset > 0) {
    const auto got = read(std::span(skipped).first(std::min<uint64_t>(offset, skipped.size())));
    if (!got) return false;
    if (*got == 0) return true;
    offset -= *got;
  }
  return true;
}

std::unique_ptr<ByteSource> FileByteSource::another() const {
  UniqueFd copy(::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy) return nullptr;
  return std::make_unique<FileByteSource>(std::move(copy));
}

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
