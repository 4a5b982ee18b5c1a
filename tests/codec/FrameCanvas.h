/*
 * Reads the grabber's output without its encoder: a bitmap-file decoder gives 0x00RRGGBB pixels
 * top-down, and Canvas paints each region piece of a record onto a screen-sized buffer at its
 * position. Canvas::apply splits records with the same test::allRegionPieces the capture tests
 * use, so drawing and the tests' region lists agree on what a piece is. Canvas starts all black
 * and keeps whatever earlier records drew, so records must be applied in capture order.
 */
#pragma once

// Test-side readers of what the grabber writes: a small bitmap-file decoder
// written from the file layout alone, and a canvas that applies frame records.
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "codec/StreamFormat.h"
#include "support/RegionPieceList.h"

namespace ostrel::codec::testing {

// Little-endian. The top byte is widened before the 24-bit shift because a uint8_t promotes to
// int, where 0x80 shifted that far would not fit.
inline uint32_t read32(Bytes b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline uint16_t read16(Bytes b, std::size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// A decoded picture as 0x00RRGGBB values, top-down.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Needs the 14-byte file header plus the 40-byte info header. Only positive heights, meaning
// bottom-up rows, and sizes up to 20000 are accepted.
inline std::optional<Picture> decodeBmp(Bytes b) {
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  const uint32_t offset = read32(b, 10);
  const int w = static_cast<int>(read32(b, 18)), h = static_cast<int>(read32(b, 22));
  const int bits = read16(b, 28);
  if (w <= 0 || h <= 0 || w > 20000 || h > 20000) return std::nullopt;
  // Rows are padded to 4 bytes. For example, width 3 at 24 bits gives (72 + 31) >> 5 = 3 words,
  // which is 12 bytes.
  const std::size_t rowBytes = ((static_cast<std::size_t>(w) * bits + 31) >> 5) << 2;
  if (b.size() < offset + rowBytes * h) return std::nullopt;
  Picture p{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h)};
  for (int row = 0; row < h; ++row) {
    // Rows are stored bottom-up, so picture row 0 is the last stored row.
    const uint8_t* r = b.data() + offset + rowBytes * (h - 1 - row);
    for (int x = 0; x < w; ++x) {
      uint32_t value = 0;
      switch (bits) {
        case 32:
        case 24: {
          // Bytes are blue, green and red. The fourth byte at 32 bits is ignored.
          const uint8_t* q = r + x * (bits / 8);
          value = q[0] | (q[1] << 8) | (q[2] << 16);
          break;
        }
        case 16: {
          const unsigned v = r[2 * x] | (r[2 * x + 1] << 8);
          // Widens 5 bits to 8 by repeating the top bits: 31 becomes 255 and 16 becomes 132. Blue
          // sits in the low 5 bits.
          const auto e = [](unsigned c) { return (c << 3) | (c >> 2); };
          value = e(v & 31) | (e((v >> 5) & 31) << 8) | (e((v >> 10) & 31) << 16);
          break;
        }
        default: {
          // Four-bit pixels take the high nibble first and one-bit pixels the most significant bit
          // first. Bit counts other than 32, 24, 16, 8 and 4 are read as one bit per pixel. The
          // palette starts right after the 54 header bytes, at 4 bytes per entry.
          const int index = bits == 8   ? r[x]
                            : bits == 4 ? (r[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                        : (r[x / 8] >> (7 - x % 8)) & 1;
          const uint8_t* entry = b.data() + 54 + 4 * index;
          value = entry[0] | (entry[1] << 8) | (entry[2] << 16);
        }
      }
      p.pixels[static_cast<std::size_t>(row) * w + x] = value;
    }
  }
  return p;
}

// Applies frame records the way a reader does: split at trailers, draw each
// bitmap at its position. Counts what could not be drawn.
struct Canvas {
  int width;
  int height;
  std::vector<uint32_t> pixels;
  int undrawable = 0;
  Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}

  void apply(Bytes record) {
    for (const RegionSlice& slice : test::allRegionPieces(record)) {
      const auto picture = slice.framed ? decodeBmp(slice.piece.payload) : std::nullopt;
      // Unframed or undecodable pieces are counted and skipped, so a test can demand zero of them.
      if (!picture) {
        ++undrawable;
        continue;
      }
      for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x) {
          const int cx = slice.piece.x + x, cy = slice.piece.y + y;
          // Pixels falling outside the canvas are dropped rather than written past the buffer.
          if (cx >= 0 && cy >= 0 && cx < width && cy < height)
            pixels[static_cast<std::size_t>(cy) * width + cx] = picture->at(x, y);
        }
    }
  }
};

}  // namespace ostrel::codec::testing
