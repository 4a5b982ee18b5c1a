#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ostrel::playback {

// How far apart checkpoints lie: a seek replays the records after the
// nearest one, so the decode time between two bounds what a seek costs.
// The frame count bounds the records a seek reads in long stretches where
// little is decoded.
struct CheckpointSpacing {
  double decodeMilliseconds = 80;
  int64_t frames = 1500;
};

// A picture kept while indexing: the back buffer after `frame`, deflated.
struct Checkpoint {
  int64_t frame = 0;
  double decodeMillisecondsAt = 0;  // decode time of the records from the first up to `frame`
  std::shared_ptr<const std::vector<uint8_t>> picture;
};

// The checkpoints of one recording, in frame order, within a memory cap.
// When a new one would pass the cap, the spacing doubles and the kept ones
// are thinned to it, so they stay spread evenly over what is indexed and a
// long recording still seeks everywhere, only more slowly. One thread adds,
// others look up.
class CheckpointStore {
 public:
  explicit CheckpointStore(std::size_t byteCap, CheckpointSpacing spacing = {});

  // Whether the picture after `frame`, reached at `decodeMillisecondsAt`,
  // should be kept.
  bool due(int64_t frame, double decodeMillisecondsAt) const;
  void add(int64_t frame, double decodeMillisecondsAt, std::vector<uint8_t> picture);

  // The last checkpoint at or before `frame`; nothing when there is none
  // (then the black picture before the first record is the place to start).
  std::optional<Checkpoint> atOrBefore(int64_t frame) const;

  std::size_t bytes() const;
  CheckpointSpacing spacing() const;
  std::vector<int64_t> frames() const;

 private:
  bool apart(const Checkpoint& earlier, int64_t frame, double decodeMillisecondsAt) const;
  void thin();

  const std::size_t byteCap_;
  mutable std::mutex mutex_;
  CheckpointSpacing spacing_;
  std::vector<Checkpoint> checkpoints_;
  std::size_t bytes_ = 0;
};

}  // namespace ostrel::playback
