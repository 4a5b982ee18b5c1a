#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/files/ByteSource.h"

namespace ostrel::video {

// The sound of a PCM WAVE file as the recorder writes it.
struct WaveFormat {
  int channels = 0;       // 1 or 2
  int sampleRate = 0;     // per second
  int bitsPerSample = 0;  // 8 (unsigned) or 16 (signed)
  uint64_t dataBytes = 0;

  int blockAlign() const { return channels * bitsPerSample / 8; }
};

// Reads the chunks before the samples from `source`, which is left at the
// first sample byte. Nothing, with `error`, for anything but 8- or 16-bit PCM
// of one or two channels at 1 000 to 192 000 samples a second.
std::optional<WaveFormat> readWaveHeader(platform::ByteSource& source, std::string& error);

}  // namespace ostrel::video
