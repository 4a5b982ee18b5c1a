/*
 * Walks the top-level chunks of an encoded WebP in memory, sums the durations of every ANMF frame
 * but the last, and rewrites the last so the total comes out.
 */
#include "export/WebpTiming.h"

#include <cstring>

namespace ostrel::video {

namespace {

uint32_t readLe(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint32_t{p[i]} << (8 * i);
  return value;
}

}  // namespace

void setWebpLength(std::span<uint8_t> webp, int64_t totalMs) {
  if (webp.size() < 12 || std::memcmp(webp.data(), "RIFF", 4) != 0 ||
      std::memcmp(webp.data() + 8, "WEBP", 4) != 0)
    return;
  // An ANMF chunk's payload: X, Y, width - 1, height - 1 (3 bytes each), then the duration (3 bytes).
  constexpr std::size_t kDurationAt = 8 + 12;
  int64_t before = 0;
  uint8_t* last = nullptr;
  for (std::size_t at = 12; at + 8 <= webp.size();) {
    const uint32_t size = readLe(webp.data() + at + 4, 4);
    // A chunk running past the buffer's end leaves everything unchanged.
    if (size > webp.size() - at - 8) return;
    if (std::memcmp(webp.data() + at, "ANMF", 4) == 0 && size >= 16) {
      if (last) before += readLe(last, 3);
      last = webp.data() + at + kDurationAt;
    }
    at += 8 + size + (size & 1);
  }
  const int64_t remaining = totalMs - before;
  // The duration field holds 24 bits. Frames of 100, 100 and 100 ms with a total of 1000 give the
  // last one 800.
  if (!last || remaining <= 0 || remaining > 0xFFFFFF) return;
  for (int i = 0; i < 3; ++i) last[i] = static_cast<uint8_t>(remaining >> (8 * i));
}

}  // namespace ostrel::video
