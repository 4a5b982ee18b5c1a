// What a record may cost, whatever its file says: memory that does not grow
// with the number of its pieces, and decode work within a few times the
// back buffer's pixels. Measured by bytes held and by the decoders' own
// reckoning of work, never by time.
#include <gtest/gtest.h>

#include <string>

#include "codec/StreamFormat.h"
#include "platform/image/ImageCodec.h"
#include "playback/AllocationMeter.h"
#include "playback/FrameDecoder.h"
#include "playback/FrameRecordReader.h"
#include "playback/PlaybackFixtures.h"
#include "playback/RecordingSummary.h"
#include "support/CostlyPictures.h"

namespace ostrel::playback {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::AllocationMeter;

Bytes region(int x, int y, const Bytes& payload) {
  Bytes out;
  codec::appendRegionRecord(out, x, y, payload);
  return out;
}

Bytes smallPng(int width, int height) {
  Bytes bgrx(static_cast<std::size_t>(width) * height * 4, 0x90), png;
  EXPECT_TRUE(platform::encodePng({bgrx.data(), width, height, width * 4}, png));
  return png;
}

// A million bare trailers: a million empty pieces in 11 MB, then one region.
Bytes millionTrailers() {
  Bytes record;
  record.reserve(11'000'100);
  for (int i = 0; i < 1'000'000; ++i)
    record.insert(record.end(), codec::REGION_TRAILER.begin(), codec::REGION_TRAILER.end());
  codec::appendRegionRecord(record, 1, 1, smallPng(2, 2));
  return record;
}

TEST(FrameDecoderBounds, AMillionPiecesAreWalkedWithoutHoldingThem) {
  const Bytes record = millionTrailers();
  FrameDecoder decoder;
  ASSERT_TRUE(decoder.Init(64, 48, false, 6));
  const AllocationMeter meter;
  const AppliedFrame applied = decoder.ApplyFrame(record);
  EXPECT_LT(meter.peakAbove(), 256 << 10) << "a list of the pieces alone would be 48 MB";
  EXPECT_EQ(applied.regionsSkipped, 1'000'000);
  EXPECT_EQ(applied.regionsDrawn, 1);
  EXPECT_EQ(applied.changed, (ScreenRect{1, 1, 3, 3}));
}

TEST(FrameDecoderBounds, TheSummaryHoldsTheRecordAndNoMore) {
  testing::TempFolder folder;
  const Bytes record = millionTrailers();
  std::string stream(record.begin(), record.end());
  stream.append(codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  testing::writeFile(folder.path() / "data", stream);
  auto reader = FrameRecordReader::open(folder.path() / "data");
  ASSERT_TRUE(reader);
  RecordingSummary summary;
  const AllocationMeter meter;
  ASSERT_TRUE(summariseRecords(*reader, summary));
  // The record itself (11 MB) with its buffer's growth; the pieces nothing.
  EXPECT_LT(meter.peakAbove(), static_cast<int64_t>(2 * record.size() + (4 << 20)));
  EXPECT_EQ(summary.frames, 1);
  EXPECT_EQ(summary.unframedPieces, 1'000'000);
  EXPECT_EQ(summary.pngRegions, 1);
}

TEST(FrameDecoderBounds, RegionsClaimingHugePicturesAreRefusedBeforeDecoding) {
  // Fifty regions of 16384 × 4096 in 14 KB each: valid pictures, a quarter
  // of a gigabyte of pixels apiece.
  const Bytes huge = test::blackAndWhitePng(16384, 4096, 4096);
  Bytes record;
  for (int i = 0; i < 50; ++i) codec::appendRegionRecord(record, 0, 0, huge);
  FrameDecoder decoder;
  ASSERT_TRUE(decoder.Init(320, 200, false, 6));
  const AllocationMeter meter;
  const AppliedFrame applied = decoder.ApplyFrame(record);
  EXPECT_LT(meter.peakAbove(), 1 << 20);
  EXPECT_EQ(applied.regionsDrawn, 0);
  EXPECT_EQ(applied.regionsOverBudget, 50);
  EXPECT_LE(applied.work, decoder.frameWorkBudget());
}

TEST(FrameDecoderBounds, ARegionLargerThanTheBackBufferIsDecodedOnlyWhereItShows) {
  // 4096 rows claimed, data for the top 48: the rows below are never read.
  const Bytes tall = test::blackAndWhitePng(1024, 4096, 48, 48);
  FrameDecoder decoder;
  ASSERT_TRUE(decoder.Init(1024, 48, false, 6));
  {
    const AllocationMeter meter;
    const AppliedFrame applied = decoder.ApplyFrame(region(0, 0, tall));
    EXPECT_EQ(applied.regionsDrawn, 1);
    EXPECT_EQ(applied.changed, (ScreenRect{0, 0, 1024, 48}));
    EXPECT_EQ(applied.work, 1024 * 48 + kWorkPerRegion);
    EXPECT_LT(meter.peakAbove(), 512 << 10) << "the whole picture would be 16 MB";
  }
  // Shown only from row 4000 on, it would cost nearly every row: refused.
  const AppliedFrame low = decoder.ApplyFrame(region(0, -4000, tall));
  EXPECT_EQ(low.regionsOverBudget, 1);
  EXPECT_EQ(low.changed, ScreenRect{});
  // Wholly above the picture: placed, nothing decoded.
  const AppliedFrame above = decoder.ApplyFrame(region(0, -5000, tall));
  EXPECT_EQ(above.regionsDrawn, 1);
  EXPECT_EQ(above.work, kWorkPerRegion);
}

TEST(FrameDecoderBounds, ZeroPaddedHeadersCostNoMoreThanWhatShows) {
  // A PNG header with zeros after it is no picture at all.
  const Bytes png = test::zeroPaddedPngHeader(16384, 4096, 16384 * 4096 * 3 / 1032 + 100);
  // Zeros are valid JPEG scan data: a 16384 × 4096 picture in 131 KB.
  const Bytes jpeg = test::zeroScanJpeg(16384, 4096, 16384 * 4096 / 512);
  FrameDecoder screen;
  ASSERT_TRUE(screen.Init(640, 480, false, 6));
  {
    const AllocationMeter meter;
    Bytes record = region(0, 0, png);
    codec::appendRegionRecord(record, 0, 0, jpeg);
    const AppliedFrame applied = screen.ApplyFrame(record);
    EXPECT_LT(meter.peakAbove(), 1 << 20);
    EXPECT_EQ(applied.regionsDrawn, 0);
    EXPECT_EQ(applied.regionsSkipped, 2);
    EXPECT_EQ(applied.regionsOverBudget, 1) << "the JPEG's rows down to 480 cost more than the budget";
  }
  // On a back buffer as wide as the picture and 16 rows high, the JPEG's top
  // rows are decoded, and no more.
  FrameDecoder strip;
  ASSERT_TRUE(strip.Init(16384, 16, false, 6));
  const AllocationMeter meter;
  const AppliedFrame applied = strip.ApplyFrame(region(0, 0, jpeg));
  EXPECT_EQ(applied.regionsDrawn, 1);
  EXPECT_EQ(applied.changed, (ScreenRect{0, 0, 16384, 16}));
  EXPECT_EQ(applied.work, 16384 * 16 + kWorkPerRegion);
  EXPECT_LT(meter.peakAbove(), 16384 * 16 * 4 + (2 << 20));
}

TEST(FrameDecoderBounds, EveryRegionCountsAgainstTheRecordsBudget) {
  // 512 × 256 may cost max(4 × 131072, 2^18) = 524288; each 256 × 256
  // region 65536 + 1024, so seven fit and the rest are refused (for 1024
  // each: a header read).
  const Bytes whole = smallPng(256, 256);
  Bytes record;
  for (int i = 0; i < 20; ++i) codec::appendRegionRecord(record, 0, 0, whole);
  FrameDecoder decoder;
  ASSERT_TRUE(decoder.Init(512, 256, false, 6));
  ASSERT_EQ(decoder.frameWorkBudget(), 524288);
  AppliedFrame applied = decoder.ApplyFrame(record);
  EXPECT_EQ(applied.regionsDrawn, 7);
  EXPECT_EQ(applied.regionsOverBudget, 13);
  EXPECT_EQ(applied.work, 7 * (65536 + kWorkPerRegion) + 13 * kWorkPerRegion);
  // The next record has a budget of its own.
  EXPECT_EQ(decoder.ApplyFrame(record).regionsDrawn, 7);

  // Tiny regions pay for their decoder's set-up: a million of them cost no
  // more than the budget's worth.
  const Bytes dot = region(3, 3, smallPng(1, 1));
  Bytes dots;
  for (int i = 0; i < 1000; ++i) dots.insert(dots.end(), dot.begin(), dot.end());
  FrameDecoder small;
  ASSERT_TRUE(small.Init(16, 16, false, 6));
  ASSERT_EQ(small.frameWorkBudget(), kMinimumFrameWork);
  applied = small.ApplyFrame(dots);
  EXPECT_EQ(applied.regionsDrawn, kMinimumFrameWork / (kWorkPerRegion + 1));
  EXPECT_EQ(applied.regionsDrawn + applied.regionsOverBudget, 1000);
  EXPECT_LE(applied.work, kMinimumFrameWork);
}

}  // namespace
}  // namespace ostrel::playback
