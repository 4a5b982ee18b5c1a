// Seeking in a long recording: how long the background indexing takes, how
// long a seek takes once it is done, and what the player holds in memory.
//
//   seek_bench build FILE [--minutes M] [--scene desktop|motion] [--kind png|jpeg|bmp]
//       records a scripted 1920 × 1080 scene at 25 frames a second through the
//       recorder's own frame codec on the in-memory screen, and packs it
//   seek_bench measure FILE [--seeks N] [--cache DIR]
//       loads FILE as the player does, indexes it once alone and once while it
//       plays at 1×, then seeks to N random frames and to the first and last
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "DesktopPainter.h"
#include "HeadlessPlayer.h"
#include "codec/FrameGrabber.h"
#include "codec/StreamFormat.h"
#include "platform/fake/FakeScreen.h"
#include "platform/zip/ZipWriter.h"
#include "playback/BackgroundFrameDecoder.h"
#include "playback/Player.h"
#include "playback/ZipRecordingUnpacker.h"

namespace {

using namespace ostrel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::DesktopPainter;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFramePeriod = 40;  // 25 frames a second
constexpr int kFramesPerMinute = 60'000 / kFramePeriod;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long residentKiB() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// ---- building a recording ----

// An hour of desktop work, minute by minute: typing most of the time, a
// stretch of mouse movement, a window dragged across the screen every other
// minute, and every fifth minute a switch to another set of windows (a
// full-screen change).
class DesktopWork {
 public:
  explicit DesktopWork(const DesktopPainter& painter) : painter_(painter) {}

  void step(platform::FakeScreen& screen, int frame) {
    const int minute = frame / kFramesPerMinute;
    const int at = frame % kFramesPerMinute;
    if (frame == 0 || (at == 0 && minute % 5 == 0)) {
      layout_ = minute / 5;
      dragX_ = kWidth / 3, dragY_ = kHeight / 4;
      repaint(screen);
    }
    if (minute % 2 == 1 && at >= 600 && at < 650) {
      dragX_ = std::clamp(dragX_ + ((minute / 2) % 2 ? -14 : 14), 0, kWidth - kWidth * 3 / 10);
      dragY_ = std::clamp(dragY_ + ((minute / 4) % 2 ? -5 : 5), 40, kHeight - kHeight * 4 / 10 - 60);
      repaint(screen);
    }
    if (at >= 700 && at < 800) {
      screen.cursor().x = (kWidth / 4 + (frame % 1000) * 9) % kWidth;
      screen.cursor().y = (kHeight / 4 + (frame % 1000) * 5) % kHeight;
    }
    // About six characters a second, on the lines of the first window.
    if (((at < 600) || (at >= 900 && at < 1400)) && at % 4 == 0) {
      const int n = typed_++, perLine = (kWidth * 2 / 5 - 30) / 8;
      const int x = kWidth / 10 + 10 + (n % perLine) * 8;
      const int y = kHeight / 10 + 40 + ((n / perLine) % 28) * 18;
      painter_.glyph(screen.pixels(), kWidth, kHeight, x, y, n % 64, 0xFF000080u);
    }
  }

 private:
  void repaint(platform::FakeScreen& screen) const {
    auto& pixels = screen.pixels();
    painter_.background(pixels, kWidth, kHeight, layout_ * 37);
    painter_.window(pixels, kWidth, kHeight, {kWidth / 10, kHeight / 10, kWidth / 2, kHeight * 7 / 10},
                    layout_);
    painter_.window(pixels, kWidth, kHeight,
                    {kWidth * 4 / 10, kHeight / 5, kWidth * 9 / 10, kHeight * 8 / 10}, layout_ + 1);
    painter_.window(pixels, kWidth, kHeight,
                    {dragX_, dragY_, dragX_ + kWidth * 3 / 10, dragY_ + kHeight * 4 / 10}, layout_ + 2);
    DesktopPainter::fill(pixels, kWidth, kHeight, {0, kHeight - 40, kWidth, kHeight}, 0xFF1E1E1Eu);
  }

  const DesktopPainter& painter_;
  int layout_ = 0;
  int dragX_ = 0, dragY_ = 0;
  int typed_ = 0;
};

// Full-screen motion: a page of text that scrolls 20 rows every frame.
void scrollFrame(const DesktopPainter& painter, platform::FakeScreen& screen, int frame) {
  auto& pixels = screen.pixels();
  painter.background(pixels, kWidth, kHeight, frame * 20);
  for (int line = 0; line * 18 < kHeight; ++line)
    for (int column = 0; column * 8 + 20 < kWidth; ++column) {
      const int g = ((line + frame) * 31 + column * 13) % 97;
      if (g % 7)
        painter.glyph(pixels, kWidth, kHeight, 10 + column * 8, line * 18 - (frame * 20) % 18, g % 64,
                      0xFF202020u);
    }
}

int build(const fs::path& out, double minutes, std::string_view sceneName, int kind) {
  const fs::path folder = out.parent_path().empty() ? fs::path(".") : out.parent_path();
  const fs::path data = folder / (out.filename().string() + ".data");
  const fs::path config = folder / (out.filename().string() + ".config");
  const DesktopPainter painter;
  platform::FakeScreen screen(kWidth, kHeight);
  bench::setCursorImage(screen, kWidth / 2, kHeight / 2);
  DesktopWork work(painter);
  codec::FrameGrabber grabber(screen);
  if (!grabber.Init(32, 15, false, 90, kind)) return 1;
  const int frames = static_cast<int>(minutes * kFramesPerMinute);
  const auto start = Clock::now();
  {
    std::ofstream stream(data, std::ios::binary | std::ios::trunc);
    for (int frame = 0; frame < frames; ++frame) {
      if (sceneName == "motion")
        scrollFrame(painter, screen, frame);
      else
        work.step(screen, frame);
      const codec::Bytes record = grabber.CaptureFrameInPlace();
      stream.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
      stream.write(reinterpret_cast<const char*>(codec::FRAME_SEPARATOR.data()),
                   codec::FRAME_SEPARATOR.size());
      if (frame % kFramesPerMinute == kFramesPerMinute - 1)
        std::fprintf(stderr, "\r%d of %d frames", frame + 1, frames);
    }
    if (!stream.flush()) return 1;
  }
  std::ofstream(config, std::ios::binary)
      << "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=" << kFramePeriod
      << "\r\n";  // [视频设置] 周期=40
  const platform::ZipMemberSource members[] = {{playback::kRecordingDataMember, data},
                                               {playback::kSettingsMember, config}};
  const bool packed = platform::writeZipArchive(out, members).ok;
  std::printf("%s: %d frames of %s, data %.1f MB, file %.1f MB, built in %.0f s\n", out.c_str(), frames,
              std::string(sceneName).c_str(), static_cast<double>(fs::file_size(data)) / 1e6,
              packed ? static_cast<double>(fs::file_size(out)) / 1e6 : 0.0, secondsSince(start));
  fs::remove(data);
  fs::remove(config);
  return packed ? 0 : 1;
}

// ---- measuring ----

// The player as the window runs it: records and seeks decoded on a thread of
// their own, waited for here the way the window waits for their notice.
struct MeasuredPlayer {
  bench::HeadlessView view;
  bench::IdleTimer timer;
  playback::BackgroundFrameDecoder decoder;
  playback::ZipRecordingUnpacker unpacker;
  playback::Player player;
  std::mutex mutex;
  std::condition_variable decoded;
  int notices = 0;

  MeasuredPlayer(const fs::path& file, const fs::path& cache) : player(view, timer, decoder, unpacker) {
    view.cache = cache;
    decoder.Init(kWidth, kHeight, true, 6);
    decoder.setOnDecoded([this] {
      {
        const std::lock_guard lock(mutex);
        ++notices;
      }
      decoded.notify_all();
    });
    player.state().recordingPath = file;
  }

  // Waits for the sink to finish what it was given and shows it.
  void waitShown() {
    std::unique_lock lock(mutex);
    decoded.wait(lock, [this] { return decoder.collect().has_value(); });
  }
};

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

int measure(const fs::path& file, int seeks, const fs::path& cacheRoot) {
  const fs::path cache = cacheRoot / ("ostrel-seek-bench-" + std::to_string(::getpid()));
  std::printf("resident before loading: %.1f MB\n", static_cast<double>(residentKiB()) / 1024);

  // Indexing alone: nothing else runs, so its wall time is its time on one core.
  {
    MeasuredPlayer p(file, cache);
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    p.player.PlayRecording();
    p.player.SuspendPlayback();
    if (!p.player.seekable()) return 1;
    const double load = secondsSince(start);
    const auto indexStart = Clock::now();
    const double indexCpuStart = cpuSeconds();
    while (!p.player.seekable()->indexer().finished())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double indexing = secondsSince(indexStart);
    const double indexCpu = cpuSeconds() - indexCpuStart;
    const auto& checkpoints = p.player.seekable()->checkpoints();
    std::printf("frames %lld, load (unpack + index pass) %.2f s, %.2f s cpu\n",
                static_cast<long long>(p.player.state().totalFrames), load,
                cpuSeconds() - cpuStart - indexCpu);
    std::printf(
        "indexing alone: %.2f s wall, %.2f s cpu; %zu checkpoints, %.1f MB, spacing %.0f ms / %lld frames\n",
        indexing, indexCpu, checkpoints.frames().size(), static_cast<double>(checkpoints.bytes()) / 1e6,
        checkpoints.spacing().decodeMilliseconds, static_cast<long long>(checkpoints.spacing().frames));

    // Seeks: random frames, then the first and the last in turn.
    std::mt19937 random(7);
    const int64_t total = p.player.state().totalFrames;
    std::uniform_int_distribution<int64_t> anywhere(1, total);
    std::vector<double> randomMs, endsMs;
    for (int i = 0; i < seeks + 20; ++i) {
      const bool ends = i >= seeks;
      const int64_t target = !ends ? anywhere(random) : i % 2 ? total : 1;
      const auto seekStart = Clock::now();
      p.player.Seek(target);
      p.waitShown();
      (ends ? endsMs : randomMs).push_back(secondsSince(seekStart) * 1e3);
    }
    std::printf("seek to %d random frames: median %.1f ms, p95 %.1f ms, worst %.1f ms\n", seeks,
                percentile(randomMs, 0.5), percentile(randomMs, 0.95), percentile(randomMs, 1.0));
    std::printf("Home / End, 10 each: median %.1f ms, worst %.1f ms\n", percentile(endsMs, 0.5),
                percentile(endsMs, 1.0));
    std::printf("resident with the recording indexed: %.1f MB now, %.1f MB at the peak\n",
                static_cast<double>(residentKiB()) / 1024, static_cast<double>(peakResidentKiB()) / 1024);
  }

  // Indexing while the recording plays at 1×: ticks the sink was still busy
  // for pass over, and would show as stutter.
  {
    MeasuredPlayer p(file, cache);
    p.player.PlayRecording();
    if (!p.player.seekable()) return 1;
    const auto start = Clock::now();
    auto nextTick = start;
    int ticks = 0, passed = 0;
    while (!p.player.seekable()->indexer().finished()) {
      nextTick += std::chrono::milliseconds(kFramePeriod);
      std::this_thread::sleep_until(nextTick);
      p.decoder.collect();
      const int64_t before = p.player.state().currentFrame;
      p.player.OnFrameTick();
      ++ticks;
      if (p.player.state().currentFrame == before) ++passed;
    }
    std::printf("indexing while playing at 1x: %.2f s wall; %d ticks, %d passed over (sink busy)\n",
                secondsSince(start), ticks, passed);
  }
  fs::remove_all(cache);
  return 0;
}

int usage() {
  std::fputs(
      "usage: seek_bench build FILE [--minutes M] [--scene desktop|motion] [--kind png|jpeg|bmp]\n"
      "       seek_bench measure FILE [--seeks N] [--cache DIR]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view mode = argv[1];
  const fs::path file = argv[2];
  double minutes = 60;
  int seeks = 200;
  int kind = 2;
  std::string scene = "desktop";
  fs::path cache = fs::temp_directory_path();
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--minutes")
      minutes = std::atof(argv[i + 1]);
    else if (option == "--seeks")
      seeks = std::atoi(argv[i + 1]);
    else if (option == "--scene")
      scene = argv[i + 1];
    else if (option == "--cache")
      cache = argv[i + 1];
    else if (option == "--kind")
      kind = std::strcmp(argv[i + 1], "jpeg") == 0 ? 1 : std::strcmp(argv[i + 1], "bmp") == 0 ? 3 : 2;
    else
      return usage();
  }
  if (mode == "build") return build(file, minutes, scene, kind);
  if (mode == "measure") return measure(file, seeks, cache);
  return usage();
}
