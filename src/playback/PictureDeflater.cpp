#include "playback/PictureDeflater.h"

namespace ostrel::playback {

PictureDeflater::PictureDeflater()
    : compressor_(libdeflate_alloc_compressor(1)), decompressor_(libdeflate_alloc_decompressor()) {}

std::vector<uint8_t> PictureDeflater::deflate(const BackBuffer& picture) {
  const std::span<const uint8_t> pixels = picture.bytes();
  if (!compressor_ || pixels.empty()) return {};
  // Into memory kept for the next picture, then copied at its real size.
  scratch_.resize(libdeflate_deflate_compress_bound(compressor_.get(), pixels.size()));
  const std::size_t size = libdeflate_deflate_compress(compressor_.get(), pixels.data(), pixels.size(),
                                                       scratch_.data(), scratch_.size());
  return {scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(size)};
}

bool PictureDeflater::inflate(std::span<const uint8_t> deflated, BackBuffer& picture) {
  const std::span<uint8_t> pixels = picture.writableBytes();
  if (!decompressor_ || pixels.empty()) return false;
  // Without a size out-parameter libdeflate insists on exactly this many bytes.
  return libdeflate_deflate_decompress(decompressor_.get(), deflated.data(), deflated.size(), pixels.data(),
                                       pixels.size(), nullptr) == LIBDEFLATE_SUCCESS;
}

}  // namespace ostrel::playback
