#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files/ByteSource.h"
#include "playback/CheckpointStore.h"
#include "playback/FrameIndex.h"

namespace ostrel::playback {

// Decodes a whole recording once, from its first record, on a thread of its
// own and at a lower priority than the thread that plays it, and keeps a
// checkpoint of the picture wherever the store says one is due. Notes the
// records that did not decode cleanly. Stops when dropped.
class BackgroundIndexer {
 public:
  BackgroundIndexer(std::unique_ptr<platform::ByteSource> data, std::shared_ptr<const FrameIndex> index,
                    std::shared_ptr<CheckpointStore> checkpoints, int frameWidth, int frameHeight);

  // The records decoded so far; a checkpoint may follow any of them.
  int64_t indexedFrames() const { return indexed_.load(); }
  // True once every record is decoded, or indexing had to give up.
  bool finished() const { return finished_.load(); }
  // Records with pieces that were skipped (no markers, no picture, over the
  // decode budget) or that were too long to read, in frame order.
  std::vector<int64_t> damagedFrames() const;

 private:
  void run(std::stop_token stop);
  void noteDamaged(int64_t frame);

  std::unique_ptr<platform::ByteSource> data_;
  std::shared_ptr<const FrameIndex> index_;
  std::shared_ptr<CheckpointStore> checkpoints_;
  int frameWidth_;
  int frameHeight_;
  std::atomic<int64_t> indexed_{0};
  std::atomic<bool> finished_{false};
  mutable std::mutex mutex_;
  std::vector<int64_t> damaged_;

  std::jthread thread_;  // last: stops and joins before the rest goes
};

}  // namespace ostrel::playback
