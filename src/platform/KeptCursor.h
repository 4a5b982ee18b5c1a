#pragma once

#include "platform/ScreenSource.h"

namespace ostrel::platform {

// Hands out the cursor a source keeps between queries, moved by (dx, dy)
// into screen coordinates. The caller's pixels are left alone when they
// already hold this image, so an unchanged cursor costs no copy.
inline bool handOutKeptCursor(const CursorInfo& kept, int dx, int dy, CursorInfo& out) {
  if (out.serial != kept.serial || out.argb.size() != kept.argb.size())
    out.argb.assign(kept.argb.begin(), kept.argb.end());
  out.serial = kept.serial;
  out.x = kept.x + dx;
  out.y = kept.y + dy;
  out.hotX = kept.hotX;
  out.hotY = kept.hotY;
  out.width = kept.width;
  out.height = kept.height;
  out.exists = true;
  return true;
}

}  // namespace ostrel::platform
