// What a frame of the recorder costs when the screen comes from PipeWire, as
// under Wayland: a private daemon with its session manager, a producer of our
// own in a process of its own (1920 × 1080 BGRx with damage and cursor metas,
// as compositors send), and in this process the recorder's loop: a PNG frame
// every 40 ms, sleeping through a still screen after 200 ms without change
// as `ostrel record` does. CPU seconds of this process and of the daemon are
// counted from 2 s into each run to its end and divided by the frames.
//
//   build/rel/bench/pipewire_source_cost [seconds per workload, default 20]
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ProcessCpu.h"
#include "codec/FrameGrabber.h"
#include "codec/StreamFormat.h"
#include "platform/pipewire/PipeWireScreenSource.h"
#include "support/ChildProcess.h"
#include "support/PipeWireServer.h"
#include "support/pipewire/TestVideoProducer.h"

namespace {

using Clock = std::chrono::steady_clock;
using ostrel::ScreenRect;
using ostrel::test::PipeWireServer;
using ostrel::test::TestVideoProducer;
using ostrel::test::UniqueFd;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPeriodMs = 40;
constexpr int kStillnessBeforeSleepingMs = 200;

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// In the child: a producer that shows a desktop-like picture and, for
// "typing", draws a character cell every 100 ms along lines of text.
[[noreturn]] void runProducer(int fd, bool typing, int seconds, int reportFd) {
  // Cycles only for a change, as compositors run their graphs.
  TestVideoProducer producer(fd, {.width = kWidth, .height = kHeight, .frameRate = 30, .idleCycles = false});
  if (!producer.waitUntilReady()) _exit(1);
  std::vector<uint32_t> desktop(std::size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      desktop[std::size_t(y) * kWidth + x] = (x / 240 + y / 135) % 2 ? 0x2b5797 : 0xf0f0f0;
  }
  producer.show(desktop);
  producer.setCursorImage(1, 1, {0xffffffff}, 0, 0);
  producer.moveCursor(kWidth / 2, kHeight / 2);
  const std::string id = std::to_string(producer.nodeId()) + "\n";
  if (::write(reportFd, id.data(), id.size()) < 0) _exit(1);
  const auto end = Clock::now() + std::chrono::seconds(seconds + 10);
  for (int n = 0; Clock::now() < end; ++n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!typing) continue;
    const int column = n % 80, line = (n / 80) % 40;
    producer.paint({200 + column * 9, 200 + line * 18, 200 + column * 9 + 8, 200 + line * 18 + 15},
                   0x101010u * uint32_t(1 + n % 8));
  }
  _exit(0);
}

struct Figures {
  double recorderMsPerFrame = 0;
  double daemonMsPerFrame = 0;
  long frames = 0;
};

bool measure(const PipeWireServer& server, bool typing, int seconds, Figures& figures) {
  UniqueFd readEnd, writeEnd;
  if (!ostrel::test::makePipe(readEnd, writeEnd)) return false;
  const int producerFd = server.connect();
  const pid_t child = ::fork();
  if (child == 0) runProducer(producerFd, typing, seconds, writeEnd.get());
  ::close(producerFd);
  writeEnd.reset();
  std::string line, error;
  bool ok = ostrel::test::readLineWithin(readEnd.get(), std::chrono::seconds(10), line, error);
  std::unique_ptr<ostrel::platform::PipeWireScreenSource> screen;
  if (ok) {
    screen = ostrel::platform::PipeWireScreenSource::open(
        {.remoteFd = server.connect(), .streams = {{uint32_t(std::stoul(line)), 0, 0, kWidth, kHeight}}},
        &error);
  }
  if (screen) {
    ostrel::codec::FrameGrabber grabber(*screen);
    ok = grabber.Init(32, 15, false, 90, int(ostrel::codec::CompressionKind::Png));
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    const auto period = std::chrono::milliseconds(kPeriodMs);
    auto deadline = start + period;
    double cpuAtStart = 0, daemonAtStart = 0;
    long frames = 0, framesAtStart = 0;
    bool counting = false;
    int stillMs = 0;
    while (ok && deadline < end) {
      if (!counting && Clock::now() >= start + std::chrono::seconds(2)) {
        counting = true;
        cpuAtStart = processCpuSeconds();
        daemonAtStart = cpuSecondsOf(server.pipewirePid());
        framesAtStart = frames;
      }
      if (stillMs >= kStillnessBeforeSleepingMs) {
        // As `ostrel record` does: the ticks that pass while the screen
        // stays still are written as such, without a grab; when the sleep
        // ends at its limit, the last of them is taken as usual, only late.
        const auto limit = counting ? end : std::max(deadline, start + std::chrono::seconds(2));
        const bool timeUp =
            screen->sleepWhileStill(limit) == ostrel::platform::ScreenSource::StillSleep::TimeUp;
        const auto now = Clock::now();
        long passed = now >= deadline ? long((now - deadline) / period) + 1 : 0;
        if (timeUp && passed > 0) --passed;
        frames += passed;
        deadline += passed * period;
        if (deadline >= end) break;
      }
      std::this_thread::sleep_until(deadline);
      stillMs = grabber.CaptureFrameInPlace().empty() ? stillMs + kPeriodMs : 0;
      ++frames;
      deadline = std::max(deadline + period, Clock::now());
    }
    figures.frames = frames - framesAtStart;
    figures.recorderMsPerFrame = (processCpuSeconds() - cpuAtStart) * 1000 / double(figures.frames);
    figures.daemonMsPerFrame =
        (cpuSecondsOf(server.pipewirePid()) - daemonAtStart) * 1000 / double(figures.frames);
  } else {
    std::fprintf(stderr, "cannot open the screen: %s\n", error.c_str());
    ok = false;
  }
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;
  PipeWireServer server;
  if (!server.running()) {
    std::fprintf(stderr, "no private PipeWire: %s\n", server.error().c_str());
    return 1;
  }
  std::printf("%dx%d, PNG, 25 frames a second, %d s per workload, load average ", kWidth, kHeight, seconds);
  std::ifstream load("/proc/loadavg");
  std::string one, five, fifteen;
  load >> one >> five >> fifteen;
  std::printf("%s %s %s\n", one.c_str(), five.c_str(), fifteen.c_str());
  for (const bool typing : {false, true}) {
    Figures figures;
    if (!measure(server, typing, seconds, figures)) return 1;
    std::printf("%-7s recorder %.3f ms/frame, pipewire daemon %.3f ms/frame, %ld frames\n",
                typing ? "typing" : "still", figures.recorderMsPerFrame, figures.daemonMsPerFrame,
                figures.frames);
  }
  return 0;
}
