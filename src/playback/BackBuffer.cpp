/*
 * Holds one frame-sized picture of BGRX pixels, with stride width × 4. create checks the size
 * against the default DecodeLimits and allocates, clear paints it opaque black, draw pastes a
 * decoded part clipped to the picture and returns the rectangle written, and copyArea copies a
 * rectangle between two buffers of equal size.
 */
#include "playback/BackBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ostrel::playback {

bool BackBuffer::create(int width, int height) {
  // Released first, so a refused or failed create leaves an empty 0 × 0 picture.
  release();
  const platform::DecodeLimits limits;
  // The pixel count is multiplied in 64 bits, so two sides within maxSide cannot overflow before
  // being checked against maxPixels.
  if (width <= 0 || height <= 0 || width > limits.maxSide || height > limits.maxSide ||
      int64_t{width} * height > limits.maxPixels)
    return false;
  try {
    pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The size is set only after allocation succeeds, so width_ and height_ never describe more
  // bytes than pixels_ holds.
  width_ = width;
  height_ = height;
  clear();
  return true;
}

void BackBuffer::clear() {
  std::fill(pixels_.begin(), pixels_.end(), uint8_t{0});
  // Every fourth byte from index 3 is the X byte, set to 0xFF.
  for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 0xFF;
}

void BackBuffer::release() {
  // Swapping with an empty vector frees the capacity, which clear() on the vector would keep.
  std::vector<uint8_t>().swap(pixels_);
  width_ = 0;
  height_ = 0;
}

ScreenRect BackBuffer::draw(const platform::DecodedArea& part, int x, int y) {
  const int width = part.area.width();
  const int height = part.area.height();
  // A part holding fewer than width × height × 4 bytes draws nothing.
  if (width <= 0 || height <= 0 ||
      part.bgrx.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return {};
  // In 64 bits: x and y come from the stream, the sizes from the image. The
  // part's own top-left pixel goes where it lies in the whole picture.
  const int64_t partX = int64_t{x} + part.area.left;
  const int64_t partY = int64_t{y} + part.area.top;
  // Clipping example: x = −10, area.left = 0, part width 100, picture width 50 gives left 0 and
  // right min(90, 50) = 50, and the source row starts at column left − partX = 10.
  const int64_t left = std::max<int64_t>(partX, 0);
  const int64_t top = std::max<int64_t>(partY, 0);
  const int64_t right = std::min<int64_t>(partX + width, width_);
  const int64_t bottom = std::min<int64_t>(partY + height, height_);
  if (left >= right || top >= bottom) return {};

  const std::size_t partStride = static_cast<std::size_t>(width) * 4;
  const std::size_t rowBytes = static_cast<std::size_t>(right - left) * 4;
  for (int64_t row = top; row < bottom; ++row) {
    const uint8_t* src = part.bgrx.data() + static_cast<std::size_t>(row - partY) * partStride +
                         static_cast<std::size_t>(left - partX) * 4;
    uint8_t* dst =
        pixels_.data() + static_cast<std::size_t>(row) * stride() + static_cast<std::size_t>(left) * 4;
    std::memcpy(dst, src, rowBytes);
  }
  // Right and bottom are exclusive, as in the row loop.
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
          static_cast<int32_t>(bottom)};
}

void BackBuffer::copyArea(const BackBuffer& from, const ScreenRect& area) {
  // Buffers of different sizes are left untouched; with equal strides one byte offset serves both.
  if (from.width_ != width_ || from.height_ != height_) return;
  const int left = std::max(area.left, 0);
  const int top = std::max(area.top, 0);
  const int right = std::min(area.right, width_);
  const int bottom = std::min(area.bottom, height_);
  if (left >= right || top >= bottom) return;
  const std::size_t offset = static_cast<std::size_t>(left) * 4;
  const std::size_t rowBytes = static_cast<std::size_t>(right - left) * 4;
  for (int row = top; row < bottom; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * stride() + offset;
    std::memcpy(pixels_.data() + at, from.pixels_.data() + at, rowBytes);
  }
}

}  // namespace ostrel::playback
