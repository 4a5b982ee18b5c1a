// Rows the screen has not changed since they matched the reference are neither
// read nor compared: the frames must be byte for byte those of a grabber that
// reads and compares every sampled row.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/FrameGrabber.h"
#include "platform/fake/FakeScreen.h"

namespace ostrel::codec {
namespace {

using platform::FakeScreen;

// One scripted step, applied alike to every screen of the comparison.
class Script {
 public:
  explicit Script(unsigned seed) : random_(seed) {}

  void step(std::vector<FakeScreen*>& screens) {
    const int width = screens.front()->width(), height = screens.front()->height();
    const unsigned what = pick(100);
    const auto each = [&](auto&& change) {
      for (FakeScreen* screen : screens) change(*screen);
    };
    if (what < 40) return;  // still stretches are the common case
    if (what < 60) {        // typing: a glyph-sized mark
      const int x = static_cast<int>(pick(width)), y = static_cast<int>(pick(height));
      const uint32_t colour = colourOf(pick(6));
      each([&](FakeScreen& s) { s.fill({x, y, x + 8, y + 14}, colour); });
    } else if (what < 70) {  // a window moves or opens
      const int x = static_cast<int>(pick(width)), y = static_cast<int>(pick(height));
      const int w = 20 + static_cast<int>(pick(width)), h = 10 + static_cast<int>(pick(height / 2));
      const uint32_t colour = colourOf(pick(6));
      each([&](FakeScreen& s) { s.fill({x, y, x + w, y + h}, colour); });
    } else if (what < 73) {  // the whole screen changes
      const uint32_t colour = colourOf(pick(6));
      each([&](FakeScreen& s) { s.fill({0, 0, width, height}, colour); });
    } else if (what < 78) {  // a pixel in the columns no 16-pixel block covers
      const int y = static_cast<int>(pick(height));
      const uint32_t colour = colourOf(pick(6));
      each([&](FakeScreen& s) { s.setPixel(width - 1, y, colour); });
    } else if (what < 92) {  // the cursor moves, sometimes changes or goes
      const int x = static_cast<int>(pick(width + 20)) - 10, y = static_cast<int>(pick(height + 20)) - 10;
      const uint32_t serial = 1 + pick(3);
      const bool shown = pick(10) != 0;
      each([&](FakeScreen& s) { setCursor(s, x, y, serial, shown); });
    } else if (what < 95) {  // layered capture is switched
      layered_ = !layered_;
      for (FrameGrabber* grabber : grabbers_) grabber->SetLayeredCapture(layered_);
    } else if (what < 97) {  // the screen cannot be read for a frame
      each([](FakeScreen& s) { s.setFailing(true); });
      failing_ = true;
    }
  }

  // After each frame: a failing screen comes back.
  void afterFrame(std::vector<FakeScreen*>& screens) {
    if (!failing_) return;
    for (FakeScreen* s : screens) s->setFailing(false);
    failing_ = false;
  }

  void setGrabbers(std::vector<FrameGrabber*> grabbers) { grabbers_ = std::move(grabbers); }

 private:
  unsigned pick(int n) { return static_cast<unsigned>(random_() % static_cast<unsigned>(std::max(n, 1))); }
  static uint32_t colourOf(unsigned i) {
    static const uint32_t colours[] = {0x00FFFFFF, 0x00000000, 0x00336699,
                                       0x00FF0000, 0x0000FF00, 0x00123456};
    return colours[i];
  }
  static void setCursor(FakeScreen& screen, int x, int y, uint32_t serial, bool shown) {
    auto& cursor = screen.cursor();
    cursor.exists = shown;
    cursor.serial = serial;
    cursor.x = x;
    cursor.y = y;
    cursor.hotX = 1;
    cursor.hotY = 1;
    cursor.width = cursor.height = 12;
    cursor.argb.assign(12 * 12, 0xFF000000 | (serial * 0x00404040u));
  }

  std::mt19937 random_;
  bool layered_ = false;
  bool failing_ = false;
  std::vector<FrameGrabber*> grabbers_;
};

TEST(UnchangedRows, FramesAreThoseOfAGrabberThatReadsEveryRow) {
  struct Setting {
    int depth;
    int kind;
  };
  // Every depth the grabber keeps, each kind; the width is no multiple of 16.
  const std::vector<Setting> settings = {{32, 2}, {32, 3}, {32, 1}, {24, 3}, {16, 2}, {8, 3}, {4, 2}, {1, 3}};
  for (const Setting& setting : settings) {
    SCOPED_TRACE("depth " + std::to_string(setting.depth) + ", kind " + std::to_string(setting.kind));
    FakeScreen tells(203, 150), cannotTell(203, 150);
    cannotTell.setTellsRowChanges(false);
    FrameGrabber shortcut(tells), full(cannotTell);
    ASSERT_TRUE(shortcut.Init(setting.depth, 15, false, 90, setting.kind));
    ASSERT_TRUE(full.Init(setting.depth, 15, false, 90, setting.kind));
    std::vector<FakeScreen*> screens = {&tells, &cannotTell};
    Script script(static_cast<unsigned>(setting.depth * 10 + setting.kind));
    script.setGrabbers({&shortcut, &full});
    for (int frame = 0; frame < 600; ++frame) {
      script.step(screens);
      const std::vector<uint8_t> expected = full.CaptureFrame();
      ASSERT_EQ(shortcut.CaptureFrame(), expected) << "frame " << frame;
      script.afterFrame(screens);
      // Closing and starting again forgets what was known.
      if (frame == 300) {
        shortcut.Close();
        full.Close();
        ASSERT_TRUE(shortcut.Init(setting.depth, 15, false, 90, setting.kind));
        ASSERT_TRUE(full.Init(setting.depth, 15, false, 90, setting.kind));
      }
    }
    EXPECT_LT(tells.counts().rows * 4, cannotTell.counts().rows * 3) << "rows that cannot differ were read";
  }
}

TEST(UnchangedRows, AStillScreenReadsNoRowAfterTheFirstFrames) {
  FakeScreen screen(320, 240);
  screen.fill({10, 10, 100, 60}, 0x00FFFFFF);
  FrameGrabber grabber(screen);
  ASSERT_TRUE(grabber.Init(32, 15, false, 90, 2));
  // Every phase of the line step once: each sampled row is then known.
  for (int frame = 0; frame < 200; ++frame) grabber.CaptureFrame();
  screen.resetCounts();
  for (int frame = 0; frame < 50; ++frame) EXPECT_TRUE(grabber.CaptureFrame().empty());
  EXPECT_EQ(screen.counts().rows, 0);
  // A change is still found.
  screen.fill({200, 100, 210, 114}, 0x00FF0000);
  bool seen = false;
  for (int frame = 0; frame < 40 && !seen; ++frame) seen = !grabber.CaptureFrame().empty();
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace ostrel::codec
