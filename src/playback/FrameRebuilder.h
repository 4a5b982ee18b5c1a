#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "platform/files/ByteSource.h"
#include "playback/CheckpointStore.h"
#include "playback/FrameDecoder.h"
#include "playback/FrameIndex.h"
#include "playback/FrameRecordReader.h"
#include "playback/HiddenRegions.h"
#include "playback/PictureDeflater.h"

namespace ostrel::playback {

// Makes the picture after any record of a recording on a frame decoder:
// puts back the nearest checkpoint before it and applies the records from
// there, reading them through a reader of its own, and leaving out the
// regions that later ones of the same run paint over (HiddenRegions.h).
// Used by one thread at a time (the decoding one); the checkpoints may grow
// meanwhile.
class FrameRebuilder {
 public:
  FrameRebuilder(std::unique_ptr<platform::ByteSource> data, std::shared_ptr<const FrameIndex> index,
                 std::shared_ptr<const CheckpointStore> checkpoints);

  // The picture after record `target` (0: the black picture before the
  // first), from whichever lies nearer below it: the nearest checkpoint, or
  // the decoder's picture as it stands when `current` says it is exactly the
  // picture after that record.
  AppliedFrame rebuild(FrameDecoder& decoder, int64_t target, std::optional<int64_t> current,
                       std::stop_token stop = {});
  // Applies the records after `from` up to `to` to the picture as it stands.
  AppliedFrame advance(FrameDecoder& decoder, int64_t from, int64_t to, std::stop_token stop = {});

  // Whether the last call got to its target: it was not stopped, and every
  // record could be read. Otherwise the picture lies somewhere in between.
  bool lastComplete() const { return lastComplete_.load(); }

 private:
  // Puts back `checkpoint` (the black picture when there is none, or when it
  // does not fit) and replays from it to `target`.
  AppliedFrame fromCheckpoint(FrameDecoder& decoder, const std::optional<Checkpoint>& checkpoint,
                              int64_t target, std::stop_token stop);
  int64_t restore(FrameDecoder& decoder, const std::optional<Checkpoint>& checkpoint);
  // Applies the records after `from` up to `to` to the picture as it
  // stands, leaving out hidden regions when `leaveOutHidden`. Nothing when
  // that guess turned out wrong part way: the picture is spoiled then, and
  // only a kept picture is a start again.
  std::optional<AppliedFrame> replay(FrameDecoder& decoder, int64_t from, int64_t to, std::stop_token stop,
                                     bool leaveOutHidden = true);
  bool findHidden(const FrameDecoder& decoder, int64_t from, int64_t to, std::stop_token stop);

  FrameRecordReader reader_;
  std::shared_ptr<const FrameIndex> index_;
  std::shared_ptr<const CheckpointStore> checkpoints_;
  PictureDeflater deflater_;
  HiddenRegions hidden_;
  std::vector<uint8_t> record_;
  std::atomic<bool> lastComplete_{true};
};

}  // namespace ostrel::playback
