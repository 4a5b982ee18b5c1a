#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ScreenRect.h"
#include "platform/ScreenSource.h"
#include "platform/ZeroedBytes.h"
#include "platform/pipewire/VideoFormat.h"

namespace ostrel::platform {

// Rows of one stream's picture as they lie in its buffer.
struct PictureRows {
  const uint8_t* firstRow = nullptr;
  std::size_t stride = 0;
  int width = 0;
  int height = 0;
  PixelOrder order = PixelOrder::Bgrx;
};

// A stream's logical place on the desktop and the size of its pictures.
struct StreamGeometry {
  int x = 0;
  int y = 0;
  int logicalWidth = 0;  // 0: the picture's own size
  int logicalHeight = 0;
  int pictureWidth = 0;
  int pictureHeight = 0;
  bool operator==(const StreamGeometry&) const = default;
};

// The mirror of a screen made of several streams' pictures, in BGRX, with a
// mark per row that says whether the row changed since it was last handed
// out. Pictures are pushed in; nothing here waits or talks to PipeWire.
class VirtualScreen {
 public:
  // Places the streams (each at its logical position scaled by picture size
  // ÷ logical size) and sizes the mirror to their bounding box, all black and
  // every row marked. False when that is too large to keep.
  bool arrange(std::span<const StreamGeometry> streams);

  int width() const { return width_; }
  int height() const { return height_; }
  const ScreenRect& area(std::size_t stream) const { return areas_[stream]; }

  // Copies stream `stream`'s picture into the mirror: only the `damage`
  // rectangles (picture coordinates) when given, else the rows that differ.
  // Marks the rows it changed.
  void apply(std::size_t stream, const PictureRows& picture, const std::vector<ScreenRect>* damage);

  // `clipped` lies inside the screen.
  void copyOut(const ScreenRect& clipped, PixelTarget target) const;
  // Copies full row `y` and clears its mark.
  void handOutRow(int y, uint8_t* bgrx);
  bool rowChanged(int y) const { return rowChanged_[static_cast<std::size_t>(y)] != 0; }

 private:
  uint8_t* pixel(int x, int y) {
    return pixels_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x) * 4;
  }
  const uint8_t* pixel(int x, int y) const {
    return pixels_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x) * 4;
  }

  int width_ = 0;
  int height_ = 0;
  ZeroedBytes pixels_;
  std::vector<uint8_t> rowChanged_;
  std::vector<ScreenRect> areas_;
  std::vector<uint8_t> scratchRow_;
};

}  // namespace ostrel::platform
