#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/files/ByteSource.h"
#include "platform/files/UniqueFd.h"
#include "playback/FrameIndex.h"

namespace ostrel::playback {

// Reads the frame records of a recording stream one at a time from a file, or
// from any other source of its bytes, so a recording of any length plays in
// bounded memory. Splits exactly as the
// player's loading rules say: every separator ends one record (empty ones
// included), bytes after the last separator form one more record, and data
// without any separator, empty data included, is exactly one record.
class FrameRecordReader {
 public:
  struct Options {
    std::size_t chunkSize = std::size_t{1} << 20;
    // A record longer than this is consumed but handed out empty: no real
    // frame comes near it, and a damaged file must not take all memory. The
    // largest real one is a whole screen as 32-bit bitmap regions; at the
    // largest picture a decoder takes (64 M pixels) that is 256 MiB. A record
    // costs its own size in memory once (the first long one about one and a
    // half times, while the buffer grows).
    std::size_t maxRecordSize = std::size_t{256} << 20;
  };

  enum class Result { Record, End, Error };

  FrameRecordReader(std::unique_ptr<platform::ByteSource> source, Options options);
  FrameRecordReader(platform::UniqueFd file, Options options);

  // Opens `path` for reading; nothing when it cannot be opened.
  static std::optional<FrameRecordReader> open(const std::filesystem::path& path, Options options);
  static std::optional<FrameRecordReader> open(const std::filesystem::path& path) {
    return open(path, Options{});
  }

  // Reads the next record into `record` (replacing its content, and taking
  // its memory for reading when that is larger than the reader's), or skips
  // it when `record` is null.
  Result next(std::vector<uint8_t>* record);

  // True when the record last returned was too long and was handed out empty.
  bool lastRecordOversized() const { return lastOversized_; }
  // Where the record last returned lies in the stream: its first byte and
  // its length without the separator (an oversized one's full length).
  uint64_t lastRecordOffset() const { return lastOffset_; }
  uint64_t lastRecordLength() const { return lastLength_; }

  // Starts again at the first record.
  void rewind();

  // Goes on with the record after `frame`, as `index` places it (frame 0:
  // the first record). False when the source cannot get there; the reader
  // is then rewound.
  bool seekAfter(const FrameIndex& index, int64_t frame);

  // Indexes the records in one pass and rewinds; nothing on a read error.
  std::optional<FrameIndex> indexRecords();
  // Counts the records in one pass and rewinds; nothing on a read error.
  std::optional<int64_t> countRecords();

  // Where the bytes come from: after a read error, it says why.
  const platform::ByteSource& source() const { return *source_; }

 private:
  bool readChunk(bool& endOfFile);
  Result finishRecord(std::size_t end, std::size_t resumeAt, std::vector<uint8_t>* record);

  std::unique_ptr<platform::ByteSource> source_;
  Options options_;
  std::vector<uint8_t> buffer_;
  std::size_t head_ = 0;       // first byte of the current record in buffer_
  std::size_t scanFrom_ = 0;   // no separator starts before this offset
  uint64_t droppedBytes_ = 0;  // bytes of the current record already discarded
  bool oversized_ = false;
  bool lastOversized_ = false;
  bool ended_ = false;
  int64_t recordsRead_ = 0;
  uint64_t recordStart_ = 0;  // stream offset of the current record's first byte
  uint64_t lastOffset_ = 0;
  uint64_t lastLength_ = 0;
};

}  // namespace ostrel::playback
