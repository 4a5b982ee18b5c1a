// Hostile region payloads: bytes go through the region walker, the image
// decoders (PNG, JPEG, BMP, whole or in part) and the frame decoder. The
// first byte picks the road in, so that the fuzzer reaches the decoders with
// and without the region framing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AllocationWatch.h"
#include "FuzzCheck.h"
#include "codec/StreamFormat.h"
#include "platform/image/ImageCodec.h"
#include "playback/FrameDecoder.h"

namespace {

using ostrel::ScreenRect;

// A small good picture of each compressed kind: whatever a hostile payload
// did to a decoder, the next good one must still decode.
const std::vector<std::vector<uint8_t>>& goodPictures() {
  static const auto pictures = [] {
    std::vector<uint8_t> bgrx(16 * 8 * 4, 0x80);
    const ostrel::platform::BgrxView view{bgrx.data(), 16, 8, 16 * 4};
    std::vector<std::vector<uint8_t>> encoded(2);
    FUZZ_CHECK(ostrel::platform::encodeJpeg(view, 90, encoded[0]));
    FUZZ_CHECK(ostrel::platform::encodePng(view, encoded[1]));
    return encoded;
  }();
  return pictures;
}

// What a decode may hold besides the part it returns, whatever the picture
// claims: a row of the widest picture, the decoders' own tables and buffers,
// a multi-scan JPEG's coefficients within the work allowed, and an ancillary
// PNG chunk of up to 8 MB. A whole picture of the largest size is 256 MB.
constexpr int64_t kDecodeMemory = int64_t{12} << 20;

constexpr int kFrameWidth = 64;
constexpr int kFrameHeight = 48;

int16_t int16At(ostrel::codec::Bytes bytes, std::size_t at) {
  return static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void checkApplied(const ostrel::playback::FrameDecoder& decoder,
                  const ostrel::playback::AppliedFrame& applied) {
  const auto& c = applied.changed;
  FUZZ_CHECK(c.left >= 0 && c.top >= 0 && c.right <= kFrameWidth && c.bottom <= kFrameHeight);
  FUZZ_CHECK(applied.work >= 0 && applied.work <= decoder.frameWorkBudget());
  FUZZ_CHECK(applied.regionsOverBudget <= applied.regionsSkipped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ostrel::codec::Bytes rest(data + 1, size - 1);
  ostrel::playback::FrameDecoder decoder;
  decoder.Init(kFrameWidth, kFrameHeight, true, 6);
  const ostrel::platform::DecodeLimits smallLimits{1024, 1 << 20};
  switch (data[0] % 4) {
    case 0: {
      const auto image = ostrel::platform::decodeImage(rest, smallLimits);
      if (image)
        FUZZ_CHECK(image->width > 0 && image->height > 0 && image->width <= 1024 && image->height <= 1024 &&
                   image->bgrx.size() == static_cast<std::size_t>(image->width) * image->height * 4);
      for (const auto& good : goodPictures()) FUZZ_CHECK(ostrel::platform::decodeImage(good).has_value());
      break;
    }
    case 1: {
      for (const auto& slice : ostrel::codec::RegionPieces(rest))
        FUZZ_CHECK(slice.bytes.data() >= rest.data() &&
                   slice.bytes.data() + slice.bytes.size() <= rest.data() + rest.size());
      const fuzz::AllocationWatch watch;
      checkApplied(decoder, decoder.ApplyFrame(rest));
      FUZZ_CHECK(watch.peakAbove() <= kDecodeMemory + kFrameWidth * kFrameHeight * 4);
      break;
    }
    case 2: {
      // One byte of position, then one region's payload.
      if (rest.empty()) break;
      std::vector<uint8_t> record;
      const int x = static_cast<int8_t>(rest[0]);
      ostrel::codec::appendRegionRecord(record, x, x / 2, rest.subspan(1));
      const fuzz::AllocationWatch watch;
      checkApplied(decoder, decoder.ApplyFrame(record));
      FUZZ_CHECK(watch.peakAbove() <= kDecodeMemory + kFrameWidth * kFrameHeight * 4);
      break;
    }
    case 3: {
      // Part of a picture: four 16-bit sides and a work limit, then the picture.
      if (rest.size() < 9) break;
      const ScreenRect wanted{int16At(rest, 0), int16At(rest, 2), int16At(rest, 4), int16At(rest, 6)};
      auto limits = smallLimits;
      limits.maxWork = int64_t{rest[8]} << 12;
      const auto payload = rest.subspan(9);
      ostrel::platform::DecodedArea part;
      const fuzz::AllocationWatch watch;
      const auto outcome = ostrel::platform::decodeImageArea(payload, wanted, limits, part);
      const int64_t partBytes = int64_t{std::max(part.area.width(), 0)} * std::max(part.area.height(), 0) * 4;
      FUZZ_CHECK(watch.peakAbove() <= kDecodeMemory + partBytes);
      if (outcome == ostrel::platform::DecodeOutcome::Failed) break;
      FUZZ_CHECK(part.imageWidth > 0 && part.imageHeight > 0 && part.imageWidth <= 1024 &&
                 part.imageHeight <= 1024);
      const ScreenRect& a = part.area;
      if (a.width() > 0) {
        FUZZ_CHECK(a.left >= std::max(wanted.left, 0) && a.top >= std::max(wanted.top, 0));
        FUZZ_CHECK(a.right <= std::min(wanted.right, part.imageWidth) &&
                   a.bottom <= std::min(wanted.bottom, part.imageHeight));
        FUZZ_CHECK(a.height() > 0);
      } else {
        FUZZ_CHECK(a == ScreenRect{});
      }
      if (outcome == ostrel::platform::DecodeOutcome::TooMuchWork) {
        FUZZ_CHECK(part.work > limits.maxWork);
        break;
      }
      FUZZ_CHECK(part.work <= limits.maxWork);
      FUZZ_CHECK(part.bgrx.size() == static_cast<std::size_t>(partBytes));
      // The part is that part of the whole picture, where the whole decodes.
      if (const auto whole = ostrel::platform::decodeImage(payload, smallLimits)) {
        FUZZ_CHECK(whole->width == part.imageWidth && whole->height == part.imageHeight);
        for (int y = a.top; y < a.bottom; ++y)
          FUZZ_CHECK(std::equal(part.bgrx.begin() + int64_t{y - a.top} * a.width() * 4,
                                part.bgrx.begin() + int64_t{y - a.top + 1} * a.width() * 4,
                                whole->bgrx.begin() + (int64_t{y} * whole->width + a.left) * 4));
      }
      break;
    }
  }
  return 0;
}
