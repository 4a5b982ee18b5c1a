/*
 * Yields a member's bytes from the shared archive descriptor by offset. Stored members are copied
 * straight from their data. Deflated ones pass through a raw zlib inflate, started on first use
 * and fed in 256-KiB reads bounded by the compressed size. read() keeps a running CRC and byte
 * count and turns any fault into a failure with a message that sticks; rewind() resets the
 * counters and the inflate state so the next pass starts from the first byte.
 */
#include "platform/zip/ZipMemberStream.h"

#include <isa-l.h>

#include <algorithm>
#include <climits>

#include "platform/files/FileIo.h"

namespace ostrel::platform {

namespace {
constexpr std::size_t kInputBlock = std::size_t{256} << 10;
}

ZipMemberStream::ZipMemberStream(std::shared_ptr<const UniqueFd> archive, const ZipDirectoryEntry& entry,
                                 std::string what)
    : archive_(std::move(archive)), entry_(entry), what_(std::move(what)) {}

ZipMemberStream::~ZipMemberStream() {
  if (inflating_) inflateEnd(&z_);
}

// Clearing avail_in drops compressed bytes left from the last pass; with consumed_ back at zero,
// the next refill reads from the start of the data.
void ZipMemberStream::rewind() {
  if (inflating_) inflateReset(&z_);
  z_.avail_in = 0;
  streamEnded_ = finished_ = failed_ = false;
  consumed_ = produced_ = 0;
  crc_ = 0;
}

// The message is what_ followed by why, e.g. "the member Config of a.ORec" + " is damaged (CRC
// does not match)".
std::optional<std::size_t> ZipMemberStream::fail(std::string why, bool damaged) {
  failure_ = what_ + why;
  damaged_ = damaged;
  failed_ = true;
  return std::nullopt;
}

bool ZipMemberStream::failed(std::string why, bool damaged) {
  fail(std::move(why), damaged);
  return false;
}

bool ZipMemberStream::inflateInto(std::span<uint8_t> into, std::size_t& filled) {
  if (!inflating_) {
    if (inflateInit2(&z_, -MAX_WBITS) != Z_OK)
      return failed(" cannot be read (no memory to inflate it)", false);
    inflating_ = true;
  }
  if (input_.empty()) input_.resize(kInputBlock);
  while (filled < into.size() && !streamEnded_) {
    // Refills only once zlib has taken every buffered byte, and never past compressedSize: 600 KiB
    // of data is read as 256, 256 and 88 KiB.
    if (z_.avail_in == 0 && consumed_ < entry_.compressedSize) {
      const auto n =
          static_cast<std::size_t>(std::min<uint64_t>(input_.size(), entry_.compressedSize - consumed_));
      if (!preadAll(archive_->get(), std::span(input_).first(n), entry_.dataOffset + consumed_))
        return failed(" cannot be read: " + errnoText(), false);
      consumed_ += n;
      z_.next_in = input_.data();
      z_.avail_in = static_cast<uInt>(n);
    }
    z_.next_out = into.data() + filled;
    // avail_out is a uInt, so a larger span is filled over several turns of the loop.
    z_.avail_out = static_cast<uInt>(std::min<std::size_t>(into.size() - filled, UINT_MAX));
    const int status = ::inflate(&z_, Z_NO_FLUSH);
    filled = static_cast<std::size_t>(z_.next_out - into.data());
    if (status == Z_STREAM_END) {
      streamEnded_ = true;
    } else if (status == Z_BUF_ERROR) {
      // No progress with room to write: the compressed bytes ran out.
      return failed(" is damaged (its data is cut short)", true);
    } else if (status != Z_OK) {
      return failed(" is damaged (" + std::string(z_.msg ? z_.msg : "its data does not inflate") + ")", true);
    }
  }
  return true;
}

std::optional<std::size_t> ZipMemberStream::read(std::span<uint8_t> into) {
  if (failed_) return std::nullopt;
  if (finished_) return 0;
  std::size_t filled = 0;
  if (entry_.method == 0) {
    filled = static_cast<std::size_t>(std::min<uint64_t>(into.size(), entry_.size - produced_));
    if (filled > 0 && !preadAll(archive_->get(), into.first(filled), entry_.dataOffset + produced_))
      return fail(" cannot be read: " + errnoText(), false);
    streamEnded_ = produced_ + filled == entry_.size;
  } else if (!inflateInto(into, filled)) {
    return std::nullopt;
  }
  // isa-l's CRC, as the writer's: zlib's took a sixth of a whole pass.
  crc_ = crc32_gzip_refl(crc_, into.data(), filled);
  produced_ += filled;
  // Inflated output can run past the stated size; those bytes are already in `into`, but no count
  // is returned for them.
  if (produced_ > entry_.size) return fail(" is damaged (larger than its header says)", true);
  if (streamEnded_) {
    if (produced_ != entry_.size) {
      return fail(" is damaged (" + std::to_string(produced_) + " bytes instead of " +
                      std::to_string(entry_.size) + ")",
                  true);
    }
    // finished_ makes every later read return 0 until rewind.
    if (crc_ != entry_.crc) return fail(" is damaged (CRC does not match)", true);
    finished_ = true;
  }
  return filled;
}

}  // namespace ostrel::platform
