#pragma once

#include <libdeflate.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "playback/BackBuffer.h"

namespace ostrel::playback {

// Keeps pictures small in memory: raw deflate at libdeflate's fastest level.
// A 1920 × 1080 desktop shrinks from 8 MB to a few hundred kilobytes in
// milliseconds and comes back faster still. One object per thread.
class PictureDeflater {
 public:
  PictureDeflater();

  // The picture's pixels deflated; empty when that fails.
  std::vector<uint8_t> deflate(const BackBuffer& picture);
  // Puts deflated pixels back into a picture of the size they were taken
  // from; false, with the picture undefined, when they do not fit it exactly.
  bool inflate(std::span<const uint8_t> deflated, BackBuffer& picture);

 private:
  struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor_;
  std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor_;
  std::vector<uint8_t> scratch_;
};

}  // namespace ostrel::playback
