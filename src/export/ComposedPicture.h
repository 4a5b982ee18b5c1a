#pragma once

#include <cstdint>
#include <vector>

#include "export/OverlayLayer.h"
#include "platform/ScreenRect.h"
#include "platform/image/ImageCodec.h"
#include "playback/BackBuffer.h"

namespace ostrel::video {

// The picture the player shows at 1:1: the decoder's back buffer with the
// overlay laid over it. Kept up to date area by area, never rebuilt whole.
class ComposedPicture {
 public:
  // A black picture of the back buffer's size; the overlay is clipped to it.
  bool create(int width, int height, OverlayLayer overlay);

  // Takes `changed` from `source` (of the same size) and lays the overlay
  // over it again where it covered; returns the area that now differs, empty
  // when none.
  ScreenRect update(const playback::BackBuffer& source, const ScreenRect& changed);

  platform::BgrxView view() const {
    return {pixels_.data(), width_, height_, static_cast<std::ptrdiff_t>(width_) * 4};
  }
  // Everything, as a first picture needs.
  ScreenRect whole() const { return {0, 0, width_, height_}; }

 private:
  void layOverlay(const ScreenRect& area);

  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
  OverlayLayer overlay_;
};

// The part of `a` inside `b`; empty (0,0,0,0) when they do not meet.
ScreenRect intersection(const ScreenRect& a, const ScreenRect& b);
// The smallest rectangle holding both; an empty one adds nothing.
ScreenRect unionOf(const ScreenRect& a, const ScreenRect& b);
inline bool isEmpty(const ScreenRect& r) { return r.width() <= 0 || r.height() <= 0; }

}  // namespace ostrel::video
