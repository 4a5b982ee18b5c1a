#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/zip/ZipWriter.h"

// Packs one member's bytes for the archive on every core: two threads read,
// checksum and deflate alternate 4-MiB blocks (BlockDeflater.h says why the
// blocks joined make one deflate stream) while the calling thread writes the
// finished blocks in order, so reading, compressing and writing overlap.
namespace ostrel::platform {

struct CompressedMember {
  enum class Failure { None, Read, Write };
  Failure failure = Failure::None;
  uint32_t crc = 0;  // of the bytes read
  uint64_t packed = 0;
};

// Reads `size` bytes through `read`, deflates them (or stores them when not
// `deflate`) and hands the result to `write` front to back; `progress` gets
// the bytes read so far after each block written.
CompressedMember compressMember(const ZipMemberReader& read, uint64_t size, bool deflate,
                                const std::function<bool(std::span<const uint8_t>)>& write,
                                const std::function<void(uint64_t)>& progress);

}  // namespace ostrel::platform
