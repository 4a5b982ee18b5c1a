/*
 * Converts one rectangle of a BGRX picture into BT.601 limited-range yuv420p inside an AVFrame, in
 * 2 × 2 blocks. Each pixel gets its own luma. Each block shares one U and one V, taken from its
 * averaged colour. Source coordinates are clamped to the last column and row, so padding past odd
 * sides repeats the edge.
 */
#include "export/Bt601.h"

#include <algorithm>
#include <cstdint>

namespace ostrel::video {

namespace {

inline uint8_t lumaOf(int b, int g, int r) {
  // Black gives (0 + 128) >> 8 + 16 = 16, and white gives (220 × 255 + 128) >> 8 + 16 = 235, the
  // limited range.
  return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

}  // namespace

void convertToYuv420(const platform::BgrxView& source, const ScreenRect& area, AVFrame& frame) {
  // Rounding the left and top down and the right and bottom up to even keeps whole chroma blocks.
  // An area from 3 to 5 becomes 2 to 6.
  const int left = std::max(area.left, 0) & ~1;
  const int top = std::max(area.top, 0) & ~1;
  const int right = std::min((area.right + 1) & ~1, frame.width);
  const int bottom = std::min((area.bottom + 1) & ~1, frame.height);
  const int lastX = source.width - 1;
  const int lastY = source.height - 1;
  for (int y = top; y < bottom; y += 2) {
    const uint8_t* rows[2] = {source.firstRow + std::min(y, lastY) * source.stride,
                              source.firstRow + std::min(y + 1, lastY) * source.stride};
    uint8_t* luma[2] = {frame.data[0] + y * frame.linesize[0], frame.data[0] + (y + 1) * frame.linesize[0]};
    uint8_t* u = frame.data[1] + (y / 2) * frame.linesize[1];
    uint8_t* v = frame.data[2] + (y / 2) * frame.linesize[2];
    for (int x = left; x < right; x += 2) {
      // Byte offsets into the rows, at 4 bytes per BGRX pixel, with columns past the edge clamped.
      const int columns[2] = {std::min(x, lastX) * 4, std::min(x + 1, lastX) * 4};
      int b = 0, g = 0, r = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const uint8_t* p = rows[dy] + columns[dx];
          luma[dy][x + dx] = lumaOf(p[0], p[1], p[2]);
          b += p[0], g += p[1], r += p[2];
        }
      }
      // Chroma of the 2 × 2 block's average, rounded.
      b = (b + 2) >> 2, g = (g + 2) >> 2, r = (r + 2) >> 2;
      // For grey (r = g = b) the coefficients sum to zero, so U and V both come out at 128.
      u[x / 2] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
      v[x / 2] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
  }
}

}  // namespace ostrel::video
