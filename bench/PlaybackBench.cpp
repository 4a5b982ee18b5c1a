// Decode throughput of the player core and its peak memory on a long recording.
//   PlaybackBench throughput      frames per second for typing and full-screen recordings
//   PlaybackBench rss [FRAMES]    peak resident memory while playing a long recording file
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "HeadlessPlayer.h"
#include "codec/StreamFormat.h"
#include "platform/image/ImageCodec.h"
#include "platform/zip/ZipWriter.h"
#include "playback/FrameDecoder.h"
#include "playback/FrameDecoderSink.h"
#include "playback/Player.h"
#include "playback/ZipRecordingUnpacker.h"

namespace {

using namespace ostrel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A desktop-like picture: light background, dark "text" strokes, a title bar.
std::vector<uint8_t> desktop(int seed) {
  // BGRX bytes, four per pixel with no row padding, so one row is kWidth * 4 bytes, the stride
  // area() assumes.
  std::vector<uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  // Each seed gives the xorshift a different starting state and, below, shifts the stroke columns
  // by 16 pixels.
  uint32_t noise = 2463534242u + static_cast<uint32_t>(seed) * 7919u;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      uint8_t v = 245;
      // The top 32 rows form a title-bar gradient: v = 60 + x / 20, from 60 at x = 0 to 155 at x =
      // 1919, with the green byte 20 lower.
      if (y < 32)
        v = static_cast<uint8_t>(60 + x / 20);
      else if ((y / 18) % 2 == 0 && ((x + seed * 16) / 9) % 5 != 0 && (y % 18) > 4) {
        noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
        v = (noise & 3) ? 30 : 245;
      }
      p[0] = v, p[1] = static_cast<uint8_t>(v - (y < 32 ? 20 : 0)), p[2] = v, p[3] = 0;
    }
  }
  return pixels;
}

// A 32-bit bitmap payload laid out as the recorder writes it (size field = pixel bytes).
std::vector<uint8_t> bmp32(const platform::BgrxView& image) {
  // Rows need no padding at four bytes a pixel; the 54-byte header is the 14-byte file header plus
  // the 40-byte info header.
  const uint32_t rowBytes = static_cast<uint32_t>(image.width) * 4;
  const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(image.height);
  std::vector<uint8_t> out(54, 0);
  const auto put32 = [&](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B', out[1] = 'M';
  put32(2, pixelBytes);
  // Fields are little-endian: pixel data offset 54, info header size 40, then width and height.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(image.width));
  put32(22, static_cast<uint32_t>(image.height));
  // One plane, 32 bits per pixel; the other header bytes stay zero.
  out[26] = 1, out[28] = 32;
  // A positive height means bottom-up rows, so the last image row is copied first.
  for (int row = image.height - 1; row >= 0; --row) {
    const uint8_t* src = image.firstRow + row * image.stride;
    out.insert(out.end(), src, src + rowBytes);
  }
  return out;
}

// JPEG uses quality 90; a kind outside the three cases returns an empty payload.
std::vector<uint8_t> encode(codec::CompressionKind kind, const platform::BgrxView& image) {
  std::vector<uint8_t> out;
  switch (kind) {
    case codec::CompressionKind::Png:
      platform::encodePng(image, out);
      break;
    case codec::CompressionKind::Jpeg:
      platform::encodeJpeg(image, 90, out);
      break;
    case codec::CompressionKind::Bmp:
      out = bmp32(image);
      break;
  }
  return out;
}

platform::BgrxView area(const std::vector<uint8_t>& screen, int x, int y, int w, int h) {
  // The view points into the full screen and keeps its stride, so nothing is copied; x, y, w and h
  // must stay within the screen.
  return {&screen[(static_cast<std::size_t>(y) * kWidth + x) * 4], w, h, kWidth * 4};
}

// The whole screen as 64-row bands, the way a first frame or a full change arrives.
void appendFullScreen(std::vector<uint8_t>& out, codec::CompressionKind kind,
                      const std::vector<uint8_t>& screen) {
  // 1080 rows make 16 bands of 64 and a last band of 56 (1080 − 1024), so 17 region records.
  for (int y = 0; y < kHeight; y += 64)
    codec::appendRegionRecord(out, 0, y, encode(kind, area(screen, 0, y, kWidth, std::min(64, kHeight - y))));
}

void appendSeparator(std::vector<uint8_t>& out) {
  // The separator closes a frame; splitFrameRecords later cuts the stream at these marks.
  out.insert(out.end(), codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
}

// Typing: every other tick a 16 × 32 glyph cell changes and the cursor moves
// (restore patch and cursor patch, 32 × 32 each); the other ticks are empty.
std::vector<uint8_t> typingFrame(codec::CompressionKind kind, const std::vector<uint8_t>& screen, int tick) {
  std::vector<uint8_t> record;
  // Odd ticks give an empty record, which still becomes a frame once the separator follows it.
  if (tick % 2 == 1) return record;
  // The cell advances every two ticks across 100 columns and one line every 200 ticks, wrapping
  // after 30 lines. x reaches 64 + 99 × 16 = 1648 and y 64 + 29 × 32 = 992, so the patches below
  // end at row 1056 and column 1696, inside the screen.
  const int column = (tick / 2) % 100, line = (tick / 200) % 30;
  const int x = 64 + column * 16, y = 64 + line * 32;
  codec::appendRegionRecord(record, x, y, encode(kind, area(screen, x, y, 16, 32)));
  codec::appendRegionRecord(record, x, y + 32, encode(kind, area(screen, x, y + 32, 32, 32)));
  codec::appendRegionRecord(record, x + 16, y + 32, encode(kind, area(screen, x + 16, y + 32, 32, 32)));
  return record;
}

// Wall and CPU seconds for applying every record; the CPU figure is what
// counts on a machine shared with other work.
struct Timing {
  double wall = 0;
  double cpu = 0;
};

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Timing measure(const std::vector<uint8_t>& stream, int& frames) {
  // Records are split before the clock starts, so only ApplyFrame is timed; `frames` receives the
  // record count.
  const auto records = codec::splitFrameRecords(stream);
  frames = static_cast<int>(records.size());
  playback::FrameDecoder decoder;
  decoder.Init(kWidth, kHeight, false, 6);
  const auto start = Clock::now();
  const double cpuStart = cpuSeconds();
  for (const auto& record : records) decoder.ApplyFrame(record);
  return {std::chrono::duration<double>(Clock::now() - start).count(), cpuSeconds() - cpuStart};
}

int throughput() {
  const std::vector<uint8_t> screen = desktop(0);
  std::vector<std::vector<uint8_t>> changing;
  // Eight distinct desktops are cycled so every full-change frame differs from the one before.
  for (int i = 0; i < 8; ++i) changing.push_back(desktop(i + 1));
  const std::pair<codec::CompressionKind, const char*> kinds[] = {{codec::CompressionKind::Png, "png"},
                                                                  {codec::CompressionKind::Jpeg, "jpeg"},
                                                                  {codec::CompressionKind::Bmp, "bmp"}};
  std::printf("%-6s %-12s %8s %8s %14s %14s %10s\n", "kind", "recording", "frames", "MB", "frames/s cpu",
              "frames/s wall", "MB/s cpu");
  for (const auto& [kind, name] : kinds) {
    std::vector<uint8_t> typing;
    // The typing stream is one full-screen frame followed by 4000 ticks, 4001 frames in all, half
    // of them empty.
    appendFullScreen(typing, kind, screen);
    appendSeparator(typing);
    for (int tick = 0; tick < 4000; ++tick) {
      const auto record = typingFrame(kind, screen, tick);
      typing.insert(typing.end(), record.begin(), record.end());
      appendSeparator(typing);
    }
    std::vector<uint8_t> full;
    for (int tick = 0; tick < 40; ++tick) {
      // 40 frames with tick % 8, so each of the eight pictures appears five times.
      appendFullScreen(full, kind, changing[static_cast<std::size_t>(tick) % changing.size()]);
      appendSeparator(full);
    }
    for (const auto& [label, stream] :
         {std::pair<const char*, const std::vector<uint8_t>*>{"typing", &typing}, {"full-change", &full}}) {
      int frames = 0;
      const Timing timing = measure(*stream, frames);
      const double mb = static_cast<double>(stream->size()) / 1e6;
      // MB/s is stream bytes decoded per CPU second.
      std::printf("%-6s %-12s %8d %8.1f %14.0f %14.0f %10.0f\n", name, label, frames, mb, frames / timing.cpu,
                  frames / timing.wall, mb / timing.cpu);
    }
  }
  return 0;
}

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is the peak resident size in kilobytes; it never falls, so the figure after
  // playing is at least the one before.
  return usage.ru_maxrss;
}

int residentMemory(int frames) {
  // The process id keeps concurrent runs from sharing a folder.
  const fs::path folder = fs::temp_directory_path() / ("ostrel-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder / "pack");
  const fs::path data = folder / "pack" / playback::kRecordingDataMember;
  {
    std::ofstream out(data, std::ios::binary);
    const std::vector<uint8_t> screen = desktop(0);
    std::vector<uint8_t> chunk;
    appendFullScreen(chunk, codec::CompressionKind::Bmp, screen);
    appendSeparator(chunk);
    for (int tick = 0; tick < frames; ++tick) {
      // Passing tick * 2 uses only even ticks, so every frame written carries regions; the cell
      // still walks through all 100 columns and 30 lines.
      const auto record = typingFrame(codec::CompressionKind::Bmp, screen, tick * 2);
      chunk.insert(chunk.end(), record.begin(), record.end());
      appendSeparator(chunk);
      // The buffer is written out once past 8 MiB (8 << 20 bytes), which keeps generation memory
      // bounded however many frames are asked for.
      if (chunk.size() > (8u << 20)) {
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        chunk.clear();
      }
    }
    // Writes whatever is left after the last full chunk.
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
  }
  std::ofstream(folder / "pack" / "Config", std::ios::binary)
      << "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=125\r\n";
  const platform::ZipMemberSource members[] = {{playback::kRecordingDataMember, data},
                                               {"Config", folder / "pack" / "Config"}};
  const fs::path archive = folder / "long.ORec";
  if (!platform::writeZipArchive(archive, members).ok) return 1;
  const auto dataBytes = fs::file_size(data);
  // Only the archive remains for the player. The peak taken next already includes the memory used
  // to build the stream.
  fs::remove_all(folder / "pack");
  const long beforeKiB = peakKiB();

  bench::HeadlessView view;
  view.cache = folder / "cache";
  bench::IdleTimer timer;
  playback::FrameDecoder decoder;
  decoder.Init(kWidth, kHeight, false, 6);
  playback::FrameDecoderSink sink(decoder);
  playback::ZipRecordingUnpacker unpacker;
  // The player gets the headless view, an idle timer, a sink that feeds the decoder and the zip
  // unpacker.
  playback::Player player(view, timer, sink, unpacker);
  player.state().recordingPath = archive;
  const auto start = Clock::now();
  const double cpuStart = cpuSeconds();
  // The time this call takes is what the output calls load.
  player.PlayRecording();
  const double loadSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  const int64_t total = player.state().totalFrames;
  while (player.state().isPlaying) player.OnFrameTick();
  // Measured from the same start, so this covers load and play together.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = cpuSeconds() - cpuStart;
  std::printf("long recording: %lld frames, data %.1f MB, archive %.1f MB\n", static_cast<long long>(total),
              static_cast<double>(dataBytes) / 1e6, static_cast<double>(fs::file_size(archive)) / 1e6);
  std::printf("load (unpack + count) %.2f s; load and play %.2f s wall, %.2f s cpu (%.0f frames/s cpu)\n",
              loadSeconds, seconds, cpu, static_cast<double>(total) / cpu);
  std::printf("peak RSS before playing %ld KiB, after playing %ld KiB\n", beforeKiB, peakKiB());
  fs::remove_all(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument the throughput table runs; rss defaults to 100000 frames, and a non-numeric
  // count reads as 0, leaving only the first full-screen frame.
  const std::string_view mode = argc > 1 ? argv[1] : "throughput";
  if (mode == "throughput") return throughput();
  if (mode == "rss") return residentMemory(argc > 2 ? std::atoi(argv[2]) : 100000);
  std::fputs("usage: PlaybackBench [throughput | rss [FRAMES]]\n", stderr);
  // Exit code 2 marks an unknown mode.
  return 2;
}
