#pragma once

#include <spa/buffer/buffer.h>

#include <cstdint>
#include <vector>

namespace ostrel::platform {

// What one stream has told us of the cursor so far. The bitmap arrives only
// when it changes, so it is kept here between buffers.
struct StreamCursor {
  bool visible = false;
  int x = 0;  // pointer position in the stream's picture
  int y = 0;
  int hotX = 0;
  int hotY = 0;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // premultiplied 0xAARRGGBB, rows top-down; empty: no image
  uint32_t serial = 0;         // changes with the image
};

struct CursorChange {
  bool moved = false;     // shown, hidden or moved
  bool newImage = false;  // a new bitmap came
};

// Takes the cursor meta of `buffer` into `cursor`; a new bitmap is given the
// serial after `lastSerial` (which it bumps). A buffer without the meta, and a
// bitmap we cannot read safely, change nothing.
CursorChange readCursorMeta(const spa_buffer& buffer, StreamCursor& cursor, uint32_t& lastSerial);

}  // namespace ostrel::platform
