#include "playback/FrameIndex.h"

#include "codec/StreamFormat.h"

namespace ostrel::playback {

void FrameIndex::add(uint64_t offset, uint64_t length, bool oversized) {
  records_.push_back({offset, length, oversized});
  if (oversized) ++oversizedFrames_;
}

uint64_t FrameIndex::resumeOffsetAfter(int64_t frame) const {
  if (frame <= 0) return 0;
  const Record& record = records_[index(frame)];
  // After the last record this may lie past the end of data without a final
  // separator; reading there finds the end, as it should.
  return record.offset + record.length + codec::FRAME_SEPARATOR.size();
}

}  // namespace ostrel::playback
