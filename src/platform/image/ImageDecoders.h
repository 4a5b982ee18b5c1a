#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <span>

#include "platform/image/ImageCodec.h"

// One decoder per format behind decodeImageArea. Each checks the header's
// sizes against the limits, the bytes at hand and the work it is allowed
// before it allocates or decodes anything.
namespace ostrel::platform::detail {

DecodeOutcome decodePng(std::span<const uint8_t> bytes, const ScreenRect& wanted, const DecodeLimits& limits,
                        DecodedArea& out);
DecodeOutcome decodeJpeg(std::span<const uint8_t> bytes, const ScreenRect& wanted, const DecodeLimits& limits,
                         DecodedArea& out);
DecodeOutcome decodeBmp(std::span<const uint8_t> bytes, const ScreenRect& wanted, const DecodeLimits& limits,
                        DecodedArea& out);

// True when a picture of width × height is allowed (both sides positive).
inline bool withinLimits(int64_t width, int64_t height, const DecodeLimits& limits) {
  return width > 0 && height > 0 && width <= limits.maxSide && height <= limits.maxSide &&
         width * height <= limits.maxPixels;
}

// Records the picture's size in `out` and the part of `wanted` inside it
// (all zero when none is).
inline void placeArea(DecodedArea& out, int width, int height, const ScreenRect& wanted) {
  out.imageWidth = width;
  out.imageHeight = height;
  const ScreenRect area{std::max(wanted.left, 0), std::max(wanted.top, 0), std::min(wanted.right, width),
                        std::min(wanted.bottom, height)};
  out.area = area.left < area.right && area.top < area.bottom ? area : ScreenRect{};
  out.work = 0;
}

// Sizes `out.bgrx` for its area; false when the memory cannot be had.
inline bool allocateArea(DecodedArea& out) {
  try {
    out.bgrx.resize(static_cast<std::size_t>(out.area.width()) * static_cast<std::size_t>(out.area.height()) *
                    4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

inline bool areaEmpty(const DecodedArea& out) { return out.area.width() <= 0; }

// The fourth byte of every decoded pixel: opaque, so the picture can be shown
// as a 0xFFRRGGBB image without a copy.
inline constexpr uint8_t kOpaque = 0xFF;

}  // namespace ostrel::platform::detail
