#pragma once

#include <cstdint>
#include <vector>

namespace ostrel::playback {

// Where each frame record of a recording stream lies, found in the one pass
// that counts them, so a record can be read without reading those before it.
// Frames are numbered from 1, as the caption counts them; frame 0 stands for
// the black picture before the first record.
class FrameIndex {
 public:
  // Appends the next record: its first byte, its length without the
  // separator, and whether the reader handed it out empty for its size.
  void add(uint64_t offset, uint64_t length, bool oversized);

  int64_t frames() const { return static_cast<int64_t>(records_.size()); }
  uint64_t offsetOf(int64_t frame) const { return records_[index(frame)].offset; }
  uint64_t lengthOf(int64_t frame) const { return records_[index(frame)].length; }
  bool oversized(int64_t frame) const { return records_[index(frame)].oversized; }
  int64_t oversizedFrames() const { return oversizedFrames_; }

  // Where reading goes on after `frame` (0 to frames()): the first byte of
  // the record after it, or past the end after the last one.
  uint64_t resumeOffsetAfter(int64_t frame) const;

 private:
  struct Record {
    uint64_t offset = 0;
    uint64_t length : 63 = 0;
    bool oversized : 1 = false;
  };
  static std::size_t index(int64_t frame) { return static_cast<std::size_t>(frame - 1); }

  std::vector<Record> records_;
  int64_t oversizedFrames_ = 0;
};

}  // namespace ostrel::playback
