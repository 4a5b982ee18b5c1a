// Hostile recording data files: the in-memory frame splitter and the player's
// file reader must cut any bytes into the same records, and the records with
// their separators must give the bytes back.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AllocationWatch.h"
#include "FuzzCheck.h"
#include "codec/StreamFormat.h"
#include "platform/files/FileIo.h"
#include "playback/FrameRecordReader.h"

namespace {

using ostrel::codec::Bytes;
using ostrel::codec::FRAME_SEPARATOR;
using ostrel::codec::REGION_TRAILER;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets the reader's chunk size, so that separators fall
  // across chunk edges, and a record limit small enough to be reached.
  const std::size_t chunkSize = std::size_t{1} + data[0] % 32;
  const std::size_t maxRecordSize = std::size_t{8} + data[0] / 4;
  const Bytes stream(data + 1, size - 1);

  const std::vector<Bytes> records = ostrel::codec::splitFrameRecords(stream);
  std::vector<uint8_t> joined;
  for (const Bytes record : records) {
    FUZZ_CHECK(record.data() >= stream.data() &&
               record.data() + record.size() <= stream.data() + stream.size());
    FUZZ_CHECK(ostrel::codec::findSequence(record, FRAME_SEPARATOR) == record.size());
    joined.insert(joined.end(), record.begin(), record.end());
    joined.insert(joined.end(), FRAME_SEPARATOR.begin(), FRAME_SEPARATOR.end());
  }
  // Only a stream that does not end in a separator loses the last one.
  const bool endsInSeparator =
      stream.size() >= FRAME_SEPARATOR.size() &&
      std::equal(FRAME_SEPARATOR.begin(), FRAME_SEPARATOR.end(), stream.end() - FRAME_SEPARATOR.size());
  if (!records.empty() && !endsInSeparator) joined.resize(joined.size() - FRAME_SEPARATOR.size());
  FUZZ_CHECK(std::equal(joined.begin(), joined.end(), stream.begin(), stream.end()));

  for (const Bytes record : records) {
    // Pieces follow one another, each ended by a trailer but perhaps the
    // last; walking them holds no memory, however many there are.
    const fuzz::AllocationWatch watch;
    const uint8_t* expected = record.data();
    bool last = false;
    for (const auto& slice : ostrel::codec::RegionPieces(record)) {
      FUZZ_CHECK(!last && slice.bytes.data() == expected);
      FUZZ_CHECK(slice.bytes.data() + slice.bytes.size() <= record.data() + record.size());
      FUZZ_CHECK(ostrel::codec::findSequence(slice.bytes, REGION_TRAILER) == slice.bytes.size());
      if (slice.framed) FUZZ_CHECK(slice.piece.payload.size() + 10 == slice.bytes.size());
      expected = slice.bytes.data() + slice.bytes.size();
      const Bytes after(expected, record.data() + record.size());
      if (after.size() >= REGION_TRAILER.size() &&
          std::equal(REGION_TRAILER.begin(), REGION_TRAILER.end(), after.begin()))
        expected += REGION_TRAILER.size();
      else
        last = true;
    }
    FUZZ_CHECK(record.size() <= 10 || expected == record.data() + record.size());
    FUZZ_CHECK(watch.peakAbove() == 0);
  }

  // The file reader, over the same bytes in an anonymous file.
  ostrel::platform::UniqueFd file(::memfd_create("stream", MFD_CLOEXEC));
  if (!file || !ostrel::platform::writeAll(file.get(), stream)) return 0;
  ostrel::playback::FrameRecordReader reader(std::move(file), {chunkSize, maxRecordSize});
  const auto count = reader.countRecords();
  FUZZ_CHECK(count.has_value());
  // No bytes at all are still one (empty) record to the player.
  const std::size_t expected = std::max<std::size_t>(records.size(), 1);
  FUZZ_CHECK(static_cast<std::size_t>(*count) == expected);
  // The index places every record where the splitter found it.
  const auto index = reader.indexRecords();
  FUZZ_CHECK(index.has_value() && static_cast<std::size_t>(index->frames()) == expected);
  for (std::size_t i = 0; i < records.size(); ++i) {
    FUZZ_CHECK(index->offsetOf(static_cast<int64_t>(i) + 1) ==
               static_cast<uint64_t>(records[i].data() - stream.data()));
    FUZZ_CHECK(index->lengthOf(static_cast<int64_t>(i) + 1) == records[i].size());
  }
  // Reading from the start, and on from any record as a seek does, gives
  // the records that follow.
  const auto readFrom = [&](std::size_t first) {
    std::vector<uint8_t> record;
    for (std::size_t i = first; i < expected; ++i) {
      FUZZ_CHECK(reader.next(&record) == ostrel::playback::FrameRecordReader::Result::Record);
      const Bytes want = records.empty() ? Bytes() : records[i];
      if (reader.lastRecordOversized()) {
        FUZZ_CHECK(record.empty() && want.size() > maxRecordSize);
      } else {
        FUZZ_CHECK(std::equal(record.begin(), record.end(), want.begin(), want.end()));
      }
    }
    FUZZ_CHECK(reader.next(&record) == ostrel::playback::FrameRecordReader::Result::End);
  };
  readFrom(0);
  const std::size_t after = data[size - 1] % (expected + 1);
  FUZZ_CHECK(reader.seekAfter(*index, static_cast<int64_t>(after)));
  readFrom(after);
  return 0;
}
