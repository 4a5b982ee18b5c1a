#pragma once

#include <spa/buffer/buffer.h>

#include <cstdint>
#include <vector>

#include "platform/ScreenSource.h"

namespace ostrel::platform {

// What one stream has told us of the cursor so far. The bitmap arrives only
// when it changes, so it is kept here between buffers.
// The cursor as one stream shows it: `exists` while it is shown, x and y
// in the stream's picture, the image kept until a new one comes.
using StreamCursor = CursorInfo;

struct CursorChange {
  bool moved = false;     // shown, hidden or moved
  bool newImage = false;  // a new bitmap came
};

// Takes the cursor meta of `buffer` into `cursor`; a new bitmap is given the
// serial after `lastSerial` (which it bumps). A buffer without the meta, and a
// bitmap we cannot read safely, change nothing.
CursorChange readCursorMeta(const spa_buffer& buffer, StreamCursor& cursor, uint32_t& lastSerial);

}  // namespace ostrel::platform
