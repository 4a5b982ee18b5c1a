/*
 * Parses a RIFF WAVE header chunk by chunk, keeping the last valid fmt chunk and stopping right
 * after the data chunk's header, so the source is left at the first sample; the data size comes
 * from that header.
 */
#include "export/WaveFormat.h"

#include <array>
#include <cstring>
#include <vector>

namespace ostrel::video {

namespace {

// Chunks before the samples that a WAVE writer may add (LIST, fact); past
// this much, the file is not what the recorder writes.
constexpr uint64_t kMostBytesBeforeSamples = 64 * 1024;

// Loops over short reads; false when the source errs or ends first.
bool readExactly(platform::ByteSource& source, std::span<uint8_t> into) {
  while (!into.empty()) {
    const auto got = source.read(into);
    if (!got || *got == 0) return false;
    into = into.subspan(*got);
  }
  return true;
}

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

std::optional<WaveFormat> readWaveHeader(platform::ByteSource& source, std::string& error) {
  std::array<uint8_t, 12> riff{};
  if (!readExactly(source, riff) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
      std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
    error = "the sound is no WAVE file";
    return std::nullopt;
  }
  std::optional<WaveFormat> format;
  uint64_t consumed = riff.size();
  for (;;) {
    std::array<uint8_t, 8> chunk{};
    if (!readExactly(source, chunk)) break;
    consumed += chunk.size();
    const uint32_t size = le32(chunk.data() + 4);
    if (std::memcmp(chunk.data(), "data", 4) == 0) {
      // Samples before any fmt chunk cannot be interpreted, so the header counts as damaged.
      if (!format) break;
      format->dataBytes = size;
      return format;
    }
    // Checked before the body is allocated: with 36 bytes consumed, any chunk over 65500 bytes
    // stops the parse.
    if (consumed + size > kMostBytesBeforeSamples) break;
    std::vector<uint8_t> body(size + (size & 1));  // chunks are padded to even sizes
    if (!readExactly(source, body)) break;
    consumed += body.size();
    // Format tag at offset 0 (1 is PCM), channels at 2, rate at 4, bits per sample at 14; a later
    // fmt chunk replaces an earlier one.
    if (std::memcmp(chunk.data(), "fmt ", 4) == 0 && size >= 16) {
      WaveFormat found;
      const unsigned tag = le16(body.data());
      found.channels = le16(body.data() + 2);
      found.sampleRate = static_cast<int>(le32(body.data() + 4));
      found.bitsPerSample = le16(body.data() + 14);
      if (tag != 1 || found.channels < 1 || found.channels > 2 || found.sampleRate < 1000 ||
          found.sampleRate > 192000 || (found.bitsPerSample != 8 && found.bitsPerSample != 16)) {
        error = "the sound is not 8- or 16-bit PCM of one or two channels";
        return std::nullopt;
      }
      format = found;
    }
  }
  error = "the sound's WAVE header is damaged";
  return std::nullopt;
}

}  // namespace ostrel::video
