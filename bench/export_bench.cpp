// Export speed and picture quality on a synthetic 1080p recording.
//
//   export_bench [--seconds S] [--workload work|fullscreen] [--only mp4|webm|gif|webp] [--keep DIR]
//
// Builds a recording of S seconds (default 60) at 10 frames a second on a
// 1920 × 1080 desktop: "work" types two glyphs a frame and moves a window
// every 5 s; "fullscreen" changes the whole screen every frame (a page
// scrolling). Then exports it to each format, printing the wall and CPU
// time, the speed as a multiple of real time, and the PSNR of every frame
// of the file against the player's picture at its time (mean and lowest).
// Run under `taskset -c 0` for the one-core figure.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/StreamFormat.h"
#include "export/ExportFixtures.h"
#include "export/RecordingExporter.h"
#include "platform/image/ImageCodec.h"
#include "platform/zip/ZipWriter.h"
#include "playback/FrameDecoder.h"
#include "playback/FrameRecordReader.h"
#include "playback/Player.h"
#include "playback/ZipRecordingUnpacker.h"

namespace {

namespace fs = std::filesystem;
using namespace ostrel;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// 100 ms between frames, 10 frames a second.
constexpr int kPeriodMs = 100;

struct Desktop {
  // BGRX, four bytes a pixel, rows of kWidth * 4 bytes.
  std::vector<uint8_t> bgrx = std::vector<uint8_t>(static_cast<std::size_t>(kWidth) * kHeight * 4);
  void fill(int left, int top, int right, int bottom, uint32_t rgb) {
    for (int y = std::max(top, 0); y < std::min(bottom, kHeight); ++y)
      for (int x = std::max(left, 0); x < std::min(right, kWidth); ++x) set(x, y, rgb);
  }
  void set(int x, int y, uint32_t rgb) {
    // rgb is 0xRRGGBB, stored in blue, green, red order, with the fourth byte set to 0xFF.
    uint8_t* p = &bgrx[(static_cast<std::size_t>(y) * kWidth + x) * 4];
    p[0] = static_cast<uint8_t>(rgb), p[1] = static_cast<uint8_t>(rgb >> 8),
    p[2] = static_cast<uint8_t>(rgb >> 16);
    p[3] = 0xFF;
  }
  // An 8 × 14 mark shaped like a letter, chosen by `seed`.
  void glyph(int x, int y, unsigned seed) {
    for (int dy = 2; dy < 12; ++dy)
      for (int dx = 1; dx < 7; ++dx)
        if (((seed * 2654435761u) >> ((dx * 3 + dy) % 29)) & 1) set(x + dx, y + dy, 0x202020);
  }
  // A window with rows of text.
  void window(int left, int top, int width, int height, unsigned seed) {
    fill(left, top, left + width, top + 28, 0x3060B0);
    fill(left, top + 28, left + width, top + height, 0xFAFAFA);
    for (int y = top + 40; y + 14 < top + height; y += 18)
      for (int x = left + 10; x + 8 < left + width - 10; x += 8) glyph(x, y, seed++ % 97 ? seed : 0);
  }
};

class RecordingWriter {
 public:
  void region(const Desktop& desktop, int left, int top, int right, int bottom) {
    // Clamped to the screen; a region with nothing left after clamping writes no record.
    left = std::max(left, 0), top = std::max(top, 0), right = std::min(right, kWidth),
    bottom = std::min(bottom, kHeight);
    if (left >= right || top >= bottom) return;
    const platform::BgrxView view{&desktop.bgrx[(static_cast<std::size_t>(top) * kWidth + left) * 4],
                                  right - left, bottom - top, kWidth * 4};
    // png_ is reused as the encode buffer, so it must be cleared before each region.
    png_.clear();
    platform::encodePng(view, png_);
    // Each region is one PNG placed at its top-left corner; a frame is all regions up to the next
    // endFrame.
    codec::appendRegionRecord(stream_, left, top, png_);
  }
  void endFrame() {
    stream_.insert(stream_.end(), codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  }
  fs::path finish(const fs::path& folder) {
    video::testing::writeBytes(folder / "data", std::string(stream_.begin(), stream_.end()));
    video::testing::writeBytes(folder / "config", "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=" +
                                                      std::to_string(kPeriodMs) + "\r\n");
    // The recording archive holds the stream and the config file as its two members.
    const platform::ZipMemberSource members[] = {{"录制文件Temp", folder / "data"},
                                                 {"Config", folder / "config"}};
    platform::writeZipArchive(folder / "bench.ORec", members);
    return folder / "bench.ORec";
  }

 private:
  std::vector<uint8_t> stream_, png_;
};

// One full-screen frame, then frames 1 to seconds × 10 − 1, so seconds × 10 frames in all: 600 for
// 60 s.
fs::path makeRecording(const fs::path& folder, int seconds, bool fullScreen) {
  Desktop desktop;
  RecordingWriter writer;
  const auto paint = [&](int shift) {
    desktop.fill(0, 0, kWidth, kHeight, 0x2E5E7E);
    // shift slides the first window left by up to 399 pixels and the second up by up to 199; the
    // full-screen workload passes frame × 4.
    desktop.window(80 - shift % 400, 60, 1100, 800, 7);
    desktop.window(900, 300 - shift % 200, 900, 650, 11);
  };
  paint(0);
  writer.region(desktop, 0, 0, kWidth, kHeight);
  writer.endFrame();
  int caretX = 920, caretY = 400, windowX = 200, windowY = 150;
  for (int frame = 1; frame < seconds * 1000 / kPeriodMs; ++frame) {
    if (fullScreen) {
      // Full-screen mode repaints and encodes the whole screen every frame.
      paint(frame * 4);
      writer.region(desktop, 0, 0, kWidth, kHeight);
    } else {
      for (int i = 0; i < 2; ++i) {
        desktop.glyph(caretX, caretY, static_cast<unsigned>(frame * 2 + i));
        writer.region(desktop, caretX, caretY, caretX + 8, caretY + 14);
        caretX += 8;
        // The caret steps 8 pixels from x = 920; past 1760 it returns to 920 one line (18 rows)
        // lower, so 106 glyphs a line; once y is past 880 it goes back to 400.
        if (caretX > 1760) caretX = 920, caretY = caretY > 880 ? 400 : caretY + 18;
      }
      if (frame % 50 == 0) {  // a window moves every 5 s
        const int oldX = windowX, oldY = windowY;
        // The window cycles through five x and three y positions.
        windowX = 200 + (frame / 50 % 5) * 60, windowY = 150 + (frame / 50 % 3) * 40;
        desktop.fill(oldX, oldY, oldX + 600, oldY + 400, 0x2E5E7E);
        desktop.window(windowX, windowY, 600, 400, static_cast<unsigned>(frame));
        // One region covers the bounding box of the old and new window, so the erased area and the
        // newly drawn window go out together.
        writer.region(desktop, std::min(oldX, windowX), std::min(oldY, windowY),
                      std::max(oldX, windowX) + 600, std::max(oldY, windowY) + 400);
      }
    }
    writer.endFrame();
  }
  return writer.finish(folder);
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // User plus system time of this process, all threads, in seconds.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// PSNR of every decoded frame against the player's picture at its time.
void measurePsnr(const fs::path& recording, const fs::path& file, double& mean, double& lowest) {
  const video::testing::DecodedFile decoded = video::testing::decodeFile(file);
  playback::ZipRecordingUnpacker unpacker;
  playback::OpenedRecording opened = playback::openRecording(unpacker, recording, {}, {0, 0}, {}, false);
  playback::FrameDecoder decoder;
  decoder.Init(kWidth, kHeight, false, 6);
  std::vector<uint8_t> record;
  int64_t applied = 0;
  double sum = 0;
  // lowest starts at 99 so any real value replaces it; with no decoded frames the mean is 0 and
  // lowest stays 99.
  lowest = 99;
  for (const auto& frame : decoded.frames) {
    // Applies every record whose start time applied × 100 ms is at or before the frame's time: for
    // a frame at 250 ms, records 0, 1 and 2. It stops once the records run out.
    while (applied * kPeriodMs <= frame.ms &&
           opened.records->next(&record) == playback::FrameRecordReader::Result::Record) {
      decoder.ApplyFrame(record);
      ++applied;
    }
    const auto bytes = decoder.backBuffer().bytes();
    const video::testing::Picture expected{kWidth, kHeight, {bytes.begin(), bytes.end()}};
    const double value = video::testing::psnr(frame.picture, expected, kWidth, kHeight);
    sum += value;
    lowest = std::min(lowest, value);
  }
  mean = decoded.frames.empty() ? 0 : sum / static_cast<double>(decoded.frames.size());
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 60;
  std::string workload = "work", only, keep;
  // Arguments are read in pairs, so a flag with no value is ignored and an unknown flag also skips
  // the word after it.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--seconds")
      seconds = std::max(1, std::atoi(argv[i + 1]));
    else if (arg == "--workload")
      workload = argv[i + 1];
    else if (arg == "--only")
      only = argv[i + 1];
    else if (arg == "--keep")
      keep = argv[i + 1];
  }
  const ostrel::testing::ScratchFolder scratch;
  // With --keep the recording and exports stay in the given folder; otherwise they go to the
  // scratch folder.
  const fs::path folder = keep.empty() ? scratch.path() : fs::path(keep);
  fs::create_directories(folder);
  const fs::path recording = makeRecording(folder, seconds, workload == "fullscreen");
  std::printf("%s: %d s at %d ms, 1920x1080, %.1f MiB\n", workload.c_str(), seconds, kPeriodMs,
              static_cast<double>(fs::file_size(recording)) / (1024.0 * 1024.0));
  std::printf("%-5s %9s %9s %9s %9s %10s %10s %8s\n", "file", "wall s", "cpu s", "x real", "frames", "MiB",
              "PSNR mean", "lowest");
  for (const char* format : {"mp4", "webm", "gif", "webp"}) {
    if (!only.empty() && only != format) continue;
    video::ExportRequest request;
    request.recording = recording;
    request.output = folder / (std::string("bench.") + format);
    // Both clocks bracket the export call alone; the recording was built before.
    const double cpuBefore = cpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    const video::ExportResult result = video::exportRecording(request, {});
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = cpuSeconds() - cpuBefore;
    // A failed export prints its error and the run moves on to the next format.
    if (result.outcome != video::ExportResult::Outcome::Written) {
      std::printf("%-5s failed: %s\n", format, result.error.c_str());
      continue;
    }
    double mean = 0, lowest = 0;
    // FFmpeg 5.1 decodes no animated WebP: its pictures are not measured.
    if (std::string(format) != "webp") measurePsnr(recording, request.output, mean, lowest);
    // x real is the recording length divided by the wall time of the export.
    std::printf("%-5s %9.2f %9.2f %9.1f %9lld %10.2f %10.2f %8.2f\n", format, wall, cpu, seconds / wall,
                static_cast<long long>(result.frames), static_cast<double>(result.bytes) / (1024.0 * 1024.0),
                mean, lowest);
  }
  return 0;
}
