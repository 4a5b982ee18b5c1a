/*
 * Keeps a BGRX copy of the player's back buffer with a premultiplied BGRA overlay blended on top,
 * plus the rectangle helpers it clips with. create builds an opaque black picture and blends the
 * overlay over all of it. Each update copies only the changed rows from the back buffer and then
 * blends the overlay again over that area. Overlay pixels are therefore blended over freshly
 * copied source bytes each time, never over an earlier blend.
 */
#include "export/ComposedPicture.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ostrel::video {

ScreenRect intersection(const ScreenRect& a, const ScreenRect& b) {
  const ScreenRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give left > right or top > bottom. (0,0,5,5) and (7,0,9,5) give
  // left 7 and right 5, which is reported as (0,0,0,0).
  return isEmpty(r) ? ScreenRect{} : r;
}

ScreenRect unionOf(const ScreenRect& a, const ScreenRect& b) {
  if (isEmpty(a)) return b;
  if (isEmpty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

bool ComposedPicture::create(int width, int height, OverlayLayer overlay) {
  if (width <= 0 || height <= 0) return false;
  try {
    // The size_t product avoids int overflow. On failure width_ and height_ keep their old values.
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Sets every pixel's fourth byte to 0xFF, so the picture starts opaque black.
  for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 0xFF;
  width_ = width;
  height_ = height;
  const std::size_t layerBytes =
      overlay.empty() ? 0 : static_cast<std::size_t>(overlay.area.width()) * overlay.area.height() * 4;
  // An overlay whose byte count is not 4 per pixel of its area is dropped, so layOverlay can index
  // bgra by that area alone.
  overlay_ = overlay.bgra.size() == layerBytes ? std::move(overlay) : OverlayLayer{};
  layOverlay(whole());
  return true;
}

ScreenRect ComposedPicture::update(const playback::BackBuffer& source, const ScreenRect& changed) {
  const ScreenRect area = intersection(changed, whole());
  // A source of another size returns empty and copies nothing.
  if (isEmpty(area) || source.width() != width_ || source.height() != height_) return {};
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  const std::size_t offset = static_cast<std::size_t>(area.left) * 4;
  const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * 4;
  for (int row = area.top; row < area.bottom; ++row) {
    // Both buffers have the stride width × 4, so one offset addresses the same pixel in each.
    const std::size_t at = static_cast<std::size_t>(row) * stride + offset;
    std::memcpy(pixels_.data() + at, source.pixels() + at, rowBytes);
  }
  layOverlay(area);
  return area;
}

void ComposedPicture::layOverlay(const ScreenRect& area) {
  if (overlay_.empty()) return;
  // Clipped to the overlay's area and to the picture, so an overlay lying partly off screen
  // touches only what lies inside.
  const ScreenRect covered = intersection(intersection(area, overlay_.area), whole());
  if (isEmpty(covered)) return;
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  const std::size_t layerStride = static_cast<std::size_t>(overlay_.area.width()) * 4;
  for (int y = covered.top; y < covered.bottom; ++y) {
    uint8_t* out =
        pixels_.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(covered.left) * 4;
    const uint8_t* in = overlay_.bgra.data() + static_cast<std::size_t>(y - overlay_.area.top) * layerStride +
                        static_cast<std::size_t>(covered.left - overlay_.area.left) * 4;
    for (int x = covered.left; x < covered.right; ++x, out += 4, in += 4) {
      // Source over, premultiplied: what painting the text on the picture gives.
      const unsigned keep = 255u - in[3];
      // Each channel becomes in + out × (255 − alpha) / 255, rounded. With alpha 128, in 100 and
      // out 200: 100 + 25527 / 255 = 200.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(in[c] + (out[c] * keep + 127) / 255);
    }
  }
}

}  // namespace ostrel::video
