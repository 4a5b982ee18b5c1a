// Scripted workloads on the in-memory screen: CPU time and bytes per frame of
// CaptureFrame for each compression kind, at 1920 × 1080 and 3840 × 2160.
//
//   build/bench/bench/capture_bench [--quick] [--only WORKLOAD]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "DesktopPainter.h"
#include "codec/FrameGrabber.h"
#include "platform/fake/FakeScreen.h"

namespace {

using ostrel::ScreenRect;
using ostrel::bench::DesktopPainter;
using ostrel::bench::setCursorImage;
using ostrel::codec::FrameGrabber;
using ostrel::platform::FakeScreen;

// CPU time of the whole process, all threads, in seconds.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The monotonic clock, unaffected by changes to the system time.
double wallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Workload {
  const char* name;
  // Sets the scene up once; then changes the screen before frame `frame`.
  std::function<void(FakeScreen&)> setUp;
  std::function<void(FakeScreen&, int frame)> step;
};

std::vector<Workload> workloads(const DesktopPainter& painter) {
  // The common starting scene of every workload: the desktop with the cursor at the screen centre.
  auto still = [&painter](FakeScreen& s) {
    painter.desktop(s.pixels(), s.width(), s.height());
    setCursorImage(s, s.width() / 2, s.height() / 2);
  };
  std::vector<Workload> list;
  list.push_back({"idle", still, [](FakeScreen&, int) {}});
  list.push_back({"cursor", still, [](FakeScreen& s, int f) {
                    // The cursor moves 9 pixels right and 5 down a frame, wrapping at the screen
                    // size; only cursor state changes, not pixels.
                    s.cursor().x = (s.width() / 4 + f * 9) % s.width();
                    s.cursor().y = (s.height() / 4 + f * 5) % s.height();
                  }});
  list.push_back({"typing", still, [&painter](FakeScreen& s, int f) {
                    // About two characters per frame, on the lines of the first window.
                    for (int k = 0; k < 2; ++k) {
                      // At 1920 wide, perLine is (768 − 30) / 8 = 92, and x starts at 192 + 10 =
                      // 202, matching the text grid of the first window (left width / 10, width
                      // 2/5 of the screen, lines from 40 rows down, 18 apart); after 20 lines the
                      // text wraps to the top.
                      const int n = f * 2 + k, perLine = (s.width() * 2 / 5 - 30) / 8;
                      const int x = s.width() / 10 + 10 + (n % perLine) * 8;
                      const int y = s.height() / 10 + 40 + ((n / perLine) % 20) * 18;
                      painter.glyph(s.pixels(), s.width(), s.height(), x, y, n % 64, 0xFF000080u);
                    }
                  }});
  list.push_back({"drag", still, [&painter](FakeScreen& s, int f) {
                    // At 1920 × 1080 the window is 576 × 432, x cycles through 0 to 1343 in
                    // 12-pixel steps and y through 50 to 597 in 5-row steps. The full desktop is
                    // repainted each frame, which erases the window's previous position.
                    const int w = s.width() * 3 / 10, h = s.height() * 4 / 10;
                    const int x = (f * 12) % (s.width() - w), y = 50 + (f * 5) % (s.height() - h - 100);
                    painter.desktop(s.pixels(), s.width(), s.height());
                    painter.window(s.pixels(), s.width(), s.height(), {x, y, x + w, y + h}, 3);
                  }});
  list.push_back({"scroll", still, [&painter](FakeScreen& s, int f) {
                    // A page of text moving up 20 rows a frame under the cursor.
                    painter.background(s.pixels(), s.width(), s.height(), f * 20);
                    for (int line = 0; line * 18 < s.height(); ++line)
                      for (int column = 0; column * 8 + 20 < s.width(); ++column) {
                        const int g = ((line + f) * 31 + column * 13) % 97;
                        // Each frame the text shifts up by (f × 20) % 18 rows and the line index
                        // feeding g advances by f, so content changes everywhere; the first line
                        // may start above the screen. Values of g divisible by 7, 14 of the 97,
                        // are left blank.
                        const int y = line * 18 - (f * 20) % 18;
                        if (g % 7)
                          painter.glyph(s.pixels(), s.width(), s.height(), 10 + column * 8, y, g % 64,
                                        0xFF202020u);
                      }
                  }});
  list.push_back({"noise", still, [](FakeScreen& s, int f) {
                    // The generator is seeded per frame, so every frame changes all pixels; state
                    // >> 8 leaves the top byte of each pixel zero.
                    uint32_t state = 12345u + static_cast<uint32_t>(f) * 7919u;
                    for (auto& p : s.pixels()) {
                      state = state * 1664525u + 1013904223u;
                      p = state >> 8;
                    }
                  }});
  return list;
}

struct Result {
  double medianCpuMs = 0;
  double medianWallMs = 0;
  // Average record bytes per measured frame, separator included.
  double bytesPerFrame = 0;
  uint64_t digest = 0;
};

// FNV-1a over every record of a run, warm-up included, each closed by its
// length: two builds that print the same digest wrote the same stream.
class StreamDigest {
 public:
  void add(std::span<const uint8_t> record) {
    for (const uint8_t b : record) mix(b);
    // The length follows as eight bytes, low byte first, so the same bytes split into records
    // differently give a different digest.
    for (int shift = 0; shift < 64; shift += 8) mix(static_cast<uint8_t>(record.size() >> shift));
  }
  uint64_t value() const { return hash_; }

 private:
  void mix(uint8_t b) { hash_ = (hash_ ^ b) * 0x100000001b3ull; }
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

// kind is the integer code passed to FrameGrabber::Init and used to index kindNames in main;
// frames must be at least 1, since the medians index the sorted vectors.
Result run(const Workload& workload, int width, int height, int kind, int frames) {
  FakeScreen screen(width, height);
  workload.setUp(screen);
  FrameGrabber grabber(screen);
  grabber.Init(32, 15, false, 90, kind);
  StreamDigest digest;
  // Reach the steady state: everything sent once, the cursor drawn.
  for (int i = 0; i < 60; ++i) digest.add(grabber.CaptureFrameInPlace());
  std::vector<double> cpu, wall;
  double bytes = 0;
  for (int f = 0; f < frames; ++f) {
    // The scene change runs before the clock starts, so only the capture is timed.
    workload.step(screen, f);
    const double c0 = cpuSeconds(), w0 = wallSeconds();
    const auto record = grabber.CaptureFrameInPlace();
    cpu.push_back((cpuSeconds() - c0) * 1e3);
    wall.push_back((wallSeconds() - w0) * 1e3);
    bytes += static_cast<double>(record.size()) + 10;  // and its separator
    digest.add(record);
  }
  std::sort(cpu.begin(), cpu.end());
  std::sort(wall.begin(), wall.end());
  // The median is the upper middle element for an even count: of 100 samples, index 50.
  return {cpu[cpu.size() / 2], wall[wall.size() / 2], bytes / frames, digest.value()};
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    // Unknown arguments are ignored, as is a trailing --only with no name.
    if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
  }
  const DesktopPainter painter;
  // Indexed by kind code: 1 Jpeg, 2 Png, 3 Bmp; index 0 is unused.
  const char* kindNames[] = {"", "Jpeg", "Png", "Bmp"};
  std::printf(
      "| screen | workload | kind | CPU ms/frame (median) | wall ms/frame | bytes/frame | 25 fps on one core "
      "| stream digest |\n");
  std::printf("|---|---|---|---:|---:|---:|---|---|\n");
  // The workload list is rebuilt for each screen size, and each workload's setUp repaints its own
  // fresh screen.
  for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
    for (const Workload& workload : workloads(painter)) {
      if (!only.empty() && only != workload.name) continue;
      for (const int kind : {2, 1, 3}) {
        const bool heavy = std::string(workload.name) == "noise" || std::string(workload.name) == "scroll";
        // --quick takes 10 frames; otherwise noise and scroll take 30 at 1920 wide and 15 above
        // 2000, every other workload 100.
        const int frames = quick ? 10 : heavy ? (width > 2000 ? 15 : 30) : 100;
        const Result r = run(workload, width, height, kind, frames);
        std::printf("| %dx%d | %s | %s | %.3f | %.3f | %.0f | %s | %016llx |\n", width, height, workload.name,
                    kindNames[kind], r.medianCpuMs, r.medianWallMs, r.bytesPerFrame,
                    r.medianCpuMs < 40.0 ? "yes" : "no", static_cast<unsigned long long>(r.digest));
        // Flushed so each row shows up while the later, slower runs go on.
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
