/*
 * Checks that FrameRecordReader splits a stream file into records at each frame separator in the
 * same way for any chunk size it reads with. It also checks that its record count and index agree
 * with reading in sequence, and that records over the size limit come out empty and flagged while
 * reading goes on. A last test shows an open reader still works after its file is removed. readAll
 * and readAfter drain a reader by calling next() until it stops returning Record, and the tests
 * build streams from SEP and compare record texts.
 */
#include <gtest/gtest.h>

#include "codec/StreamFormat.h"
#include "playback/FrameRecordReader.h"
#include "playback/PlaybackFixtures.h"

namespace ostrel::playback {
namespace {

using testing::asText;
using testing::TempFolder;
using testing::writeFile;

// Holds the separator's bytes as a std::string, so test streams can be built by concatenation and
// compared as text.
const std::string SEP(codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());

// Collects every record's text in order, then checks that one more next() after the last Record
// reports End rather than another record.
std::vector<std::string> readAll(const std::filesystem::path& file, FrameRecordReader::Options options) {
  auto reader = FrameRecordReader::open(file, options);
  EXPECT_TRUE(reader.has_value());
  std::vector<std::string> records;
  std::vector<uint8_t> record;
  while (reader->next(&record) == FrameRecordReader::Result::Record) records.push_back(asText(record));
  EXPECT_EQ(reader->next(&record), FrameRecordReader::Result::End);
  return records;
}

// One table row: the bytes of a stream and the records a full read must yield, in order.
struct SplitCase {
  const char* name;
  std::string stream;
  std::vector<std::string> records;
};

// Reading on from the record after `frame`, as an index places it.
std::vector<std::string> readAfter(FrameRecordReader& reader, const FrameIndex& index, int64_t frame) {
  // seekAfter must succeed for every frame from 0 up to the count; seeking after the last frame
  // leaves nothing to read, so the result is then empty.
  EXPECT_TRUE(reader.seekAfter(index, frame));
  std::vector<std::string> records;
  std::vector<uint8_t> record;
  while (reader.next(&record) == FrameRecordReader::Result::Record) records.push_back(asText(record));
  return records;
}

TEST(FrameRecordReader, SplitsLikeTheLoadingRulesAtEveryChunkSize) {
  const std::string partial = SEP.substr(0, 6);  // looks like the start of a separator
  // An empty stream or one with no separator is one record, a separator ends a record and a
  // trailing one adds none, bytes after the last separator form a last record, and adjacent
  // separators give an empty record, e.g. "a"+SEP+SEP+"b" yields "a", "", "b".
  const std::vector<SplitCase> cases = {
      {"empty data is one empty record", "", {""}},
      {"data without separator is one record", "abc", {"abc"}},
      {"lone separator", SEP, {""}},
      {"three unchanged ticks", SEP + SEP + SEP, {"", "", ""}},
      {"trailing bytes form a record", "a" + SEP + "bc", {"a", "bc"}},
      {"final separator adds nothing", "a" + SEP + "bc" + SEP, {"a", "bc"}},
      {"empty records between full ones",
       "a" + SEP + SEP + "b" + SEP + SEP + "c" + SEP,
       {"a", "", "b", "", "c"}},
      {"separator prefix inside a record",
       partial + SEP + partial + partial + SEP,
       {partial, partial + partial}},
  };
  TempFolder folder;
  for (const auto& test : cases) {
    const auto file = folder.path() / "stream";
    writeFile(file, test.stream);
    // Small and uneven chunk sizes make separators fall across chunk boundaries at many offsets;
    // 4096 holds each whole stream at once.
    for (const std::size_t chunk : {1, 3, 9, 10, 11, 4096}) {
      SCOPED_TRACE(std::string(test.name) + ", chunk " + std::to_string(chunk));
      EXPECT_EQ(readAll(file, {.chunkSize = chunk}), test.records);
      auto reader = FrameRecordReader::open(file, {.chunkSize = chunk});
      // countRecords is asked of a fresh reader and must match the table, e.g. 3 for three
      // separators in a row.
      EXPECT_EQ(reader->countRecords(), static_cast<int64_t>(test.records.size()));
      // The index places every record where reading finds it, so reading
      // can go on after any of them.
      const auto index = reader->indexRecords();
      ASSERT_TRUE(index.has_value());
      ASSERT_EQ(index->frames(), static_cast<int64_t>(test.records.size()));
      // frame runs to frames() inclusive: after frame 0 every record is read, after the last none.
      for (int64_t frame = 0; frame <= index->frames(); ++frame) {
        const std::vector<std::string> rest(test.records.begin() + frame, test.records.end());
        EXPECT_EQ(readAfter(*reader, *index, frame), rest) << "after " << frame;
        if (frame > 0) {
          // Frames are numbered from 1, so frame 1 locates records[0]; the byte range is exactly
          // the record, without its separator.
          EXPECT_EQ(test.stream.substr(index->offsetOf(frame), index->lengthOf(frame)),
                    test.records[static_cast<std::size_t>(frame) - 1]);
        }
      }
    }
  }
}

// With a 1000-byte limit, the 5000-byte record and the unterminated 3000-byte tail come out empty
// with lastRecordOversized set, while the record of exactly 1000 bytes passes whole.
TEST(FrameRecordReader, OversizedRecordIsHandedOutEmptyAndReadingGoesOn) {
  TempFolder folder;
  const auto file = folder.path() / "stream";
  // The record of exactly the limit ends where a chunk holds only the first
  // nine bytes of its separator: it is still whole.
  const std::string atLimit(1000, 'z');
  writeFile(file, "small" + SEP + atLimit + SEP + std::string(5000, 'x') + SEP + "tail" + SEP +
                      std::string(3000, 'y'));
  // A 64-byte chunk is far smaller than the records, so each one is assembled over many reads.
  auto reader = FrameRecordReader::open(file, {.chunkSize = 64, .maxRecordSize = 1000});
  std::vector<uint8_t> record;
  const std::vector<std::pair<std::string, bool>> expected = {
      {"small", false}, {atLimit, false}, {"", true}, {"tail", false}, {"", true}};
  for (const auto& [text, oversized] : expected) {
    ASSERT_EQ(reader->next(&record), FrameRecordReader::Result::Record);
    EXPECT_EQ(asText(record), text);
    EXPECT_EQ(reader->lastRecordOversized(), oversized);
  }
  EXPECT_EQ(reader->next(&record), FrameRecordReader::Result::End);
  EXPECT_EQ(reader->countRecords(), 5);
  // The index keeps an oversized record's whole length, and reading after it goes on.
  const auto index = reader->indexRecords();
  // Frame 3 is the 5000-byte record (after "small" and atLimit): the index keeps its full length
  // though reading handed it out empty, and oversizedFrames counts it and the 3000-byte tail.
  EXPECT_EQ(index->lengthOf(3), 5000u);
  EXPECT_TRUE(index->oversized(3));
  EXPECT_EQ(index->oversizedFrames(), 2);
  // Reading after frame 3 gives "tail", then the last oversized record as an empty string.
  EXPECT_EQ(readAfter(*reader, *index, 3), (std::vector<std::string>{"tail", ""}));
}

// An open reader needs its file only to open it; open gives no value for a missing path or for a
// folder.
TEST(FrameRecordReader, RewindAndReadingAfterTheNameIsGone) {
  TempFolder folder;
  const auto file = folder.path() / "stream";
  writeFile(file, "one" + SEP + "two" + SEP);
  auto reader = FrameRecordReader::open(file, {.chunkSize = 4});
  // Removed right after open; the reads below must still succeed.
  std::filesystem::remove(file);
  std::vector<uint8_t> record;
  ASSERT_EQ(reader->next(&record), FrameRecordReader::Result::Record);
  EXPECT_EQ(reader->countRecords(), 2);  // counting starts over and rewinds
  ASSERT_EQ(reader->next(&record), FrameRecordReader::Result::Record);
  // Since countRecords rewound, next gives the first record again rather than the second.
  EXPECT_EQ(asText(record), "one");
  EXPECT_FALSE(FrameRecordReader::open(folder.path() / "missing").has_value());
  EXPECT_FALSE(FrameRecordReader::open(folder.path()).has_value()) << "a folder is no data file";
}

}  // namespace
}  // namespace ostrel::playback
