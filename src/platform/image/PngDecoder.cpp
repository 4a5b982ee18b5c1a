// PNG through libpng from memory. libpng reports errors by longjmp, so the
// function holding setjmp keeps no object with a destructor of its own: the
// structs and the pixel memory belong to the caller's frame and are freed
// there whichever way the read ends.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "platform/image/ImageDecoders.h"

namespace ostrel::platform::detail {
namespace {

struct MemoryReader {
  const uint8_t* data;
  std::size_t size;
  std::size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->size - reader->offset) png_error(png, "truncated");
  std::memcpy(out, reader->data + reader->offset, length);
  reader->offset += length;
}

[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

class ReadStructs {
 public:
  ReadStructs() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~ReadStructs() {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
  }
  ReadStructs(const ReadStructs&) = delete;
  ReadStructs& operator=(const ReadStructs&) = delete;
  bool valid() const { return png_ && info_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Deflate packs at most 1032 bytes into one, so image data shorter than that
// share of the pixels' bits cannot hold them, whatever else it says. Checked
// before anything is allocated: otherwise a header of a few bytes would cost
// a picture of the largest allowed size.
bool bytesCanHoldPng(uint64_t dataBytes, uint32_t width, uint32_t height, uint8_t bitDepth,
                     uint8_t colourType) {
  static constexpr int kChannels[] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
  if (colourType >= std::size(kChannels) || kChannels[colourType] == 0) return false;
  const int channels = kChannels[colourType];
  const uint64_t pixelBytes = (uint64_t{width} * height * bitDepth * channels + 7) / 8;
  return dataBytes * 1032 >= pixelBytes;
}

uint32_t be32(std::span<const uint8_t> bytes, std::size_t at) {
  return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
         uint32_t{bytes[at + 3]};
}

// The bytes of the IDAT chunks that are there, up to IEND: only they can hold
// pixels. Counting the whole payload instead let zeros after the header (or
// after the image) pass for picture data.
uint64_t imageDataBytes(std::span<const uint8_t> bytes) {
  uint64_t total = 0;
  std::size_t at = 8;
  while (bytes.size() - at >= 8) {
    const uint64_t length = be32(bytes, at);
    if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) break;
    const uint64_t present = std::min<uint64_t>(length, bytes.size() - at - 8);
    if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0) total += present;
    if (length + 12 > bytes.size() - at) break;
    at += static_cast<std::size_t>(length) + 12;
  }
  return total;
}

enum class ReadResult { Ok, Failed };

// Where the rows go: `rows` holds one row (the picture read top-down and
// stopped after the part's last row) or, for interlaced pictures, every row
// down to the part's bottom plus one for the rows below it, since each pass
// adds pixels to all of them.
struct RowTarget {
  uint8_t* rows = nullptr;
  bool interlaced = false;
  DecodedArea* out = nullptr;
};

void copyPart(const uint8_t* row, int y, DecodedArea& out) {
  const std::size_t partRow = static_cast<std::size_t>(out.area.width()) * 4;
  std::memcpy(out.bgrx.data() + partRow * static_cast<std::size_t>(y - out.area.top),
              row + static_cast<std::size_t>(out.area.left) * 4, partRow);
}

// Everything between setjmp and the last libpng call lives here; the memory
// was sized by the caller from the checked header.
ReadResult readPng(png_structp png, png_infop info, MemoryReader* reader, const DecodeLimits& limits,
                   const RowTarget& target) {
  if (setjmp(png_jmpbuf(png))) return ReadResult::Failed;
  png_set_read_fn(png, reader, readFromMemory);
  png_set_user_limits(png, static_cast<png_uint_32>(limits.maxSide),
                      static_cast<png_uint_32>(limits.maxSide));
  png_set_chunk_malloc_max(png, 8u << 20);  // ancillary chunks are never needed here
  png_read_info(png, info);

  DecodedArea& out = *target.out;
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width != static_cast<png_uint_32>(out.imageWidth) ||
      height != static_cast<png_uint_32>(out.imageHeight))
    return ReadResult::Failed;
  if ((png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) != target.interlaced)
    return ReadResult::Failed;

  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Region pictures are opaque: an alpha channel, where a foreign writer left
  // one, is dropped rather than blended.
  if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  png_set_bgr(png);
  png_set_filler(png, kOpaque, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) return ReadResult::Failed;

  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  const int bottom = out.area.bottom;
  if (!target.interlaced) {
    // Rows below the part are never read.
    for (int y = 0; y < bottom; ++y) {
      png_read_row(png, target.rows, nullptr);
      if (y >= out.area.top) copyPart(target.rows, y, out);
    }
    return ReadResult::Ok;
  }
  uint8_t* below = target.rows + rowBytes * static_cast<std::size_t>(bottom);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y)
      png_read_row(png, static_cast<int>(y) < bottom ? target.rows + rowBytes * y : below, nullptr);
  for (int y = out.area.top; y < bottom; ++y)
    copyPart(target.rows + rowBytes * static_cast<std::size_t>(y), y, out);
  // Whatever follows the image data (IEND, slack) is never read.
  return ReadResult::Ok;
}

}  // namespace

DecodeOutcome decodePng(std::span<const uint8_t> bytes, const ScreenRect& wanted, const DecodeLimits& limits,
                        DecodedArea& out) {
  // The header is read first, without pixel memory, so that the size and
  // work checks come before the allocation.
  if (bytes.size() < 33) return DecodeOutcome::Failed;
  if (std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return DecodeOutcome::Failed;
  const uint32_t width = be32(bytes, 16);
  const uint32_t height = be32(bytes, 20);
  if (!withinLimits(width, height, limits)) return DecodeOutcome::Failed;
  if (!bytesCanHoldPng(imageDataBytes(bytes), width, height, bytes[24], bytes[25]))
    return DecodeOutcome::Failed;
  const bool interlaced = bytes[28] != 0;

  placeArea(out, static_cast<int>(width), static_cast<int>(height), wanted);
  // Every row down to the part's bottom is inflated and unfiltered at full
  // width; an interlaced picture has to be read whole.
  out.work = interlaced ? int64_t{width} * height : int64_t{width} * out.area.bottom;
  if (out.work > limits.maxWork) return DecodeOutcome::TooMuchWork;
  if (areaEmpty(out)) return DecodeOutcome::Decoded;

  std::vector<uint8_t> rows;
  const std::size_t rowCount = interlaced ? static_cast<std::size_t>(out.area.bottom) + 1 : 1;
  try {
    rows.resize(static_cast<std::size_t>(width) * 4 * rowCount);
  } catch (const std::bad_alloc&) {
    return DecodeOutcome::Failed;
  }
  if (!allocateArea(out)) return DecodeOutcome::Failed;
  ReadStructs structs;
  if (!structs.valid()) return DecodeOutcome::Failed;
  MemoryReader reader{bytes.data(), bytes.size(), 0};
  if (readPng(structs.png(), structs.info(), &reader, limits, {rows.data(), interlaced, &out}) !=
      ReadResult::Ok)
    return DecodeOutcome::Failed;
  return DecodeOutcome::Decoded;
}

}  // namespace ostrel::platform::detail
