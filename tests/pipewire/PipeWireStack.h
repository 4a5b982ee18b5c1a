#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pipewire/PipeWireScreenSource.h"
#include "support/PipeWireServer.h"
#include "support/pipewire/TestVideoProducer.h"

namespace ostrel::test {

// Varies every channel along both axes (0x00RRGGBB), so a swapped channel,
// a wrong stride or a shifted row shows up; `seed` makes pictures differ.
inline uint32_t patternPixel(int x, int y, int seed = 0) {
  return uint32_t((x * 7 + y * 3 + seed) & 0xff) << 16 | uint32_t((x ^ (y * 5)) & 0xff) << 8 |
         uint32_t((x * y + 13 + seed) & 0xff);
}

inline std::vector<uint32_t> pattern(int width, int height, int seed = 0) {
  std::vector<uint32_t> pixels(std::size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels[std::size_t(y) * width + x] = patternPixel(x, y, seed);
  }
  return pixels;
}

// Grabs the whole screen as 0x00RRGGBB values (BGRX in memory); empty when the grab fails.
inline std::vector<uint32_t> grabAll(platform::ScreenSource& source) {
  const platform::ScreenSize size = source.virtualScreenSize();
  std::vector<uint32_t> pixels(std::size_t(size.width) * size.height, 0xabababab);
  if (size.width == 0 ||
      !source.grab({0, 0, size.width, size.height},
                   {reinterpret_cast<uint8_t*>(pixels.data()), std::ptrdiff_t(size.width) * 4}))
    return {};
  return pixels;
}

// Waits, on the source's own wake-ups, until `done` holds; bounded.
template <class Done>
bool waitFor(platform::ScreenSource& source, Done done,
             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    source.sleepWhileStill(
        std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)));
  }
  return true;
}

inline std::unique_ptr<TestVideoProducer> startProducer(const PipeWireServer& server,
                                                        const TestVideoOptions& options) {
  auto producer = std::make_unique<TestVideoProducer>(server.connect(), options);
  EXPECT_TRUE(producer->waitUntilReady()) << producer->error();
  return producer;
}

inline std::unique_ptr<platform::PipeWireScreenSource> openSource(
    const PipeWireServer& server, std::vector<platform::PipeWireStreamPlacement> streams,
    bool cursorAsMetadata = true) {
  std::string error;
  auto source = platform::PipeWireScreenSource::open(
      {.remoteFd = server.connect(), .streams = std::move(streams), .cursorAsMetadata = cursorAsMetadata},
      &error);
  EXPECT_NE(source, nullptr) << error;
  return source;
}

}  // namespace ostrel::test
