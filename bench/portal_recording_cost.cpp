// What a frame of a Wayland recording costs as the user pays it: the real
// `ostrel record --screen portal --fps 25 --kind png` against a private desktop
// portal (the real frontend with the tests' fake backend), PipeWire and a
// 1920 × 1080 producer of our own that sends buffers only for a change, as
// compositors do. The CPU time of the running recorder (all its threads) and
// of the `pipewire` daemon is read from /proc/<pid>/task/*/schedstat 5 s and
// 35 s into a 40 s recording and divided by the frames in between, so
// start-up, the first frame and packing stay out. Three rounds per workload.
//
//   build/bench/bench/portal_recording_cost [--only still|typing] [ostrel]
//
// `ostrel` defaults to ../src/ostrel beside this program.
//
// Workloads: `still`, one desktop picture and then nothing; `typing`, an
// 8 × 14 cell painted every 40 ms, each sent with damage for that cell only.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DesktopPainter.h"
#include "ProcessCpu.h"
#include "support/ChildProcess.h"
#include "support/CommandOutput.h"
#include "support/PortalStack.h"
#include "support/pipewire/TestVideoProducer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using ostrel::test::ChildProcess;
using ostrel::test::PortalStack;
using ostrel::test::TestVideoProducer;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 25;
constexpr auto kPeriod = 40ms;
constexpr int kRecordingSeconds = 40;
constexpr auto kWindowStart = 5s;
constexpr auto kWindowEnd = 35s;

std::string loadAverage() {
  std::ifstream load("/proc/loadavg");
  std::string one, five, fifteen;
  load >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "N (M empty)" from the "frames:" line of `ostrel info`.
std::string framesIn(const std::string& info) {
  const auto label = info.find("frames:");
  if (label == std::string::npos) return "?";
  const auto from = info.find_first_not_of(' ', label + 7);
  return info.substr(from, info.find('\n', from) - from);
}

std::vector<uint32_t> desktopPicture() {
  std::vector<uint32_t> pixels(std::size_t(kWidth) * kHeight);
  ostrel::bench::DesktopPainter().desktop(pixels, kWidth, kHeight);
  for (uint32_t& pixel : pixels) pixel &= 0xffffff;
  return pixels;
}

// The typed cell `n`, along the text lines of the desktop's first window.
ostrel::ScreenRect typedCell(int n) {
  const int column = n % 80, line = (n / 80) % 30;
  const int left = kWidth / 10 + 10 + column * 8, top = kHeight / 10 + 40 + line * 18;
  return {left, top, left + 8, top + 14};
}

struct Round {
  double recorderMsPerFrame = 0;
  double daemonMsPerFrame = 0;
  uintmax_t bytes = 0;
  std::string frames;  // as `ostrel info` counts them: "N (M empty)"
};

class Bench {
 public:
  Bench(fs::path ostrel, fs::path work) : ostrel_(std::move(ostrel)), work_(std::move(work)) {}

  bool ready() {
    if (stack_.running()) return true;
    std::fprintf(stderr, "no private portal: %s\n", stack_.error().c_str());
    return false;
  }

  bool run(bool typing, Round& round) {
    // A graph cycle only for a change, as compositors run theirs.
    TestVideoProducer producer(stack_.pipeWire().connect(),
                               {.width = kWidth, .height = kHeight, .frameRate = kFps, .idleCycles = false});
    if (!producer.waitUntilReady()) return fail("the producer did not start: " + producer.error());
    std::vector<uint32_t> arrow(16 * 16, 0);
    for (int y = 0; y < 16; ++y)
      std::fill_n(arrow.begin() + y * 16, y / 2 + 1, y / 2 == 0 || y == 15 ? 0xff000000u : 0xffffffffu);
    producer.setCursorImage(16, 16, arrow, 0, 0);
    producer.moveCursor(kWidth / 2, kHeight / 2);
    producer.show(desktop_);
    if (!stack_.setStreams({{producer.nodeId(), std::array{0, 0}, std::array{kWidth, kHeight}}}))
      return fail("the fake portal takes no streams");

    const fs::path recording = work_ / "x.ORec", log = work_ / "record.log";
    fs::remove(recording);
    const ostrel::test::UniqueFd logFd(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    std::vector<std::string> environment = stack_.pipeWire().environment();
    environment.push_back("XDG_CACHE_HOME=" + (work_ / "cache").string());
    environment.push_back("XDG_STATE_HOME=" + (work_ / "state").string());
    ChildProcess recorder;
    std::string error;
    if (!recorder.start({.args = {ostrel_.string(), "record", "--screen", "portal", "--fps",
                                  std::to_string(kFps), "--kind", "png", "--seconds",
                                  std::to_string(kRecordingSeconds), "--out", recording.string()},
                         .environment = environment,
                         .stderrFd = logFd.get()},
                        error))
      return fail("cannot start ostrel: " + error);
    const auto bound = Clock::now() + 60s;
    while (fileText(log).find("ostrel record: recording ") == std::string::npos) {
      if (recorder.exited() || Clock::now() > bound)
        return fail("ostrel did not start recording:\n" + fileText(log));
      std::this_thread::sleep_for(20ms);
    }

    // A buffer queued before the recorder joined the graph may wait for the
    // next cycle, which a still producer never starts: the picture once more.
    const auto start = Clock::now();
    std::this_thread::sleep_until(start + 1s);
    producer.show(desktop_);
    double recorderAt = 0, daemonAt = 0, recorderCpu = 0, daemonCpu = 0, windowFrames = 0;
    Clock::time_point windowAt;
    int status = -1;
    auto tick = start + 1s;
    // Typing goes on until the recorder has stopped, so that the whole file shows the workload.
    for (int n = 0; !recorder.exited(&status); ++n, tick += kPeriod) {
      if (tick > start + std::chrono::seconds(kRecordingSeconds) + 60s) return fail("ostrel did not stop");
      std::this_thread::sleep_until(tick);
      const auto now = Clock::now();
      if (windowAt == Clock::time_point() && now >= start + kWindowStart) {
        recorderAt = cpuSecondsOf(recorder.pid());
        daemonAt = cpuSecondsOf(stack_.pipeWire().pipewirePid());
        windowAt = now;
      } else if (windowFrames == 0 && now >= start + kWindowEnd) {
        recorderCpu = cpuSecondsOf(recorder.pid()) - recorderAt;
        daemonCpu = cpuSecondsOf(stack_.pipeWire().pipewirePid()) - daemonAt;
        windowFrames = std::chrono::duration<double>(now - windowAt).count() * kFps;
      }
      if (typing) producer.paint(typedCell(n), 0x202020u * uint32_t(1 + n % 5));
    }
    if (status != 0 || windowFrames == 0)
      return fail("ostrel did not finish well (" + std::to_string(status) + "):\n" + fileText(log));
    // Every tick should be in the file, and for typing nearly every one a picture.
    const std::string info =
        ostrel::testing::commandOutput(ostrel_.string() + " info '" + recording.string() + "'");
    round = {recorderCpu * 1000 / windowFrames, daemonCpu * 1000 / windowFrames, fs::file_size(recording),
             framesIn(info)};
    return true;
  }

 private:
  static bool fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
  }

  fs::path ostrel_, work_;
  PortalStack stack_;
  std::vector<uint32_t> desktop_ = desktopPicture();
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  fs::path ostrel = fs::read_symlink("/proc/self/exe").parent_path() / "../src/ostrel";
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--only" && i + 1 < argc)
      only = argv[++i];
    else
      ostrel = argv[i];
  }
  if (!fs::exists(ostrel)) {
    std::fprintf(stderr, "no program %s\n", ostrel.c_str());
    return 2;
  }
  // A Wayland session as the recorder sees it: no X display to fall back on.
  ::unsetenv("DISPLAY");
  ::unsetenv("OSTREL_SCREEN");
  char folder[] = "/tmp/ostrel-portal-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 2;
  const fs::path work = folder;
  int exitCode = 0;
  {
    Bench bench(fs::canonical(ostrel), work);
    std::printf(
        "%dx%d, PNG, %d frames a second, frames %lld s to %lld s of %d s recordings, load average %s\n",
        kWidth, kHeight, kFps, (long long)kWindowStart.count(), (long long)kWindowEnd.count(),
        kRecordingSeconds, loadAverage().c_str());
    std::printf(
        "| workload | recorder ms/frame (median) | rounds | pipewire daemon ms/frame (median) | file bytes "
        "(median) | frames in the file (last round) |\n");
    std::printf("|---|---:|---|---:|---:|---|\n");
    for (const bool typing : {false, true}) {
      if (!only.empty() && only != (typing ? "typing" : "still")) continue;
      if (!bench.ready()) {
        exitCode = 1;
        break;
      }
      std::vector<double> recorder, daemon, bytes;
      std::string frames;
      for (int i = 0; i < 3; ++i) {
        Round round;
        if (!bench.run(typing, round)) {
          exitCode = 1;
          break;
        }
        recorder.push_back(round.recorderMsPerFrame);
        daemon.push_back(round.daemonMsPerFrame);
        bytes.push_back(double(round.bytes));
        frames = round.frames;
      }
      if (exitCode != 0) break;
      std::printf("| %s | %.3f | %.3f %.3f %.3f | %.3f | %.0f | %s |\n", typing ? "typing" : "still",
                  median(recorder), recorder[0], recorder[1], recorder[2], median(daemon), median(bytes),
                  frames.c_str());
      std::fflush(stdout);
    }
    std::printf("load average after: %s\n", loadAverage().c_str());
  }
  fs::remove_all(work);
  return exitCode;
}
