#include "playback/FrameRecordReader.h"

#include <algorithm>
#include <span>

#include "codec/StreamFormat.h"
#include "playback/ReadOnlyFile.h"

namespace ostrel::playback {

namespace {
constexpr std::size_t kSeparatorSize = codec::FRAME_SEPARATOR.size();
}

FrameRecordReader::FrameRecordReader(std::unique_ptr<platform::ByteSource> source, Options options)
    : source_(std::move(source)), options_(options) {
  options_.chunkSize = std::max<std::size_t>(options_.chunkSize, 1);
}

FrameRecordReader::FrameRecordReader(platform::UniqueFd file, Options options)
    : FrameRecordReader(std::make_unique<platform::FileByteSource>(std::move(file)), options) {}

std::optional<FrameRecordReader> FrameRecordReader::open(const std::filesystem::path& path, Options options) {
  platform::UniqueFd file = openRegularFileForReading(path);
  if (!file) return std::nullopt;
  return FrameRecordReader(std::move(file), options);
}

void FrameRecordReader::rewind() {
  if (source_) source_->rewind();
  buffer_.clear();
  head_ = scanFrom_ = 0;
  droppedBytes_ = 0;
  oversized_ = lastOversized_ = ended_ = false;
  recordsRead_ = 0;
  recordStart_ = lastOffset_ = lastLength_ = 0;
}

bool FrameRecordReader::seekAfter(const FrameIndex& index, int64_t frame) {
  if (frame <= 0 || frame > index.frames()) {
    rewind();
    return frame == 0;
  }
  const uint64_t offset = index.resumeOffsetAfter(frame);
  if (!source_ || !source_->seek(offset)) {
    rewind();
    return false;
  }
  buffer_.clear();
  head_ = scanFrom_ = 0;
  droppedBytes_ = 0;
  oversized_ = lastOversized_ = ended_ = false;
  // Counted as read, so that reaching the end now means no record follows.
  recordsRead_ = frame;
  recordStart_ = offset;
  lastOffset_ = index.offsetOf(frame);
  lastLength_ = index.lengthOf(frame);
  return true;
}

bool FrameRecordReader::readChunk(bool& endOfFile) {
  // Move the unconsumed tail to the front so the buffer never grows with the
  // records already handed out.
  if (head_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
    scanFrom_ -= head_;
    head_ = 0;
  }
  const std::size_t oldSize = buffer_.size();
  buffer_.resize(oldSize + options_.chunkSize);
  const auto got = source_->read(std::span(buffer_).subspan(oldSize));
  buffer_.resize(oldSize + got.value_or(0));
  if (!got) return false;
  endOfFile = *got == 0;
  return true;
}

FrameRecordReader::Result FrameRecordReader::finishRecord(std::size_t end, std::size_t resumeAt,
                                                          std::vector<uint8_t>* record) {
  lastOffset_ = recordStart_;
  lastLength_ = droppedBytes_ + (end - head_);
  recordStart_ += lastLength_ + (resumeAt - end);
  if (record) {
    const std::size_t length = oversized_ ? 0 : end - head_;
    if (head_ == 0 && length > options_.chunkSize) {
      // A long record fills the buffer from its start: the buffer itself is
      // handed over, and only the few bytes after the record are copied, so
      // a record costs its own size once, not twice.
      std::vector<uint8_t> rest(buffer_.begin() + static_cast<std::ptrdiff_t>(resumeAt), buffer_.end());
      record->swap(buffer_);
      record->resize(length);
      buffer_ = std::move(rest);
      resumeAt = 0;
    } else {
      record->assign(buffer_.begin() + static_cast<std::ptrdiff_t>(head_),
                     buffer_.begin() + static_cast<std::ptrdiff_t>(head_ + length));
    }
  }
  // The memory of a long record is let go once the records are short again.
  if (buffer_.capacity() > 16 * options_.chunkSize && buffer_.size() - resumeAt <= options_.chunkSize) {
    std::vector<uint8_t>(buffer_.begin() + static_cast<std::ptrdiff_t>(resumeAt), buffer_.end())
        .swap(buffer_);
    resumeAt = 0;
  }
  lastOversized_ = oversized_;
  oversized_ = false;
  droppedBytes_ = 0;
  head_ = scanFrom_ = resumeAt;
  ++recordsRead_;
  return Result::Record;
}

FrameRecordReader::Result FrameRecordReader::next(std::vector<uint8_t>* record) {
  // The record handed out before is done with. When it was a long one, its
  // memory becomes the buffer for the next, so a run of long records never
  // holds two at once nor grows the buffer again.
  if (record && record->capacity() > buffer_.capacity()) {
    record->assign(buffer_.begin(), buffer_.end());
    buffer_.swap(*record);
  }
  if (ended_ || !source_) return ended_ ? Result::End : Result::Error;
  for (;;) {
    const std::span<const uint8_t> data(buffer_);
    const std::size_t found = codec::findSequence(data, codec::FRAME_SEPARATOR, scanFrom_);
    if (found < data.size()) return finishRecord(found, found + kSeparatorSize, record);

    // No separator yet; only its last bytes could still begin one.
    scanFrom_ = std::max(head_, data.size() >= kSeparatorSize - 1 ? data.size() - (kSeparatorSize - 1) : 0);
    // Only the bytes before scanFrom_ belong to the record for certain; the
    // last few may begin its separator.
    if (record && !oversized_ && scanFrom_ - head_ > options_.maxRecordSize) oversized_ = true;
    if ((!record || oversized_) && scanFrom_ > head_) {
      droppedBytes_ += scanFrom_ - head_;
      head_ = scanFrom_;
    }

    bool endOfFile = false;
    if (!readChunk(endOfFile)) return Result::Error;
    if (!endOfFile) continue;

    ended_ = true;
    const bool trailingBytes = buffer_.size() > head_ || droppedBytes_ > 0;
    if (trailingBytes || recordsRead_ == 0) return finishRecord(buffer_.size(), buffer_.size(), record);
    return Result::End;
  }
}

std::optional<FrameIndex> FrameRecordReader::indexRecords() {
  rewind();
  FrameIndex index;
  for (;;) {
    const Result result = next(nullptr);
    if (result == Result::Error) {
      rewind();
      return std::nullopt;
    }
    if (result == Result::End) break;
    // Skipping records keeps none, so their size alone tells.
    index.add(lastOffset_, lastLength_, lastLength_ > options_.maxRecordSize);
  }
  rewind();
  return index;
}

std::optional<int64_t> FrameRecordReader::countRecords() {
  const auto index = indexRecords();
  if (!index) return std::nullopt;
  return index->frames();
}

}  // namespace ostrel::playback
