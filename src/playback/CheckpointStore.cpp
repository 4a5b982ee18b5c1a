/*
 * Keeps deflated pictures in frame order under a byte cap. The indexing thread asks due() whether
 * the picture after a record lies far enough, in frames or in decode time, from the last one kept,
 * and then calls add(). When the total passes the cap, the spacing doubles and the list is thinned
 * against it, repeating until it fits. One mutex guards the list, the spacing and the byte count,
 * so due() and add() are separate locked steps.
 */
#include "playback/CheckpointStore.h"

#include <malloc.h>

#include <algorithm>

namespace ostrel::playback {

CheckpointStore::CheckpointStore(std::size_t byteCap, CheckpointSpacing spacing)
    : byteCap_(byteCap), spacing_(spacing) {}

// Either bound is enough. With the defaults, an earlier checkpoint at frame 100 and 30 ms makes
// frame 1600 at 40 ms apart on frames alone.
bool CheckpointStore::apart(const Checkpoint& earlier, int64_t frame, double decodeMillisecondsAt) const {
  return frame - earlier.frame >= spacing_.frames ||
         decodeMillisecondsAt - earlier.decodeMillisecondsAt >= spacing_.decodeMilliseconds;
}

bool CheckpointStore::due(int64_t frame, double decodeMillisecondsAt) const {
  const std::lock_guard lock(mutex_);
  // The black picture before the first record is where the first stretch starts.
  const Checkpoint start = checkpoints_.empty() ? Checkpoint{} : checkpoints_.back();
  return apart(start, frame, decodeMillisecondsAt);
}

void CheckpointStore::add(int64_t frame, double decodeMillisecondsAt, std::vector<uint8_t> picture) {
  bool thinned = false;
  {
    const std::lock_guard lock(mutex_);
    // Refusing frames not past the last kept one keeps the list sorted for the binary search in
    // atOrBefore, and makes a repeated add do nothing.
    if (picture.empty() || (!checkpoints_.empty() && frame <= checkpoints_.back().frame)) return;
    bytes_ += picture.size();
    checkpoints_.push_back(
        {frame, decodeMillisecondsAt, std::make_shared<const std::vector<uint8_t>>(std::move(picture))});
    // Each pass doubles the spacing again. The loop ends under the cap, or with the list emptied
    // and bytes_ at 0.
    while (bytes_ > byteCap_ && !checkpoints_.empty()) {
      thin();
      thinned = true;
    }
  }
  // The pictures let go are scattered through the heap among those kept;
  // without this the allocator would keep their pages, and the process
  // would stay as large as at the cap.
  if (thinned) malloc_trim(0);
}

void CheckpointStore::thin() {
  spacing_.decodeMilliseconds *= 2;
  spacing_.frames *= 2;
  std::vector<Checkpoint> kept;
  // Distances are measured from the black picture at frame 0, so even the first checkpoint can go.
  // If the spacing doubles from 1500 to 3000 frames, checkpoints at 1500, 3000, 4500 and 6000 keep
  // only 3000 and 6000, unless decode time alone reaches the new bound.
  Checkpoint last;
  bytes_ = 0;
  for (Checkpoint& checkpoint : checkpoints_) {
    if (!apart(last, checkpoint.frame, checkpoint.decodeMillisecondsAt)) continue;
    bytes_ += checkpoint.picture->size();
    last = checkpoint;
    kept.push_back(std::move(checkpoint));
  }
  checkpoints_ = std::move(kept);
}

std::optional<Checkpoint> CheckpointStore::atOrBefore(int64_t frame) const {
  const std::lock_guard lock(mutex_);
  // upper_bound finds the first checkpoint past `frame`. With {1500, 3000}, 2999 gives 1500, and
  // 1000 gives none.
  const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), frame,
                                      [](int64_t f, const Checkpoint& c) { return f < c.frame; });
  if (after == checkpoints_.begin()) return std::nullopt;
  // The copy shares its picture, so thinning does not free a picture that a caller still holds.
  return *std::prev(after);
}

std::size_t CheckpointStore::bytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

CheckpointSpacing CheckpointStore::spacing() const {
  const std::lock_guard lock(mutex_);
  return spacing_;
}

std::vector<int64_t> CheckpointStore::frames() const {
  const std::lock_guard lock(mutex_);
  std::vector<int64_t> frames;
  for (const Checkpoint& checkpoint : checkpoints_) frames.push_back(checkpoint.frame);
  return frames;
}

}  // namespace ostrel::playback
