#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/image/ImageCodec.h"

// Region payloads that claim far more pixels than their bytes carry, as
// hostile recordings have them. Small enough to make in a test.
namespace ostrel::test {

inline void appendBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void appendPngChunk(std::vector<uint8_t>& out, std::string_view type,
                           const std::vector<uint8_t>& body) {
  appendBigEndian32(out, static_cast<uint32_t>(body.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), body.begin(), body.end());
  appendBigEndian32(out,
                    static_cast<uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(body.size() + 4))));
}

inline std::vector<uint8_t> pngSignatureAndHeader(uint32_t width, uint32_t height, uint8_t bitDepth,
                                                  uint8_t colourType, uint8_t interlace = 0) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  appendBigEndian32(header, width);
  appendBigEndian32(header, height);
  header.insert(header.end(), {bitDepth, colourType, 0, 0, interlace});
  appendPngChunk(png, "IHDR", header);
  return png;
}

// A valid black-and-white PNG of width × height whose first `noisyRows` rows
// are noise and the rest white; its data stops after `rowsWithData` rows (a
// picture cut short when that is less than the height). White compresses
// some six hundred to one: 16384 × 4096 takes 14 KB.
inline std::vector<uint8_t> blackAndWhitePng(uint32_t width, uint32_t height, uint32_t rowsWithData,
                                             uint32_t noisyRows = 0) {
  const std::size_t rowBytes = (width + 7) / 8;
  std::vector<uint8_t> raw((rowBytes + 1) * rowsWithData, 0xFF);
  uint32_t state = 16;
  for (uint32_t y = 0; y < rowsWithData; ++y) {
    raw[y * (rowBytes + 1)] = 0;  // filter: none
    if (y < noisyRows)
      for (std::size_t x = 0; x < rowBytes; ++x) {
        state = state * 1103515245u + 12345u;
        raw[y * (rowBytes + 1) + 1 + x] = static_cast<uint8_t>(state >> 16);
      }
  }
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(packedSize);
  std::vector<uint8_t> png = pngSignatureAndHeader(width, height, 1, 0);
  appendPngChunk(png, "IDAT", packed);
  appendPngChunk(png, "IEND", {});
  return png;
}

// The header of an 8-bit RGB PNG of width × height, then zeros: enough bytes
// for any count of bytes to pass, no picture data at all.
inline std::vector<uint8_t> zeroPaddedPngHeader(uint32_t width, uint32_t height, std::size_t zeros) {
  std::vector<uint8_t> png = pngSignatureAndHeader(width, height, 8, 2);
  png.resize(png.size() + zeros, 0);
  return png;
}

// A baseline JPEG whose frame header claims width × height and whose scan is
// `zeros` zero bytes: valid Huffman codes for as many blocks as it has bits.
inline std::vector<uint8_t> zeroScanJpeg(int width, int height, std::size_t zeros) {
  std::vector<uint8_t> small(16 * 16 * 4, 0x80);
  std::vector<uint8_t> jpeg;
  platform::encodeJpeg({small.data(), 16, 16, 16 * 4}, 90, jpeg);
  std::size_t sos = 0;
  for (std::size_t at = 2; at + 4 <= jpeg.size();) {
    const uint8_t marker = jpeg[at + 1];
    if (marker == 0xC0) {
      jpeg[at + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[at + 6] = static_cast<uint8_t>(height);
      jpeg[at + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[at + 8] = static_cast<uint8_t>(width);
    }
    const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
    if (marker == 0xDA) {
      sos = at + 2 + length;
      break;
    }
    at += 2 + length;
  }
  jpeg.resize(sos);
  jpeg.resize(jpeg.size() + zeros, 0);
  return jpeg;
}

}  // namespace ostrel::test
