/*
 * Paints synthetic desktop scenes into a row-major ARGB pixel vector of width × height, and gives
 * the in-memory screen a small cursor image. The constructor fills a table of 64 glyph bitmaps
 * from a generator with a fixed seed, so every run draws the same marks. desktop layers the
 * background, two text windows and a task bar, and window lays glyph calls out on a grid. Every
 * routine indexes pixels as y * width + x and needs the vector to hold width × height entries;
 * fill and glyph clip to the screen, while background writes exactly that area.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/ScreenRect.h"
#include "platform/fake/FakeScreen.h"

// Desktop-like scenes for the benchmarks that record the in-memory screen.
namespace ostrel::bench {

// A desktop-like picture: a soft background, windows with title bars and rows
// of glyph-sized marks, a task bar. Compresses like a real desktop, unlike noise.
class DesktopPainter {
 public:
  DesktopPainter() {
    std::mt19937 random(42);
    for (auto& glyph : glyphs_)
      for (auto& row : glyph) row = static_cast<uint8_t>(random() & random() & 0x7E);
  }

  void background(std::vector<uint32_t>& pixels, int width, int height, int top = 0) const {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels[static_cast<std::size_t>(y) * width + x] =
            0xFF000000u | (static_cast<uint32_t>(30 + ((y + top) >> 4) % 40) << 16) |
            (static_cast<uint32_t>(70 + (x >> 5) % 30) << 8) | 140u;
  }

  void window(std::vector<uint32_t>& pixels, int width, int height, const ScreenRect& r, int seed) const {
    fill(pixels, width, height, r, 0xFFF4F4F4u);
    fill(pixels, width, height, {r.left, r.top, r.right, r.top + 28}, 0xFF2F5597u);
    fill(pixels, width, height, {r.left, r.top, r.left + 1, r.bottom}, 0xFF808080u);
    // Text lines start 40 rows below the window top, 18 rows apart; a line or column is drawn only
    // while its 8 × 14 cell ends inside the window.
    for (int line = 0; r.top + 40 + line * 18 + 14 < r.bottom; ++line)
      for (int column = 0; r.left + 10 + column * 8 + 8 < r.right; ++column) {
        const int g = (seed * 7 + line * 31 + column * 13) % 97;
        // g ranges over 0 to 96, so the 11 multiples of 9 in that range become blanks; g % 64
        // picks one of the 64 marks.
        if (g % 9 == 0) continue;  // spaces
        glyph(pixels, width, height, r.left + 10 + column * 8, r.top + 40 + line * 18, g % 64, 0xFF202020u);
      }
  }

  void glyph(std::vector<uint32_t>& pixels, int width, int height, int x, int y, int index,
             uint32_t colour) const {
    for (int row = 0; row < 14; ++row)
      for (int bit = 0; bit < 8; ++bit)
        if ((glyphs_[index][row] >> bit) & 1) {
          const int px = x + bit, py = y + row;
          // Pixels off the screen are skipped, so a glyph may start at a negative or partly
          // outside position.
          if (px >= 0 && py >= 0 && px < width && py < height)
            pixels[static_cast<std::size_t>(py) * width + px] = colour;
        }
  }

  void desktop(std::vector<uint32_t>& pixels, int width, int height) const {
    background(pixels, width, height);
    window(pixels, width, height, {width / 10, height / 10, width / 2, height * 7 / 10}, 1);
    window(pixels, width, height, {width * 4 / 10, height / 5, width * 9 / 10, height * 8 / 10}, 2);
    fill(pixels, width, height, {0, height - 40, width, height}, 0xFF1E1E1Eu);
  }

  static void fill(std::vector<uint32_t>& pixels, int width, int height, const ScreenRect& r,
                   uint32_t colour) {
    // Clamping both bounds lets a rectangle reach past any edge; one that is empty or inverted
    // after clamping draws nothing.
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, height); ++y)
      for (int x = std::max(r.left, 0); x < std::min(r.right, width); ++x)
        pixels[static_cast<std::size_t>(y) * width + x] = colour;
  }

 private:
  uint8_t glyphs_[64][14]{};
};

inline void setCursorImage(platform::FakeScreen& screen, int x, int y) {
  auto& cursor = screen.cursor();
  cursor.exists = true;
  cursor.serial = 1;
  cursor.x = x;
  cursor.y = y;
  cursor.width = cursor.height = 24;
  cursor.argb.assign(24 * 24, 0);
  for (int row = 0; row < 24; ++row)
    for (int col = 0; col <= row / 2; ++col)
      cursor.argb[row * 24 + col] = col == 0 || col == row / 2 ? 0xFF000000u : 0xFFFFFFFFu;
}

}  // namespace ostrel::bench
