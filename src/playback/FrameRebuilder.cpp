/*
 * Rebuilds the picture after a chosen record on a FrameDecoder. rebuild starts either from the
 * decoder's current picture, when that lies between the nearest checkpoint and the target, or from
 * that checkpoint. replay then applies the records in between through the rebuilder's own reader.
 * First, findHidden runs the same records through HiddenRegions so that ApplyFrame can leave out
 * covered regions. If that guess fails part way, the checkpoint is restored and the records are
 * replayed without leaving anything out. lastComplete_ tells whether the last replay reached its
 * target.
 */
#include "playback/FrameRebuilder.h"

#include <algorithm>

namespace ostrel::playback {

FrameRebuilder::FrameRebuilder(std::unique_ptr<platform::ByteSource> data,
                               std::shared_ptr<const FrameIndex> index,
                               std::shared_ptr<const CheckpointStore> checkpoints)
    : reader_(std::move(data), {}), index_(std::move(index)), checkpoints_(std::move(checkpoints)) {}

AppliedFrame FrameRebuilder::rebuild(FrameDecoder& decoder, int64_t target, std::optional<int64_t> current,
                                     std::stop_token stop) {
  // A target past the last record becomes the last record, and one below zero becomes the black
  // picture.
  target = std::clamp<int64_t>(target, 0, index_->frames());
  const std::optional<Checkpoint> checkpoint = checkpoints_->atOrBefore(target);
  const int64_t checkpointFrame = checkpoint ? checkpoint->frame : 0;
  // With a checkpoint at 3000 and a target at 3300, a current picture at 3200 replays 100 records.
  // A current picture at 2900 is passed over for the checkpoint. If the first replay fails, the
  // spoiled picture is rebuilt from the checkpoint.
  if (current && *current <= target && *current >= checkpointFrame) {
    if (auto applied = replay(decoder, *current, target, stop)) return *applied;
  }
  return fromCheckpoint(decoder, checkpoint, target, stop);
}

AppliedFrame FrameRebuilder::advance(FrameDecoder& decoder, int64_t from, int64_t to, std::stop_token stop) {
  to = std::min(to, index_->frames());
  if (auto applied = replay(decoder, from, to, stop)) return *applied;
  // A failed replay has spoiled the picture, so the fallback starts again from the nearest kept
  // picture.
  return fromCheckpoint(decoder, checkpoints_->atOrBefore(to), to, stop);
}

int64_t FrameRebuilder::restore(FrameDecoder& decoder, const std::optional<Checkpoint>& checkpoint) {
  // A checkpoint of another picture size (the screen changed) is no start.
  if (checkpoint && deflater_.inflate(*checkpoint->picture, decoder.backBuffer())) return checkpoint->frame;
  // Any replay then starts from the black picture before frame 1.
  decoder.backBuffer().clear();
  return 0;
}

AppliedFrame FrameRebuilder::fromCheckpoint(FrameDecoder& decoder,
                                            const std::optional<Checkpoint>& checkpoint, int64_t target,
                                            std::stop_token stop) {
  AppliedFrame applied;
  // restore replaced the whole picture, so all of it counts as changed.
  applied.changed = {0, 0, decoder.frameWidth(), decoder.frameHeight()};
  // Without leaving anything out, a replay cannot go wrong.
  for (const bool leaveOutHidden : {true, false}) {
    // The picture is restored again on each pass, because a failed first pass left it part way.
    const int64_t from = restore(decoder, checkpoint);
    if (const auto replayed = replay(decoder, from, target, stop, leaveOutHidden)) {
      addApplied(applied, *replayed);
      break;
    }
  }
  return applied;
}

bool FrameRebuilder::findHidden(const FrameDecoder& decoder, int64_t from, int64_t to, std::stop_token stop) {
  hidden_.start(decoder);
  if (!reader_.seekAfter(*index_, from)) return false;
  for (int64_t frame = from + 1; frame <= to; ++frame) {
    if (stop.stop_requested() || reader_.next(&record_) != FrameRecordReader::Result::Record) return false;
    // An unreadable record, or a record that HiddenRegions refuses, turns leaving out off for this
    // replay.
    if (!hidden_.addRecord(record_)) return false;
  }
  return hidden_.settle();
}

std::optional<AppliedFrame> FrameRebuilder::replay(FrameDecoder& decoder, int64_t from, int64_t to,
                                                   std::stop_token stop, bool leaveOutHidden) {
  lastComplete_ = false;
  AppliedFrame applied;
  // When from equals to, nothing is read, and an empty result counts as complete unless stopped.
  const bool leavingOut = leaveOutHidden && from < to && findHidden(decoder, from, to, stop);
  // findHidden has already read these records with the same reader, so the reader must seek back
  // to the record after `from`.
  if (from < to && !reader_.seekAfter(*index_, from)) return applied;
  for (int64_t frame = from + 1; frame <= to; ++frame) {
    if (stop.stop_requested() || reader_.next(&record_) != FrameRecordReader::Result::Record) return applied;
    // Records are numbered from 0 after `from`: with `from` at 3000, record 3001 is 0.
    if (leavingOut) hidden_.beginRecord(static_cast<uint32_t>(frame - from - 1));
    addApplied(applied, decoder.ApplyFrame(record_, stop, leavingOut ? &hidden_ : nullptr));
    // held() false means the leave-out guess failed part way, as the header describes.
    if (leavingOut && !hidden_.held()) return std::nullopt;
  }
  // This is reached only after every record was read and applied.
  lastComplete_ = !stop.stop_requested();
  return applied;
}

}  // namespace ostrel::playback
