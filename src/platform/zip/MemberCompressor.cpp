/*
 * Runs a bounded producer-consumer pipeline over one member, cut into 4-MiB blocks. Two worker
 * threads each take every other block: they read it through the caller's reader, compute its CRC
 * and, if asked, deflate it into one of four slots. run() on the calling thread waits for the
 * slots in block order, writes them, combines their CRCs and frees them. A slot's ready flag,
 * changed under mutex_ and signalled on changed_, is the only handoff between the threads.
 */
#include "platform/zip/MemberCompressor.h"

#include <isa-l.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/zip/BlockDeflater.h"

namespace ostrel::platform {

namespace {

constexpr std::size_t kBlockSize = std::size_t{4} << 20;
constexpr std::size_t kWorkers = 2;
// Two blocks per worker: one being written out while the next is made.
constexpr std::size_t kSlots = 2 * kWorkers;

// Ownership follows `ready`: while it is false only the worker for this slot's blocks touches its
// buffers and fields, and while it is true only the writer does.
struct Slot {
  ScratchBytes input;
  ScratchBytes output;
  std::size_t size = 0;
  uint32_t crc = 0;
  uint64_t index = 0;
  bool ready = false;  // holds block `index`, made
  bool failed = false;
};

class Pipeline {
 public:
  Pipeline(const ZipMemberReader& read, uint64_t size, bool deflate)
      : read_(read),
        size_(size),
        deflate_(deflate),
        blocks_(std::max<uint64_t>(1, (size + kBlockSize - 1) / kBlockSize)) {}

  CompressedMember run(const std::function<bool(std::span<const uint8_t>)>& write,
                       const std::function<void(uint64_t)>& progress) {
    CompressedMember result;
    {
      std::array<std::jthread, kWorkers> workers;
      for (std::size_t w = 0; w < kWorkers; ++w) workers[w] = std::jthread([this, w] { work(w); });
      uint64_t done = 0;
      for (uint64_t index = 0; index < blocks_; ++index) {
        // Block i lives in slot i % 4 and is filled by worker i % 2, so block 5 reuses slot 1 once
        // block 1 has been written.
        Slot& slot = slots_[index % kSlots];
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slot.ready && slot.index == index; });
        lock.unlock();
        if (slot.failed) {
          result.failure = CompressedMember::Failure::Read;
          break;
        }
        const std::span<const uint8_t> data = deflate_ ? slot.output.bytes() : slot.input.bytes();
        if (!write(data)) {
          result.failure = CompressedMember::Failure::Write;
          break;
        }
        // crc32_combine joins the running CRC with this block's CRC, given this block's length, so
        // the result equals one CRC over all the bytes read.
        result.crc =
            index == 0
                ? slot.crc
                : static_cast<uint32_t>(crc32_combine(result.crc, slot.crc, static_cast<z_off_t>(slot.size)));
        result.packed += data.size();
        done += slot.size;
        if (progress) progress(done);
        lock.lock();
        slot.ready = false;
        lock.unlock();
        changed_.notify_all();
      }
      {
        // On an early break, workers waiting for a slot the writer will never free see this and
        // return, so the join cannot hang.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      changed_.notify_all();
    }  // the workers are joined here
    return result;
  }

 private:
  void work(std::size_t worker) {
    BlockDeflater deflater;
    for (uint64_t index = worker; index < blocks_; index += kWorkers) {
      Slot& slot = slots_[index % kSlots];
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !slot.ready; });
        if (stopping_) return;
      }
      const uint64_t offset = index * kBlockSize;
      // The last block takes what remains. A zero-size member gets one empty block: its read is
      // skipped, but it still goes through compress with last set.
      slot.size = static_cast<std::size_t>(std::min<uint64_t>(size_ - offset, kBlockSize));
      // Only as much as the block needs: a short member does not pay for 4 MiB.
      slot.input.reserve(slot.size);
      slot.input.setSize(slot.size);
      const std::span<uint8_t> into = slot.input.writable().first(slot.size);
      slot.failed = slot.size > 0 && !read_(offset, into);
      if (!slot.failed) {
        slot.crc = crc32_gzip_refl(0, into.data(), static_cast<uint64_t>(into.size()));
        // Only the final block is compressed with `last`, so only it closes the deflate stream.
        if (deflate_) slot.failed = !deflater.compress(into, index + 1 == blocks_, slot.output);
      }
      {
        const std::lock_guard lock(mutex_);
        slot.index = index;
        slot.ready = true;
      }
      changed_.notify_all();
    }
  }

  const ZipMemberReader& read_;
  const uint64_t size_;
  const bool deflate_;
  const uint64_t blocks_;  // at least one: an empty member still ends its deflate stream
  std::array<Slot, kSlots> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
};

}  // namespace

CompressedMember compressMember(const ZipMemberReader& read, uint64_t size, bool deflate,
                                const std::function<bool(std::span<const uint8_t>)>& write,
                                const std::function<void(uint64_t)>& progress) {
  Pipeline pipeline(read, size, deflate);
  return pipeline.run(write, progress);
}

}  // namespace ostrel::platform
