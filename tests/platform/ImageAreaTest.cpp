// Decoding part of a picture: what a region of a recording needs when only
// part of it lands on the picture being rebuilt. The work a decode may cost
// is known from the header before any pixel is made.
#include <gtest/gtest.h>

#include <climits>

#include "platform/image/ImageCodec.h"
#include "support/BmpFixture.h"
#include "support/CostlyPictures.h"
#include "support/TestPictures.h"

namespace ostrel::platform {
namespace {

using Bytes = std::vector<uint8_t>;

// The part `area` of a whole decoded picture.
Bytes crop(const DecodedImage& whole, const ScreenRect& area) {
  Bytes out;
  for (int y = area.top; y < area.bottom; ++y) {
    const auto row = whole.bgrx.begin() + (static_cast<std::ptrdiff_t>(y) * whole.width + area.left) * 4;
    out.insert(out.end(), row, row + static_cast<std::ptrdiff_t>(area.width()) * 4);
  }
  return out;
}

TEST(ImageArea, GivesThePartOfTheWholePictureClippedToIt) {
  const auto picture = test::makeTestPicture(45, 30);
  Bytes png, jpeg;
  ASSERT_TRUE(encodePng(picture.view(), png));
  ASSERT_TRUE(encodeJpeg(picture.view(), 90, jpeg));
  test::ByteRows rows24;
  for (int y = 29; y >= 0; --y) {
    Bytes row;
    for (int x = 0; x < 45; ++x) {
      const uint8_t* p = &picture.bgrx[static_cast<std::size_t>(y * 45 + x) * 4];
      row.insert(row.end(), {p[0], p[1], p[2]});
    }
    row.resize(136, 0);  // rows padded to four bytes
    rows24.push_back(row);
  }
  Bytes bmp = test::makeBmp({45, 30, 24, 0, {}, rows24});

  struct Want {
    ScreenRect wanted;
    ScreenRect area;
  };
  const std::vector<Want> parts = {
      {{0, 0, 45, 30}, {0, 0, 45, 30}},
      {{5, 7, 20, 9}, {5, 7, 20, 9}},
      {{-10, -3, 12, 4}, {0, 0, 12, 4}},
      {{40, 25, 100, 100}, {40, 25, 45, 30}},
      {{INT32_MIN, 29, INT32_MAX, 31}, {0, 29, 45, 30}},
  };
  for (const Bytes* bytes : {&png, &jpeg, &bmp}) {
    const auto whole = decodeImage(*bytes);
    ASSERT_TRUE(whole);
    for (const auto& part : parts) {
      DecodedArea out;
      ASSERT_EQ(decodeImageArea(*bytes, part.wanted, {}, out), DecodeOutcome::Decoded);
      EXPECT_EQ(out.imageWidth, 45);
      EXPECT_EQ(out.imageHeight, 30);
      EXPECT_EQ(out.area, part.area);
      EXPECT_EQ(out.bgrx, crop(*whole, part.area)) << part.area.left << "," << part.area.top;
    }
    // A part beside the picture: its header is read, no pixel.
    for (const ScreenRect beside :
         {ScreenRect{45, 0, 90, 30}, ScreenRect{0, -30, 45, 0}, ScreenRect{3, 3, 3, 9}}) {
      DecodedArea out;
      ASSERT_EQ(decodeImageArea(*bytes, beside, {}, out), DecodeOutcome::Decoded);
      EXPECT_EQ(out.area, ScreenRect{});
      EXPECT_EQ(out.work, 0);
    }
  }
}

TEST(ImageArea, RowsBelowThePartAreNeverRead) {
  // 4096 rows claimed, data for the first 48 only.
  const Bytes png = test::blackAndWhitePng(1024, 4096, 48, 48);
  EXPECT_FALSE(decodeImage(png)) << "the whole picture is cut short";
  DecodedArea out;
  ASSERT_EQ(decodeImageArea(png, {0, 0, 1024, 48}, {}, out), DecodeOutcome::Decoded);
  EXPECT_EQ(out.area, (ScreenRect{0, 0, 1024, 48}));
  EXPECT_EQ(out.work, 1024 * 48);
  ASSERT_EQ(decodeImageArea(png, {100, 40, 200, 48}, {}, out), DecodeOutcome::Decoded);
  EXPECT_EQ(out.bgrx.size(), 100u * 8 * 4);
  EXPECT_EQ(out.work, 1024 * 48) << "rows above the part are read, at full width";
  EXPECT_EQ(decodeImageArea(png, {0, 0, 1024, 49}, {}, out), DecodeOutcome::Failed);
}

TEST(ImageArea, WorkIsKnownFromTheHeaderAndRefusedBeyondTheLimit) {
  // 16384 × 4096 in 14 KB: within the size limits, and valid to the end.
  const Bytes png = test::blackAndWhitePng(16384, 4096, 4096);
  ASSERT_LT(png.size(), 16000u);
  DecodeLimits limits;
  limits.maxWork = 16384 * 100 - 1;
  DecodedArea out;
  EXPECT_EQ(decodeImageArea(png, {0, 0, 640, 100}, limits, out), DecodeOutcome::TooMuchWork);
  EXPECT_EQ(out.work, 16384 * 100);
  EXPECT_TRUE(out.bgrx.empty()) << "refused before anything was made";
  limits.maxWork = 16384 * 100;
  ASSERT_EQ(decodeImageArea(png, {0, 0, 640, 100}, limits, out), DecodeOutcome::Decoded);
  EXPECT_EQ(out.bgrx.size(), 640u * 100 * 4);
  EXPECT_EQ(out.bgrx[4 * 639], 0xFF);

  // Interlaced pictures are read whole whatever part is wanted.
  Bytes interlaced = test::pngSignatureAndHeader(300, 200, 1, 0, 1);
  test::appendPngChunk(interlaced, "IDAT", Bytes(100, 0x55));
  EXPECT_EQ(decodeImageArea(interlaced, {0, 0, 10, 10}, {.maxWork = 300 * 200 - 1}, out),
            DecodeOutcome::TooMuchWork);
  EXPECT_EQ(out.work, 300 * 200);

  // A bitmap is read only where the part is.
  const Bytes bmp = test::makeBmp({300, 200, 8, 0, Bytes(256 * 4, 0), test::ByteRows(200, Bytes(300, 7))});
  ASSERT_EQ(decodeImageArea(bmp, {290, 190, 400, 400}, {.maxWork = 100}, out), DecodeOutcome::Decoded);
  EXPECT_EQ(out.work, 100);
}

TEST(ImageArea, ZerosAfterAHeaderAreNoPicture) {
  // Enough bytes for the count of a 16384 × 4096 RGB picture, none of them
  // image data: refused from the header, before anything is made.
  const Bytes png = test::zeroPaddedPngHeader(16384, 4096, 16384 * 4096 * 3 / 1032 + 100);
  DecodedArea out;
  EXPECT_EQ(decodeImageArea(png, {0, 0, 64, 48}, {}, out), DecodeOutcome::Failed);
  EXPECT_TRUE(out.bgrx.empty());
  EXPECT_FALSE(decodeImage(png));
  // Zeros after a real picture are slack, as before.
  const auto picture = test::makeTestPicture(20, 7);
  Bytes small;
  ASSERT_TRUE(encodePng(picture.view(), small));
  small.resize(small.size() + 5000, 0);
  EXPECT_TRUE(decodeImage(small));

  // Zeros are valid JPEG scan data, a block for every few bits: 131 KB hold
  // a 16384 × 4096 picture as far as bytes go. Only the rows wanted are
  // decoded, and a limit on the work refuses it outright.
  const Bytes jpeg = test::zeroScanJpeg(16384, 4096, 16384 * 4096 / 512);
  ASSERT_EQ(decodeImageArea(jpeg, {0, 0, 16384, 16}, {}, out), DecodeOutcome::Decoded);
  EXPECT_EQ(out.work, 16384 * 16);
  EXPECT_EQ(out.bgrx.size(), 16384u * 16 * 4);
  EXPECT_EQ(decodeImageArea(jpeg, {0, 0, 640, 480}, {.maxWork = 640 * 480 * 8}, out),
            DecodeOutcome::TooMuchWork);
}

}  // namespace
}  // namespace ostrel::platform
