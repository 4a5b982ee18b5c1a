/*
 * Builds the seeking machinery for one recording from two extra readers of its data, one for the
 * rebuilder and one for the background indexer. Both share one index and one checkpoint store. The
 * jobs it hands out hold the rebuilder by shared pointer, so a job still running on the decoding
 * thread keeps it alive after this object is gone.
 */
#include "playback/SeekableRecording.h"

namespace ostrel::playback {

std::unique_ptr<SeekableRecording> SeekableRecording::start(const platform::ByteSource& data,
                                                            FrameIndex index, int frameWidth, int frameHeight,
                                                            const SeekOptions& options) {
  std::unique_ptr<platform::ByteSource> forRebuilding = data.another();
  std::unique_ptr<platform::ByteSource> forIndexing = data.another();
  // If the source cannot give both extra readers, no seeking is set up and the caller gets null.
  if (!forRebuilding || !forIndexing) return nullptr;
  std::unique_ptr<SeekableRecording> seekable(new SeekableRecording);
  // Shared, so the rebuilder starts from the same index and the checkpoints the indexer adds.
  seekable->index_ = std::make_shared<const FrameIndex>(std::move(index));
  seekable->checkpoints_ = std::make_shared<CheckpointStore>(options.checkpointBytes, options.spacing);
  seekable->rebuilder_ =
      std::make_shared<FrameRebuilder>(std::move(forRebuilding), seekable->index_, seekable->checkpoints_);
  seekable->indexer_ = std::make_unique<BackgroundIndexer>(std::move(forIndexing), seekable->index_,
                                                           seekable->checkpoints_, frameWidth, frameHeight);
  return seekable;
}

DecoderJob SeekableRecording::seekJob(int64_t target, std::optional<int64_t> current) const {
  // target and current are copied into the job when it is made.
  return [rebuilder = rebuilder_, target, current](FrameDecoder& decoder, std::stop_token stop) {
    return rebuilder->rebuild(decoder, target, current, stop);
  };
}

DecoderJob SeekableRecording::advanceJob(int64_t from, int64_t to) const {
  return [rebuilder = rebuilder_, from, to](FrameDecoder& decoder, std::stop_token stop) {
    return rebuilder->advance(decoder, from, to, stop);
  };
}

}  // namespace ostrel::playback
