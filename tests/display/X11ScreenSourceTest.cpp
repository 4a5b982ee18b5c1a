/*
 * Runs X11ScreenSource against Xvfb servers of several depths and sizes, with and without shared
 * memory and damage tracking. RootPainter paints a known pattern on the root window and returns
 * the pixels it expects to read back. The source's grab, grabRows and findRowsThatMayHaveChanged
 * are checked against that picture through Canvas targets, whose untouched pixels keep a marker
 * value. Further tests cover refusing palette visuals and missing displays, cursor queries and
 * their reuse of memory, the pacing of pointer queries, and failing once the server is gone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "display/RootPainter.h"
#include "platform/x11/X11ScreenSource.h"
#include "support/XvfbServer.h"

namespace ostrel::platform {
namespace {

using test::RootPainter;
using test::XvfbOptions;
using test::XvfbServer;

// Every canvas pixel starts with this value; a pixel the source must leave alone has to still hold
// it after a grab.
constexpr uint32_t kUntouched = 0xabababab;

// Varies every channel along both axes so a swapped channel, a wrong row
// stride or a shifted column shows up.
RootPainter::Channels pattern(int x, int y) {
  return {static_cast<uint32_t>(x * 7 + y * 3), static_cast<uint32_t>(x ^ (y * 5)),
          static_cast<uint32_t>(x * y + 13)};
}

// A picture in memory that the backend writes into, rows top-down or
// bottom-up, filled with a marker so untouched pixels can be told apart.
struct Canvas {
  // Sizes the pixel vector as w*h in std::size_t, so large screens don't overflow int.
  Canvas(int w, int h, bool bottomUp)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, kUntouched) {
    // A bottom-up target points at the last row and steps back by a negative stride, so target row
    // 0 is the lowest row in memory. at() reads through the same pointer and stride, so both
    // layouts read back in screen order.
    target = bottomUp ? PixelTarget{reinterpret_cast<uint8_t*>(&pixels[std::size_t(h - 1) * w]), -4 * w}
                      : PixelTarget{reinterpret_cast<uint8_t*>(pixels.data()), 4 * w};
  }
  uint32_t at(int x, int y) const {
    uint32_t value;
    // Reads through the target's pointer and stride, exactly as the source wrote, so a wrong
    // stride in the source shows up here.
    std::memcpy(&value, target.firstRow + y * target.stride + 4 * x, 4);
    return value;
  }
  int width;
  int height;
  std::vector<uint32_t> pixels;
  PixelTarget target;
};

// One server layout and one set of backend options; the suite runs both tests below with every
// case.
struct GrabCase {
  const char* name;
  int depth;
  int width;
  int height;
  bool serverShm;  // server started with MIT-SHM
  bool askShm;     // backend allowed to use it
  // True only when the server offers MIT-SHM and the backend may use it, as the cases below set
  // it.
  bool expectShm;
  bool askDamage;  // backend allowed to mirror the screen and follow its damage
};

// Lets gtest show a case by its name in failure messages instead of its raw bytes.
void PrintTo(const GrabCase& c, std::ostream* os) { *os << c.name; }

class X11ScreenGrabTest : public testing::TestWithParam<GrabCase> {};

// Paints the pattern, opens a source with the case's options, and checks the reported size, the
// shared-memory and damage choices, and the grabbed pixels.
TEST_P(X11ScreenGrabTest, GrabsWhatWasPainted) {
  const GrabCase& c = GetParam();
  XvfbServer server(
      XvfbOptions{.width = c.width, .height = c.height, .depth = c.depth, .sharedMemory = c.serverShm});
  ASSERT_TRUE(server.running()) << server.error();
  RootPainter painter(server.display());
  ASSERT_TRUE(painter.connected());
  const std::vector<uint32_t> expected = painter.paint(pattern);
  // expected is row-major at the screen width, so (x, y) lies at y * width + x.
  const auto want = [&](int x, int y) { return expected[std::size_t(y) * c.width + x]; };

  std::string error;
  auto source = X11ScreenSource::open(
      {.display = server.display(), .useSharedMemory = c.askShm, .useDamage = c.askDamage}, &error);
  ASSERT_NE(source, nullptr) << error;
  EXPECT_EQ(source->usesSharedMemory(), c.expectShm);
  EXPECT_EQ(source->usesDamage(), c.askDamage);
  const ScreenSize size = source->virtualScreenSize();
  ASSERT_EQ(size.width, c.width);
  ASSERT_EQ(size.height, c.height);

  {
    SCOPED_TRACE("whole screen into a bottom-up picture");
    Canvas canvas(c.width, c.height, true);
    // The whole screen into a bottom-up canvas; all pixels are counted so that one failure reports
    // how many are wrong.
    ASSERT_TRUE(source->grab({0, 0, c.width, c.height}, canvas.target));
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) wrong += canvas.at(x, y) != want(x, y);
    }
    EXPECT_EQ(wrong, 0) << "first pixel " << std::hex << canvas.at(0, 0) << " want " << want(0, 0);
  }
  {
    SCOPED_TRACE("rectangle over the bottom-left corner is clipped");
    // A ScreenRect is left, top, right, bottom. This one is 26 columns by 17 rows. The 5 columns
    // left of x 0 and the 7 rows below the screen lie outside and must keep the marker; the rest
    // must match the screen.
    const ScreenRect area{-5, c.height - 10, 21, c.height + 7};
    Canvas canvas(area.width(), area.height(), false);
    ASSERT_TRUE(source->grab(area, canvas.target));
    for (int y = 0; y < area.height(); ++y) {
      for (int x = 0; x < area.width(); ++x) {
        const int sx = area.left + x;
        const int sy = area.top + y;
        const bool inside = sx >= 0 && sy < c.height;
        ASSERT_EQ(canvas.at(x, y), inside ? want(sx, sy) : kUntouched) << "at " << sx << "," << sy;
      }
    }
    // A rectangle wholly to the right of the screen still succeeds, but writes nothing.
    Canvas outside(4, 4, false);
    EXPECT_TRUE(source->grab({c.width, 0, c.width + 4, 4}, outside.target));
    EXPECT_EQ(outside.at(0, 0), kUntouched);
  }
  {
    SCOPED_TRACE("sampled rows, one reply wait for all");
    // Rows -1 and c.height lie off the screen; the call must succeed and leave their canvas rows
    // untouched.
    const std::vector<int> rows = {-1, 0, 15, 30, c.height - 1, c.height};
    Canvas canvas(c.width, static_cast<int>(rows.size()), true);
    std::vector<PixelTarget> targets;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Each target points at canvas row i, reached through the canvas's negative stride, so
      // canvas.at(x, i) reads what row i received.
      targets.push_back({canvas.target.firstRow + std::ptrdiff_t(i) * canvas.target.stride, 0});
    }
    ASSERT_TRUE(source->grabRows(rows, targets));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bool inside = rows[i] >= 0 && rows[i] < c.height;
      for (int x = 0; x < c.width; ++x) {
        ASSERT_EQ(canvas.at(x, int(i)), inside ? want(x, rows[i]) : kUntouched)
            << "row " << rows[i] << " x " << x;
      }
    }
    // Two targets for six rows must be refused.
    EXPECT_FALSE(source->grabRows(rows, std::span(targets).first(2))) << "row and target counts differ";
  }
}

// Paints `area` with `pattern` and records the change in `expected`, the whole screen's picture.
void paintInto(RootPainter& painter, std::vector<uint32_t>& expected, const RootPainter::Pattern& pattern,
               const ScreenRect& area) {
  // paintArea returns the area's pixels row-major at the area's width; each is copied into the
  // screen-wide picture at the area's offset.
  const std::vector<uint32_t> painted = painter.paintArea(pattern, area);
  for (int y = 0; y < area.height(); ++y) {
    for (int x = 0; x < area.width(); ++x) {
      expected[std::size_t(area.top + y) * painter.width() + area.left + x] =
          painted[std::size_t(y) * area.width() + x];
    }
  }
}

// Grabs `area` and counts the pixels that differ from `expected`.
int wrongPixels(X11ScreenSource& source, const std::vector<uint32_t>& expected, int screenWidth,
                const ScreenRect& area) {
  Canvas canvas(area.width(), area.height(), false);
  // Returns -1 for a failed grab, so a failure never reads as zero wrong pixels.
  if (!source.grab(area, canvas.target)) return -1;
  int wrong = 0;
  for (int y = 0; y < area.height(); ++y) {
    for (int x = 0; x < area.width(); ++x) {
      wrong += canvas.at(x, y) != expected[std::size_t(area.top + y) * screenWidth + area.left + x];
    }
  }
  return wrong;
}

// Sampled rows, as the frame grabber asks for them, checked against `expected`.
int wrongRowPixels(X11ScreenSource& source, const std::vector<uint32_t>& expected, int width, int height) {
  std::vector<int> rows;
  // Rows 3, 18, 33 and on, every 15th; the same list as the sampled rows in the test below.
  for (int y = 3; y < height; y += 15) rows.push_back(y);
  Canvas canvas(width, static_cast<int>(rows.size()), false);
  std::vector<PixelTarget> targets;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    targets.push_back({canvas.target.firstRow + std::ptrdiff_t(i) * canvas.target.stride, 0});
  }
  if (!source.grabRows(rows, targets)) return -1;
  int wrong = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (int x = 0; x < width; ++x)
      wrong += canvas.at(x, int(i)) != expected[std::size_t(rows[i]) * width + x];
  }
  return wrong;
}

// Repaints parts of the screen and checks that grabs and sampled rows follow. When damage is on,
// findRowsThatMayHaveChanged must name exactly the sampled rows inside a change. Without damage it
// names them all.
TEST_P(X11ScreenGrabTest, FollowsChangesOnTheScreen) {
  const GrabCase& c = GetParam();
  XvfbServer server(
      XvfbOptions{.width = c.width, .height = c.height, .depth = c.depth, .sharedMemory = c.serverShm});
  ASSERT_TRUE(server.running()) << server.error();
  RootPainter painter(server.display());
  ASSERT_TRUE(painter.connected());
  std::vector<uint32_t> expected = painter.paint(pattern);
  auto source = X11ScreenSource::open(
      {.display = server.display(), .useSharedMemory = c.askShm, .useDamage = c.askDamage});
  ASSERT_NE(source, nullptr);
  const int w = c.width;
  const int h = c.height;
  const ScreenRect screen{0, 0, w, h};
  EXPECT_EQ(wrongRowPixels(*source, expected, w, h), 0) << "rows before any change";
  EXPECT_EQ(wrongPixels(*source, expected, w, screen), 0) << "screen before any change";

  // The rows the sampler read; with damage the source tells which of them changed since.
  std::vector<int> sampled;
  for (int y = 3; y < h; y += 15) sampled.push_back(y);
  const auto changedRows = [&] {
    // Flags start at 9, so a row the source leaves unset counts as changed; only rows it clears to
    // 0 count as unchanged.
    std::vector<uint8_t> flags(sampled.size(), 9);
    source->findRowsThatMayHaveChanged(sampled, flags);
    std::vector<int> changed;
    for (std::size_t i = 0; i < sampled.size(); ++i) {
      if (flags[i] != 0) changed.push_back(sampled[i]);
    }
    return changed;
  };
  const auto rowsWithin = [&](int top, int bottom) {
    std::vector<int> inside;
    for (const int y : sampled) {
      if (y >= top && y < bottom) inside.push_back(y);
    }
    return inside;
  };
  // Without damage the source can't tell, so every sampled row may have changed; with damage a
  // still screen reports none.
  EXPECT_EQ(changedRows(), c.askDamage ? std::vector<int>{} : sampled) << "a still screen";

  const auto second = [](int x, int y) {
    return RootPainter::Channels{uint32_t(y * 11), uint32_t(x + 100), 7};
  };
  // On 640x480 this is left 160, top 160, right 320, bottom 200, covering the sampled rows 168,
  // 183 and 198.
  const ScreenRect first{w / 4, h / 3, w / 2, h / 3 + 40};
  paintInto(painter, expected, second, first);
  // With damage only the sampled rows inside the painted area are reported; for 640x480 that is
  // 168, 183 and 198.
  EXPECT_EQ(changedRows(), c.askDamage ? rowsWithin(first.top, first.bottom) : sampled) << "after a change";
  EXPECT_EQ(wrongRowPixels(*source, expected, w, h), 0) << "rows after the first change";
  // A change that has once been reported is not reported a second time.
  EXPECT_EQ(changedRows(), c.askDamage ? std::vector<int>{} : sampled) << "handed out again";
  // Areas that cut the changed one: over its left edge, inside it, the rows just read, all of it.
  EXPECT_EQ(wrongPixels(*source, expected, w, {first.left - 9, first.top - 5, first.left + 9, first.top + 5}),
            0);
  EXPECT_EQ(wrongPixels(*source, expected, w, {first.left + 10, first.top, first.left + 20, first.top + 4}),
            0);
  EXPECT_EQ(wrongPixels(*source, expected, w, {first.left, first.top, first.right, first.top + 4}), 0);
  EXPECT_EQ(wrongPixels(*source, expected, w, first), 0);

  const auto third = [](int x, int y) {
    return RootPainter::Channels{uint32_t(x * y), 5, uint32_t(x * 3 + y)};
  };
  // Starts 7 right of and 20 below the first area and runs to one column short of the right edge,
  // so part of it repaints the first change and part is painted for the first time.
  const ScreenRect overlapping{w / 4 + 7, h / 3 + 20, w - 1, h / 3 + 70};
  paintInto(painter, expected, third, overlapping);
  EXPECT_EQ(wrongRowPixels(*source, expected, w, h), 0) << "rows after the second change";
  EXPECT_EQ(wrongPixels(*source, expected, w, screen), 0) << "screen after the second change";

  // Turns a single pixel back to the pattern; even a one-pixel change must reach the next grab.
  paintInto(painter, expected, pattern, {0, 0, 1, 1});
  EXPECT_EQ(wrongPixels(*source, expected, w, screen), 0) << "one pixel changed back";
  // A second grab with nothing changed in between must give the same picture.
  EXPECT_EQ(wrongPixels(*source, expected, w, screen), 0) << "still screen";
}

// Depth 16 at an odd width and height, and depth 30 with ten-bit channels, run the pixel layouts
// other than depth 24 through the same checks. The case names become the test names.
INSTANTIATE_TEST_SUITE_P(
    Layouts, X11ScreenGrabTest,
    testing::Values(GrabCase{"Depth24Shm", 24, 640, 480, true, true, true, true},
                    GrabCase{"Depth24ShmWithoutDamage", 24, 640, 480, true, true, true, false},
                    GrabCase{"Depth24GetImageForced", 24, 640, 480, true, false, false, true},
                    GrabCase{"Depth24ServerWithoutShm", 24, 640, 480, false, true, false, true},
                    GrabCase{"Depth16OddWidth", 16, 333, 211, true, true, true, true},
                    GrabCase{"Depth16OddWidthWithoutDamage", 16, 333, 211, true, true, true, false},
                    GrabCase{"Depth30TenBitChannels", 30, 320, 200, true, true, true, true}),
    [](const testing::TestParamInfo<GrabCase>& info) { return info.param.name; });

// A depth-8 server offers a palette visual, and opening must fail with an error that mentions
// true-colour. After the server stops, :1999 is a display the test never starts, and opening must
// fail with some error.
TEST(X11ScreenSourceTest, RefusesPaletteVisualsAndMissingDisplays) {
  XvfbServer server(XvfbOptions{.width = 64, .height = 64, .depth = 8});
  ASSERT_TRUE(server.running()) << server.error();
  std::string error;
  EXPECT_EQ(X11ScreenSource::open({.display = server.display()}, &error), nullptr);
  EXPECT_NE(error.find("true-colour"), std::string::npos) << error;
  server.stop();
  error.clear();
  EXPECT_EQ(X11ScreenSource::open({.display = ":1999"}, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// Checks cursor position, size, hot spot, and premultiplied ARGB pixels, and shows that the serial
// changes only with the image.
TEST(X11ScreenSourceTest, CursorReportsPositionImageAndSerial) {
  XvfbServer server(XvfbOptions{.width = 320, .height = 240});
  ASSERT_TRUE(server.running()) << server.error();
  RootPainter painter(server.display());
  auto source = X11ScreenSource::open({.display = server.display()});
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(source->hasCursorImages());

  painter.setRootCursor(68);  // the left pointer of the cursor font
  painter.warpPointer(100, 50);
  CursorInfo cursor;
  ASSERT_TRUE(source->queryCursor(cursor));
  EXPECT_TRUE(cursor.exists);
  EXPECT_EQ(cursor.x, 100);
  EXPECT_EQ(cursor.y, 50);
  EXPECT_GT(cursor.width, 0);
  EXPECT_LE(cursor.width, 64);
  EXPECT_GT(cursor.height, 0);
  EXPECT_LE(cursor.height, 64);
  EXPECT_GE(cursor.hotX, 0);
  EXPECT_LT(cursor.hotX, cursor.width);
  EXPECT_GE(cursor.hotY, 0);
  EXPECT_LT(cursor.hotY, cursor.height);
  // One ARGB value for each cell of the cursor image.
  ASSERT_EQ(cursor.argb.size(), std::size_t(cursor.width) * cursor.height);
  int opaque = 0;
  for (const uint32_t pixel : cursor.argb) {
    const uint32_t alpha = pixel >> 24;
    // At least one fully opaque pixel proves an image was delivered, not an all-clear one.
    opaque += alpha == 0xff;
    // Premultiplied: no colour channel exceeds alpha.
    EXPECT_LE((pixel >> 16) & 0xff, alpha);
    EXPECT_LE((pixel >> 8) & 0xff, alpha);
    EXPECT_LE(pixel & 0xff, alpha);
  }
  EXPECT_GT(opaque, 0);

  // Same cursor elsewhere: same serial, and the caller's pixel memory is reused.
  const uint32_t serial = cursor.serial;
  // Kept so the next query can show the same vector's storage is written again, not replaced.
  const uint32_t* memory = cursor.argb.data();
  painter.warpPointer(7, 9);
  ASSERT_TRUE(source->queryCursor(cursor));
  EXPECT_EQ(cursor.serial, serial);
  EXPECT_EQ(cursor.argb.data(), memory);
  EXPECT_EQ(cursor.x, 7);

  painter.setRootCursor(152);  // the watch
  ASSERT_TRUE(source->queryCursor(cursor));
  EXPECT_NE(cursor.serial, serial);
  // The new image, hot spot and size, the same as a source that never saw the old cursor reports.
  auto fresh = X11ScreenSource::open({.display = server.display()});
  ASSERT_NE(fresh, nullptr);
  CursorInfo direct;
  ASSERT_TRUE(fresh->queryCursor(direct));
  EXPECT_EQ(cursor.serial, direct.serial);
  EXPECT_EQ(cursor.argb, direct.argb);
  EXPECT_EQ(cursor.width, direct.width);
  EXPECT_EQ(cursor.height, direct.height);
  EXPECT_EQ(cursor.hotX, direct.hotX);
  EXPECT_EQ(cursor.hotY, direct.hotY);
  // The position still comes from the last warp; changing the root cursor does not move the
  // pointer.
  EXPECT_EQ(cursor.x, 7);
  // A caller's empty record still receives the pixels of an unchanged cursor.
  CursorInfo other;
  painter.warpPointer(30, 40);
  // other starts empty, so the pixels must be filled even though the serial says the cursor is
  // unchanged.
  ASSERT_TRUE(source->queryCursor(other));
  EXPECT_EQ(other.serial, direct.serial);
  EXPECT_EQ(other.argb, direct.argb);
  EXPECT_EQ(other.x, 30);
  EXPECT_EQ(other.y, 40);
}

// A still pointer is not asked for on every tick; a warp, which raises no
// input event, still shows within the longest time the position goes unasked.
TEST(X11ScreenSourceTest, WarpOfAStillPointerIsSeenSoon) {
  // Needs a real server, because a warp changes the position without any event that
  // PointerMotionWatch could take.
  XvfbServer server(XvfbOptions{.width = 320, .height = 240});
  ASSERT_TRUE(server.running()) << server.error();
  RootPainter painter(server.display());
  painter.warpPointer(10, 10);
  auto source = X11ScreenSource::open({.display = server.display()});
  ASSERT_NE(source, nullptr);
  CursorInfo cursor;
  ASSERT_TRUE(source->queryCursor(cursor));
  // Long enough still for the source to stop following the pointer tick by tick.
  const auto still = PointerMotionWatch::kFollowAfterMove + PointerMotionWatch::kLongestUnaskedTime;
  // Queries every 40 ms through the whole span, so the source ends up in its state of not asking
  // on each tick.
  for (auto waited = std::chrono::milliseconds(0); waited < still; waited += std::chrono::milliseconds(40)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ASSERT_TRUE(source->queryCursor(cursor));
    ASSERT_EQ(cursor.x, 10);
  }
  painter.warpPointer(120, 80);
  // Within kLongestUnaskedTime the source must have asked again, so the next query shows the warp.
  std::this_thread::sleep_for(PointerMotionWatch::kLongestUnaskedTime);
  ASSERT_TRUE(source->queryCursor(cursor));
  EXPECT_EQ(cursor.x, 120);
  EXPECT_EQ(cursor.y, 80);
}

// Once the server stops, grabs, row grabs and cursor queries must fail, and the screen size must
// read 0.
TEST(X11ScreenSourceTest, ServerThatGoesAwayMakesCallsFail) {
  XvfbServer server(XvfbOptions{.width = 200, .height = 100});
  ASSERT_TRUE(server.running()) << server.error();
  auto source = X11ScreenSource::open({.display = server.display()});
  ASSERT_NE(source, nullptr);
  Canvas canvas(200, 100, false);
  ASSERT_TRUE(source->grab({0, 0, 200, 100}, canvas.target));

  server.stop();
  // Twice: the first call may still find room in the socket buffer, the second writes to a closed socket.
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(source->grab({0, 0, 200, 100}, canvas.target));
    const std::vector<int> rows = {0, 15};
    // Both targets point at the same canvas; with the connection gone, the call must fail.
    const std::vector<PixelTarget> targets = {canvas.target, canvas.target};
    EXPECT_FALSE(source->grabRows(rows, targets));
    CursorInfo cursor;
    EXPECT_FALSE(source->queryCursor(cursor));
    // A failed query also leaves exists false, so a caller that ignores the return value still
    // sees no cursor.
    EXPECT_FALSE(cursor.exists);
    EXPECT_EQ(source->virtualScreenSize().width, 0);
  }
}

}  // namespace
}  // namespace ostrel::platform
