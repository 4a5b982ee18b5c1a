#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/files/ByteSource.h"
#include "playback/BackgroundIndexer.h"
#include "playback/CheckpointStore.h"
#include "playback/FrameIndex.h"
#include "playback/FrameRebuilder.h"
#include "playback/PlayerInterfaces.h"

namespace ostrel::playback {

struct SeekOptions {
  // What the kept pictures of one recording may take in memory, deflated.
  std::size_t checkpointBytes = std::size_t{256} << 20;
  CheckpointSpacing spacing;
};

// What lets the player jump anywhere in a recording: the index of its
// records from the load, the checkpoints a background indexer adds while the
// recording already plays, and the jobs that rebuild a picture where the
// frame sink decodes.
class SeekableRecording {
 public:
  // Starts indexing the pictures of `data`; nothing when the data cannot be
  // read from more than one place at once (then the player only plays on).
  static std::unique_ptr<SeekableRecording> start(const platform::ByteSource& data, FrameIndex index,
                                                  int frameWidth, int frameHeight,
                                                  const SeekOptions& options);

  const FrameIndex& index() const { return *index_; }
  const CheckpointStore& checkpoints() const { return *checkpoints_; }
  const BackgroundIndexer& indexer() const { return *indexer_; }

  // The picture after record `target`; from `current` when the sink's
  // picture is exactly that after the record and no checkpoint lies nearer.
  DecoderJob seekJob(int64_t target, std::optional<int64_t> current) const;
  // The records after `from` up to `to`, applied all at once.
  DecoderJob advanceJob(int64_t from, int64_t to) const;
  // Whether the last job got to its target (see FrameRebuilder::lastComplete).
  bool lastJobComplete() const { return rebuilder_->lastComplete(); }

 private:
  SeekableRecording() = default;

  std::shared_ptr<const FrameIndex> index_;
  std::shared_ptr<CheckpointStore> checkpoints_;
  // Shared with the jobs, which may outlive this object on the decoding thread.
  std::shared_ptr<FrameRebuilder> rebuilder_;
  std::unique_ptr<BackgroundIndexer> indexer_;  // last: stops before the rest goes
};

}  // namespace ostrel::playback
