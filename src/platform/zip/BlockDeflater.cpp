/*
 * Compresses one block per call into the caller's ScratchBytes with isa-l at level 1. Each call
 * resets the stream, points it at the input and runs isal_deflate in a loop, doubling the output
 * whenever it fills, until the block is closed. Blocks that are not last end on a sync flush; the
 * last ends the stream.
 */
#include "platform/zip/BlockDeflater.h"

namespace ostrel::platform {

namespace {

// Deflate's worst case on data that does not compress: stored blocks of at
// most 64 KiB, five bytes of header each, plus the flush's empty block.
std::size_t worstCase(std::size_t input) { return input + (input / 65535 + 1) * 5 + 64; }

}  // namespace

BlockDeflater::BlockDeflater() : levelBuffer_(ISAL_DEF_LVL1_DEFAULT) { isal_deflate_init(&stream_); }

bool BlockDeflater::compress(std::span<const uint8_t> input, bool last, ScratchBytes& out) {
  isal_deflate_reset(&stream_);
  stream_.level = 1;
  stream_.level_buf = levelBuffer_.data();
  stream_.level_buf_size = static_cast<uint32_t>(levelBuffer_.size());
  stream_.gzip_flag = IGZIP_DEFLATE;
  stream_.flush = last ? NO_FLUSH : SYNC_FLUSH;
  stream_.end_of_stream = last ? 1 : 0;
  stream_.next_in = const_cast<uint8_t*>(input.data());
  stream_.avail_in = static_cast<uint32_t>(input.size());
  out.setSize(0);
  out.reserve(worstCase(input.size()));
  std::size_t produced = 0;
  for (;;) {
    // Set again on each turn because the reserve below may move the buffer; the bytes already
    // produced are copied to the new one.
    stream_.next_out = out.data() + produced;
    stream_.avail_out = static_cast<uint32_t>(out.capacity() - produced);
    if (isal_deflate(&stream_) != COMP_OK) return false;
    // Total written so far, since avail_out started at capacity minus produced: with capacity 100
    // and produced 40, an avail_out left at 10 gives 90.
    produced = out.capacity() - stream_.avail_out;
    const bool done = last ? stream_.internal_state.state == ZSTATE_END
                           : stream_.avail_in == 0 && stream_.internal_state.state == ZSTATE_NEW_HDR;
    if (done) break;
    if (stream_.avail_out == 0) {
      out.setSize(produced);
      out.reserve(out.capacity() * 2, true);
    }
  }
  out.setSize(produced);
  return true;
}

}  // namespace ostrel::platform
