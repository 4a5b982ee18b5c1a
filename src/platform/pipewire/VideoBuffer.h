#pragma once

#include <spa/buffer/buffer.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ScreenRect.h"
#include "platform/pipewire/VideoFormat.h"

namespace ostrel::platform {

// The picture in one buffer, checked against the memory the buffer really has.
struct BufferPicture {
  enum class Kind {
    Picture,     // pixels to read
    CursorOnly,  // an empty or corrupted chunk: the pixels stay as they were
    Broken,      // a buffer we cannot read safely; `fault` says why
  };
  Kind kind = Kind::Broken;
  const uint8_t* firstRow = nullptr;  // top-left pixel of the picture (after the crop)
  std::size_t stride = 0;
  int width = 0;  // of the picture, at most the format's size
  int height = 0;
  int cropLeft = 0;  // where the picture starts in the buffer
  int cropTop = 0;
  std::string fault;
};

BufferPicture readBufferPicture(const spa_buffer& buffer, const VideoFormat& format);

// Appends the damaged rectangles of `buffer` (in picture coordinates, clipped
// to it) to `rects`. False when the buffer carries no damage meta, so only a
// comparison can tell what changed.
bool readBufferDamage(const spa_buffer& buffer, const BufferPicture& picture, std::vector<ScreenRect>& rects);

// Writes `width` pixels of `order` as BGRX with X = 0.
void convertRow(const uint8_t* source, int width, PixelOrder order, uint8_t* bgrx);

}  // namespace ostrel::platform
