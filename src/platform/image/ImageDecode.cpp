/*
 * Recognises an image's format from its leading bytes and sends decodeImageArea to the decoder for
 * that format. decodeImage asks that same path for the whole picture and keeps the pixels only
 * when the outcome is Decoded.
 */
#include <algorithm>
#include <climits>

#include "platform/image/ImageCodec.h"
#include "platform/image/ImageDecoders.h"

namespace ostrel::platform {

ImageType detectImageType(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static constexpr uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  static constexpr uint8_t kBmp[] = {'B', 'M'};
  // A payload shorter than the signature never matches, so an empty span comes out Unknown.
  const auto startsWith = [bytes](std::span<const uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
  };
  if (startsWith(kPng)) return ImageType::Png;
  if (startsWith(kJpeg)) return ImageType::Jpeg;
  if (startsWith(kBmp)) return ImageType::Bmp;
  return ImageType::Unknown;
}

DecodeOutcome decodeImageArea(std::span<const uint8_t> bytes, const ScreenRect& wanted,
                              const DecodeLimits& limits, DecodedArea& out) {
  // The reset comes first, so an Unknown type or an early failure leaves no size or area from the
  // last call; bgrx keeps its capacity.
  out.imageWidth = out.imageHeight = 0;
  out.area = {};
  out.work = 0;
  switch (detectImageType(bytes)) {
    case ImageType::Png:
      return detail::decodePng(bytes, wanted, limits, out);
    case ImageType::Jpeg:
      return detail::decodeJpeg(bytes, wanted, limits, out);
    case ImageType::Bmp:
      return detail::decodeBmp(bytes, wanted, limits, out);
    case ImageType::Unknown:
      break;
  }
  return DecodeOutcome::Failed;
}

std::optional<DecodedImage> decodeImage(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
  DecodedArea whole;
  // placeArea clips this rectangle to the picture, so an 800 × 600 image gives the area 0, 0, 800,
  // 600. TooMuchWork also yields nothing here.
  if (decodeImageArea(bytes, {0, 0, INT32_MAX, INT32_MAX}, limits, whole) != DecodeOutcome::Decoded)
    return std::nullopt;
  return DecodedImage{whole.imageWidth, whole.imageHeight, std::move(whole.bgrx)};
}

}  // namespace ostrel::platform
