#include "playback/FrameRebuilder.h"

#include <algorithm>

namespace ostrel::playback {

FrameRebuilder::FrameRebuilder(std::unique_ptr<platform::ByteSource> data,
                               std::shared_ptr<const FrameIndex> index,
                               std::shared_ptr<const CheckpointStore> checkpoints)
    : reader_(std::move(data), {}), index_(std::move(index)), checkpoints_(std::move(checkpoints)) {}

AppliedFrame FrameRebuilder::rebuild(FrameDecoder& decoder, int64_t target, std::optional<int64_t> current,
                                     std::stop_token stop) {
  target = std::clamp<int64_t>(target, 0, index_->frames());
  const std::optional<Checkpoint> checkpoint = checkpoints_->atOrBefore(target);
  const int64_t checkpointFrame = checkpoint ? checkpoint->frame : 0;
  if (current && *current <= target && *current >= checkpointFrame)
    return advance(decoder, *current, target, stop);

  BackBuffer& picture = decoder.backBuffer();
  AppliedFrame applied;
  applied.changed = {0, 0, picture.width(), picture.height()};
  int64_t from = checkpointFrame;
  // A checkpoint of another picture size (the screen changed) is no start.
  if (!checkpoint || !deflater_.inflate(*checkpoint->picture, picture)) {
    picture.clear();
    from = 0;
  }
  return replay(decoder, from, target, stop, applied);
}

AppliedFrame FrameRebuilder::advance(FrameDecoder& decoder, int64_t from, int64_t to, std::stop_token stop) {
  return replay(decoder, from, std::min(to, index_->frames()), stop, {});
}

AppliedFrame FrameRebuilder::replay(FrameDecoder& decoder, int64_t from, int64_t to, std::stop_token stop,
                                    AppliedFrame applied) {
  lastComplete_ = false;
  if (from < to && !reader_.seekAfter(*index_, from)) return applied;
  for (int64_t frame = from + 1; frame <= to; ++frame) {
    if (stop.stop_requested() || reader_.next(&record_) != FrameRecordReader::Result::Record) return applied;
    addApplied(applied, decoder.ApplyFrame(record_, stop));
  }
  lastComplete_ = !stop.stop_requested();
  return applied;
}

}  // namespace ostrel::playback
