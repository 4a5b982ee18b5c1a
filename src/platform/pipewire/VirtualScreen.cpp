/*
 * Holds the BGRX mirror of the virtual screen and one changed flag per row. arrange() must run
 * first: it places each stream's area, sizes the mirror and marks every row changed. apply()
 * writes a stream's newest picture into its area and flags the rows it wrote. handOutRow() copies
 * a full row out and clears its flag, while copyOut() copies a rectangle and leaves the flags
 * alone.
 */
#include "platform/pipewire/VirtualScreen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/pipewire/VideoBuffer.h"

namespace ostrel::platform {

namespace {

// 16384 × 16384 pixels (1 GiB) at most, more than any row of monitors.
constexpr std::size_t kMaxPixels = std::size_t{16384} * 16384;

int scaled(int logical, int picture, int logicalSize) {
  // Example: logical x 1920, with a 3840-wide picture of a 1920-wide logical output, gives 3840. A
  // logical size of 0 leaves x as picture pixels.
  if (logicalSize <= 0 || picture == logicalSize) return logical;
  return static_cast<int>(std::lround(double(logical) * picture / logicalSize));
}

}  // namespace

bool VirtualScreen::arrange(std::span<const StreamGeometry> streams) {
  width_ = height_ = 0;
  pixels_.clear();
  rowChanged_.clear();
  areas_.clear();
  if (streams.empty()) return false;
  for (const StreamGeometry& s : streams) {
    const int left = scaled(s.x, s.pictureWidth, s.logicalWidth);
    const int top = scaled(s.y, s.pictureHeight, s.logicalHeight);
    areas_.push_back({left, top, left + s.pictureWidth, top + s.pictureHeight});
  }
  ScreenRect box = areas_.front();
  for (const ScreenRect& a : areas_) {
    box = {std::min(box.left, a.left), std::min(box.top, a.top), std::max(box.right, a.right),
           std::max(box.bottom, a.bottom)};
  }
  // Example: streams at (-1920,0) 1920x1080 and (0,0) 2560x1440 give a box from x -1920 to 2560.
  // Once shifted, their areas start at x 0 and 1920, and the screen is 4480x1440.
  for (ScreenRect& a : areas_)
    a = {a.left - box.left, a.top - box.top, a.right - box.left, a.bottom - box.top};
  const int64_t width = int64_t{box.right} - box.left, height = int64_t{box.bottom} - box.top;
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 ||
      std::size_t(width * height) > kMaxPixels || !pixels_.assign(std::size_t(width * height) * 4)) {
    areas_.clear();
    return false;
  }
  width_ = int(width);
  height_ = int(height);
  // Every row starts as changed, since nothing has been handed out from the new mirror yet.
  rowChanged_.assign(std::size_t(height_), 1);
  return true;
}

void VirtualScreen::apply(std::size_t stream, const PictureRows& picture,
                          const std::vector<ScreenRect>* damage) {
  const ScreenRect& area = areas_[stream];
  // A picture larger than the area arrange() gave its stream is clipped to that area, so writes
  // never reach a neighbour's area.
  const int width = std::min(picture.width, area.width());
  const int height = std::min(picture.height, area.height());
  if (width <= 0 || height <= 0) return;
  const auto source = [&](int x, int y) {
    return picture.firstRow + std::size_t(y) * picture.stride + std::size_t(x) * 4;
  };
  if (damage != nullptr) {
    for (const ScreenRect& r : *damage) {
      const int left = std::max(r.left, 0), right = std::min(r.right, width);
      if (left >= right) continue;
      // Damage rectangles are clipped to the same width and height, then their rows are converted
      // straight into the mirror without comparing.
      for (int y = std::max(r.top, 0); y < std::min(r.bottom, height); ++y) {
        convertRow(source(left, y), right - left, picture.order, pixel(area.left + left, area.top + y));
        rowChanged_[std::size_t(area.top + y)] = 1;
      }
    }
    return;
  }
  // Without damage the rows that differ are the changed ones.
  const std::size_t bytes = std::size_t(width) * 4;
  scratchRow_.resize(bytes);
  for (int y = 0; y < height; ++y) {
    convertRow(source(0, y), width, picture.order, scratchRow_.data());
    uint8_t* mirrored = pixel(area.left, area.top + y);
    if (std::memcmp(mirrored, scratchRow_.data(), bytes) == 0) continue;
    std::memcpy(mirrored, scratchRow_.data(), bytes);
    rowChanged_[std::size_t(area.top + y)] = 1;
  }
}

void VirtualScreen::copyOut(const ScreenRect& clipped, PixelTarget target) const {
  const std::size_t bytes = std::size_t(clipped.width()) * 4;
  for (int row = 0; row < clipped.height(); ++row)
    std::memcpy(target.firstRow + row * target.stride, pixel(clipped.left, clipped.top + row), bytes);
}

void VirtualScreen::handOutRow(int y, uint8_t* bgrx) {
  std::memcpy(bgrx, pixel(0, y), std::size_t(width_) * 4);
  rowChanged_[std::size_t(y)] = 0;
}

}  // namespace ostrel::platform
