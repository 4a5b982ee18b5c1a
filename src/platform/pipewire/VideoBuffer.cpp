/*
 * Turns one dequeued PipeWire buffer into a BufferPicture: a pointer to the top-left pixel of the
 * cropped picture, with its stride and size, checked so that every row read later stays inside the
 * chunk and the mapped memory. readBufferDamage then moves the producer's damage regions into the
 * same cropped coordinates, using the crop origin that readBufferPicture recorded, so both must be
 * given the same buffer. convertRow writes rows of either pixel order as BGRX for the mirror.
 */
#include "platform/pipewire/VideoBuffer.h"

#include <spa/buffer/meta.h>

#include <algorithm>

#include "platform/BgrxRow.h"

namespace ostrel::platform {

namespace {

// The crop the producer marked, clipped to the format's size; the whole picture without one.
ScreenRect cropOf(const spa_buffer& buffer, const VideoFormat& format) {
  const ScreenRect whole{0, 0, format.width, format.height};
  const auto* crop = static_cast<const spa_meta_region*>(
      spa_buffer_find_meta_data(&buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
  if (crop == nullptr || !spa_meta_region_is_valid(crop)) return whole;
  // The sums are done in 64 bits, since a position near the int32 limit plus an unsigned size
  // would overflow. Right and bottom are clamped from left and top, so an inverted region
  // collapses to empty. Example: a 1920x1080 format with a crop at x 100 of width 2000 gives left
  // 100 and right 1920.
  const int64_t left = std::clamp<int64_t>(crop->region.position.x, 0, format.width);
  const int64_t top = std::clamp<int64_t>(crop->region.position.y, 0, format.height);
  const int64_t right = std::clamp<int64_t>(left + crop->region.size.width, left, format.width);
  const int64_t bottom = std::clamp<int64_t>(top + crop->region.size.height, top, format.height);
  // A crop that lies wholly outside the picture is ignored, rather than giving a zero-sized
  // picture.
  if (right <= left || bottom <= top) return whole;
  return {int(left), int(top), int(right), int(bottom)};
}

BufferPicture broken(std::string why) {
  BufferPicture picture;
  picture.fault = std::move(why);
  return picture;
}

}  // namespace

BufferPicture readBufferPicture(const spa_buffer& buffer, const VideoFormat& format) {
  if (buffer.n_datas < 1 || buffer.datas == nullptr) return broken("a buffer without data");
  const spa_data& data = buffer.datas[0];
  // Only MemFd and MemPtr buffers are read through data.data here; any other memory type is
  // refused.
  if (data.type != SPA_DATA_MemFd && data.type != SPA_DATA_MemPtr)
    return broken("a buffer that is not in shared memory");
  const auto* header = static_cast<const spa_meta_header*>(
      spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
  const spa_chunk* chunk = data.chunk;
  if (chunk == nullptr) return broken("a buffer without a chunk");
  BufferPicture picture;
  // These are not faults. Such buffers still went through the caller's cursor handling, and the
  // mirror keeps its last good pixels.
  if ((header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) ||
      (chunk->flags & (SPA_CHUNK_FLAG_CORRUPTED | SPA_CHUNK_FLAG_EMPTY)) || chunk->size == 0) {
    picture.kind = BufferPicture::Kind::CursorOnly;
    return picture;
  }
  if (data.data == nullptr) return broken("a buffer whose memory could not be mapped");
  const ScreenRect crop = cropOf(buffer, format);
  if (chunk->stride < 0) return broken("a buffer stored bottom-up (negative stride)");
  const std::size_t stride =
      chunk->stride == 0 ? std::size_t(format.width) * 4 : static_cast<std::size_t>(chunk->stride);
  if (stride < std::size_t(crop.right) * 4)
    return broken("a buffer whose rows (" + std::to_string(stride) + " bytes) are shorter than its picture");
  // The chunk must lie inside the memory, and the picture inside the chunk.
  const uint64_t offset = chunk->offset, size = chunk->size, memory = data.maxsize;
  // This is the byte just past the last pixel read: full strides for every row above the last,
  // plus that row up to the crop's right edge. Example: 1920x1080 uncropped with stride 7680 needs
  // 1079 × 7680 + 7680 = 8294400 bytes. The three tests below run in this order so that memory -
  // offset never wraps below zero.
  const uint64_t needed = uint64_t(crop.bottom - 1) * stride + uint64_t(crop.right) * 4;
  if (offset > memory || size > memory - offset || needed > size) {
    return broken("a buffer of " + std::to_string(std::min(size, memory - std::min(offset, memory))) +
                  " bytes where its " + std::to_string(format.width) + "x" + std::to_string(format.height) +
                  " picture needs " + std::to_string(needed));
  }
  picture.kind = BufferPicture::Kind::Picture;
  picture.stride = stride;
  picture.firstRow = static_cast<const uint8_t*>(data.data) + offset + std::size_t(crop.top) * stride +
                     std::size_t(crop.left) * 4;
  picture.width = crop.width();
  picture.height = crop.height();
  picture.cropLeft = crop.left;
  picture.cropTop = crop.top;
  return picture;
}

bool readBufferDamage(const spa_buffer& buffer, const BufferPicture& picture,
                      std::vector<ScreenRect>& rects) {
  spa_meta* meta = spa_buffer_find_meta(&buffer, SPA_META_VideoDamage);
  if (meta == nullptr || meta->data == nullptr) return false;
  spa_meta_region* region;
  spa_meta_for_each(region, meta) {
    // An empty entry ends the list before the meta does.
    if (!spa_meta_region_is_valid(region)) break;
    // Regions come in buffer coordinates. The crop origin is subtracted to get picture
    // coordinates, and each edge is clamped into the picture, so a region outside the crop adds
    // nothing.
    const int64_t left =
        std::clamp<int64_t>(int64_t{region->region.position.x} - picture.cropLeft, 0, picture.width);
    const int64_t top =
        std::clamp<int64_t>(int64_t{region->region.position.y} - picture.cropTop, 0, picture.height);
    const int64_t right =
        std::clamp<int64_t>(int64_t{region->region.position.x} - picture.cropLeft + region->region.size.width,
                            left, picture.width);
    const int64_t bottom =
        std::clamp<int64_t>(int64_t{region->region.position.y} - picture.cropTop + region->region.size.height,
                            top, picture.height);
    if (right > left && bottom > top) rects.push_back({int(left), int(top), int(right), int(bottom)});
  }
  // This returns true even when no rectangle was appended, so an empty list counts as known damage
  // and no rows get compared.
  return true;
}

void convertRow(const uint8_t* source, int width, PixelOrder order, uint8_t* bgrx) {
  if (order == PixelOrder::Bgrx) {
    copyBgrxClearingX(source, width, bgrx);
    return;
  }
  // Rgbx pixels swap their first and third bytes and get a cleared fourth byte.
  for (int x = 0; x < width; ++x) {
    const uint8_t* in = source + 4 * x;
    uint8_t* out = bgrx + 4 * x;
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = 0;
  }
}

}  // namespace ostrel::platform
