#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/FfmpegHandles.h"
#include "export/StreamEncoder.h"
#include "export/WaveFormat.h"
#include "platform/files/ByteSource.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

namespace ostrel::video {

struct AudioFifoFree {
  void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

// The recording's "Music" member as the file's sound track, read straight
// from the archive a block at a time and encoded as far as the pictures have
// got, so the two stay in step and nothing grows with the length.
class SoundTrack {
 public:
  // Sets the track up for the span [fromMs, endMs) of the recording. Nothing
  // without `error` when the recording has no sound; nothing with it when the
  // sound cannot be used.
  static std::unique_ptr<SoundTrack> open(const std::filesystem::path& recording, const char* encoderName,
                                          OutputFile& file, int64_t fromMs, int64_t endMs,
                                          std::string& error);

  // Encodes the sound up to `ms` from the span's start.
  bool encodeUntil(int64_t ms, std::string& error);
  // Encodes the rest of the span and what the encoder holds.
  bool finish(std::string& error);

 private:
  bool encodeFrame(std::string& error);
  bool fill(int wanted, std::string& error);

  std::unique_ptr<platform::ByteSource> source_;
  WaveFormat wave_;
  uint64_t bytesLeft_ = 0;  // of the span's samples, still to read
  ResampleContextPtr resampler_;
  std::unique_ptr<AVAudioFifo, AudioFifoFree> fifo_;
  StreamEncoder encoder_;
  FramePtr frame_;
  std::vector<uint8_t> input_;
  int64_t nextSample_ = 0;  // of the encoder's rate, from the span's start
  bool drained_ = false;    // the resampler has given up its tail
};

}  // namespace ostrel::video
