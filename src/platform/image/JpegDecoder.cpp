// JPEG through libjpeg-turbo's own libjpeg interface rather than TurboJPEG:
// it hands out the picture a row at a time, so a region is decoded only down
// to the last row that shows, into one row of memory, and no picture of the
// header's size is ever made. libjpeg reports errors by longjmp, so, as for
// PNG, the functions holding setjmp keep no object with a destructor: the
// decompressor and the memory belong to the caller's frame.
// clang-format off
#include <cstdio>  // before jpeglib.h, which uses FILE and size_t without declaring them
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/image/ImageDecoders.h"

namespace ostrel::platform::detail {
namespace {

// Progressive pictures of real writers have a dozen scans or so; each scan
// passes over the whole picture, so hostile ones with hundreds are refused
// (TurboJPEG's own limit is 500).
constexpr int kMaxScans = 100;

struct ErrorHandler {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorHandler*>(info->err)->jump, 1);
}
// Warnings included: a stream cut short or with junk in it still gives what
// it holds (the rest grey), as a viewer shows it.
void onMessage(j_common_ptr, int) {}
void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr info) {
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
    onError(info);
}

class Decompressor {
 public:
  Decompressor() {
    std::memset(&info_, 0, sizeof info_);
    info_.err = jpeg_std_error(&errors_.manager);
    errors_.manager.error_exit = onError;
    errors_.manager.emit_message = onMessage;
    errors_.manager.output_message = onOutput;
    progress_.progress_monitor = onProgress;
  }
  // Safe after a failed creation too: nothing to free then.
  ~Decompressor() { jpeg_destroy_decompress(&info_); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  jpeg_decompress_struct& info() { return info_; }
  std::jmp_buf& jump() { return errors_.jump; }
  jpeg_progress_mgr* progress() { return &progress_; }

 private:
  jpeg_decompress_struct info_;
  ErrorHandler errors_;
  jpeg_progress_mgr progress_{};
};

struct Header {
  int width = 0;
  int height = 0;
  bool multiScan = false;
};

bool readHeader(Decompressor& d, std::span<const uint8_t> bytes, Header& header) {
  jpeg_decompress_struct& info = d.info();
  if (setjmp(d.jump())) return false;
  jpeg_create_decompress(&info);
  info.progress = d.progress();
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  header.width = static_cast<int>(info.image_width);
  header.height = static_cast<int>(info.image_height);
  header.multiScan = jpeg_has_multiple_scans(&info);
  return true;
}

// Reads rows from the top down to the part's last one; `row` holds one
// picture row.
bool readRows(Decompressor& d, uint8_t* row, DecodedArea& out) {
  jpeg_decompress_struct& info = d.info();
  if (setjmp(d.jump())) return false;
  info.out_color_space = JCS_EXT_BGRX;  // the fourth byte comes out 0xFF
  jpeg_start_decompress(&info);
  if (static_cast<int>(info.output_width) != out.imageWidth ||
      static_cast<int>(info.output_height) != out.imageHeight || info.output_components != 4)
    return false;
  const std::size_t partRow = static_cast<std::size_t>(out.area.width()) * 4;
  for (int y = 0; y < out.area.bottom; ++y) {
    JSAMPROW rows[] = {row};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) return false;
    if (y >= out.area.top)
      std::memcpy(out.bgrx.data() + partRow * static_cast<std::size_t>(y - out.area.top),
                  row + static_cast<std::size_t>(out.area.left) * 4, partRow);
  }
  // Rows below the part are never decoded.
  jpeg_abort_decompress(&info);
  return true;
}

}  // namespace

DecodeOutcome decodeJpeg(std::span<const uint8_t> bytes, const ScreenRect& wanted, const DecodeLimits& limits,
                         DecodedArea& out) {
  if (bytes.size() > std::numeric_limits<unsigned long>::max()) return DecodeOutcome::Failed;
  Decompressor decompressor;
  Header header;
  if (!readHeader(decompressor, bytes, header)) return DecodeOutcome::Failed;
  if (!withinLimits(header.width, header.height, limits)) return DecodeOutcome::Failed;
  // A Huffman-coded scan spends at least one bit on every 8 × 8 block, so
  // fewer bytes than that cannot be the picture. Zeros pass this test (they
  // are valid scan data), which is why the work is limited as well.
  if (static_cast<uint64_t>(bytes.size()) * 512 <
      static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height))
    return DecodeOutcome::Failed;

  placeArea(out, header.width, header.height, wanted);
  // A single scan is decoded row by row down to the part's bottom; with
  // several scans the decoder reads all of them before the first row.
  out.work =
      header.multiScan ? int64_t{header.width} * header.height : int64_t{header.width} * out.area.bottom;
  if (out.work > limits.maxWork) return DecodeOutcome::TooMuchWork;
  if (areaEmpty(out)) return DecodeOutcome::Decoded;

  std::vector<uint8_t> row;
  try {
    row.resize(static_cast<std::size_t>(header.width) * 4);
  } catch (const std::bad_alloc&) {
    return DecodeOutcome::Failed;
  }
  if (!allocateArea(out)) return DecodeOutcome::Failed;
  return readRows(decompressor, row.data(), out) ? DecodeOutcome::Decoded : DecodeOutcome::Failed;
}

}  // namespace ostrel::platform::detail
