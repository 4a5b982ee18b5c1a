/*
 * Converts rows of X server pixels in a 16, 24 or 32 bit true-colour format into BGRX bytes.
 * create checks the format and builds one lookup table per channel that scales that channel's bits
 * to 8. serverRowBytes gives the padded stride of a server row. convertRow either copies rows
 * whose layout already matches or, for other layouts, reads each pixel in the server's byte order
 * and looks each channel up in its table.
 */
#include "platform/x11/PixelConverter.h"

#include <bit>

#include "platform/BgrxRow.h"

namespace ostrel::platform {

namespace {

// A channel mask must be one run of at most 16 set bits; a table per channel
// then scales any width to 8 bits with rounding.
bool buildChannel(uint32_t mask, int& shift, std::vector<uint8_t>& table) {
  if (mask == 0) return false;
  // Example: mask 0xF800 gives shift 11 and run 0x1F, which passes the contiguity test, while 0x0A
  // gives run 5, and 5 & 6 = 4 refuses it.
  shift = std::countr_zero(mask);
  const uint32_t run = mask >> shift;
  if ((run & (run + 1)) != 0) return false;
  const int width = std::popcount(run);
  // The cap keeps a table at no more than 65536 entries.
  if (width > 16) return false;
  table.resize(std::size_t{run} + 1);
  // The index is the channel's raw value, scaled with rounding. Example: for 5 bits (run 31), 16
  // maps to (4080 + 15) / 31 = 132 and 31 maps to 255. At most 65535 × 255 is reached, which fits
  // in 32 bits.
  for (uint32_t v = 0; v <= run; ++v) table[v] = static_cast<uint8_t>((v * 255 + run / 2) / run);
  return true;
}

}  // namespace

std::optional<PixelConverter> PixelConverter::create(const ServerPixelFormat& format) {
  if (format.bitsPerPixel != 16 && format.bitsPerPixel != 24 && format.bitsPerPixel != 32)
    return std::nullopt;
  if (format.scanlinePad != 8 && format.scanlinePad != 16 && format.scanlinePad != 32) return std::nullopt;
  PixelConverter converter;
  converter.format_ = format;
  // This is exact, since only 16, 24 and 32 bits pass the check above.
  converter.bytesPerPixel_ = format.bitsPerPixel / 8;
  if (!buildChannel(format.redMask, converter.red_.shift, converter.red_.to8Bits) ||
      !buildChannel(format.greenMask, converter.green_.shift, converter.green_.to8Bits) ||
      !buildChannel(format.blueMask, converter.blue_.shift, converter.blue_.to8Bits)) {
    return std::nullopt;
  }
  const uint32_t all = format.redMask | format.greenMask | format.blueMask;
  // 64-bit, so that 1 << 32 for 32-bit pixels does not overflow.
  const uint64_t pixelRange = (uint64_t{1} << format.bitsPerPixel) - 1;
  if (all > pixelRange) return std::nullopt;
  // Channels that share a bit are refused.
  if ((format.redMask & format.greenMask) | (format.redMask & format.blueMask) |
      (format.greenMask & format.blueMask)) {
    return std::nullopt;
  }
  // With the least significant byte first and these masks, each pixel's bytes sit in memory as
  // blue, green, red and an unused byte.
  converter.plainBgrx_ = std::endian::native == std::endian::little && format.lsbFirst &&
                         format.bitsPerPixel == 32 && format.redMask == 0xff0000 &&
                         format.greenMask == 0x00ff00 && format.blueMask == 0x0000ff;
  return converter;
}

std::size_t PixelConverter::serverRowBytes(int width) const {
  const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(format_.bitsPerPixel);
  const std::size_t pad = static_cast<std::size_t>(format_.scanlinePad);
  // Rounds the bits up to the pad. Example: 3 pixels at 24 bits with a pad of 32 gives 72 bits,
  // rounded to 96, so 12 bytes.
  return (bits + pad - 1) / pad * pad / 8;
}

uint32_t PixelConverter::readPixel(const uint8_t* p) const {
  uint32_t value = 0;
  if (format_.lsbFirst) {
    // Example: bytes 34 12 in a 16-bit pixel read as 0x1234.
    for (int i = bytesPerPixel_ - 1; i >= 0; --i) value = (value << 8) | p[i];
  } else {
    for (int i = 0; i < bytesPerPixel_; ++i) value = (value << 8) | p[i];
  }
  return value;
}

void PixelConverter::convertRow(const uint8_t* source, int width, uint8_t* bgrx) const {
  if (plainBgrx_) {
    // The common case: depth 24 in 32-bit pixels.
    copyBgrxClearingX(source, width, bgrx);
    return;
  }
  for (int x = 0; x < width; ++x) {
    const uint32_t pixel = readPixel(source + static_cast<std::ptrdiff_t>(x) * bytesPerPixel_);
    uint8_t* out = bgrx + 4 * x;
    // Masking and shifting gives an index from 0 to the channel's run, inside the table built for
    // it.
    out[0] = blue_.to8Bits[(pixel & format_.blueMask) >> blue_.shift];
    out[1] = green_.to8Bits[(pixel & format_.greenMask) >> green_.shift];
    out[2] = red_.to8Bits[(pixel & format_.redMask) >> red_.shift];
    out[3] = 0;
  }
}

}  // namespace ostrel::platform
