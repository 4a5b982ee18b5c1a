#include "platform/pipewire/CursorMeta.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include <algorithm>
#include <optional>

namespace ostrel::platform {

namespace {

// Larger cursors are not real ones; refusing them bounds what a bad meta can make us allocate.
constexpr uint32_t kLargestCursorSide = 1024;

// Where alpha, red, green and blue sit in the four bytes of a bitmap pixel; alpha -1: opaque.
struct ByteOrder {
  int a, r, g, b;
};

std::optional<ByteOrder> byteOrderOf(uint32_t format) {
  switch (format) {
    case SPA_VIDEO_FORMAT_ARGB:
      return ByteOrder{0, 1, 2, 3};
    case SPA_VIDEO_FORMAT_BGRA:
      return ByteOrder{3, 2, 1, 0};
    case SPA_VIDEO_FORMAT_RGBA:
      return ByteOrder{3, 0, 1, 2};
    case SPA_VIDEO_FORMAT_ABGR:
      return ByteOrder{0, 3, 2, 1};
    case SPA_VIDEO_FORMAT_xRGB:
      return ByteOrder{-1, 1, 2, 3};
    case SPA_VIDEO_FORMAT_BGRx:
      return ByteOrder{-1, 2, 1, 0};
    case SPA_VIDEO_FORMAT_RGBx:
      return ByteOrder{-1, 0, 1, 2};
    case SPA_VIDEO_FORMAT_xBGR:
      return ByteOrder{-1, 3, 2, 1};
    default:
      return std::nullopt;
  }
}

// Compositors hand the bitmap out premultiplied; a colour above its alpha is
// clamped so the blend can never overflow.
uint32_t toPremultipliedArgb(const uint8_t* p, const ByteOrder& order) {
  const uint32_t a = order.a < 0 ? 255u : p[order.a];
  const uint32_t r = std::min<uint32_t>(p[order.r], a);
  const uint32_t g = std::min<uint32_t>(p[order.g], a);
  const uint32_t b = std::min<uint32_t>(p[order.b], a);
  return a << 24 | r << 16 | g << 8 | b;
}

// Reads the bitmap at `bitmapOffset` inside a cursor meta of `metaSize` bytes;
// false when it is missing, unreadable or does not fit.
bool readBitmap(const uint8_t* meta, std::size_t metaSize, std::size_t bitmapOffset, StreamCursor& cursor) {
  if (bitmapOffset < sizeof(spa_meta_cursor) || bitmapOffset > metaSize ||
      metaSize - bitmapOffset < sizeof(spa_meta_bitmap))
    return false;
  const auto* bitmap = reinterpret_cast<const spa_meta_bitmap*>(meta + bitmapOffset);
  if (bitmap->offset == 0) {
    // A bitmap without pixels: the cursor is there but invisible.
    cursor.argb.clear();
    cursor.width = cursor.height = 0;
    return true;
  }
  const std::optional<ByteOrder> order = byteOrderOf(bitmap->format);
  const uint32_t width = bitmap->size.width, height = bitmap->size.height;
  if (!order || width == 0 || height == 0 || width > kLargestCursorSide || height > kLargestCursorSide ||
      bitmap->stride < 0 || bitmap->offset < sizeof(spa_meta_bitmap))
    return false;
  const std::size_t stride = bitmap->stride == 0 ? std::size_t{width} * 4 : std::size_t(bitmap->stride);
  const std::size_t available = metaSize - bitmapOffset;
  if (stride < std::size_t{width} * 4 || bitmap->offset > available ||
      (height - 1) * stride + std::size_t{width} * 4 > available - bitmap->offset)
    return false;
  const uint8_t* pixels = meta + bitmapOffset + bitmap->offset;
  cursor.argb.resize(std::size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x)
      cursor.argb[std::size_t{y} * width + x] = toPremultipliedArgb(pixels + y * stride + 4 * x, *order);
  }
  cursor.width = int(width);
  cursor.height = int(height);
  return true;
}

}  // namespace

CursorChange readCursorMeta(const spa_buffer& buffer, StreamCursor& cursor, uint32_t& lastSerial) {
  CursorChange change;
  const spa_meta* meta = spa_buffer_find_meta(&buffer, SPA_META_Cursor);
  if (meta == nullptr || meta->data == nullptr || meta->size < sizeof(spa_meta_cursor)) return change;
  const auto* bytes = static_cast<const uint8_t*>(meta->data);
  const auto* meta_cursor = static_cast<const spa_meta_cursor*>(meta->data);
  if (!spa_meta_cursor_is_valid(meta_cursor)) {
    change.moved = cursor.exists;
    cursor.exists = false;
    return change;
  }
  if (meta_cursor->bitmap_offset != 0) {
    const auto* bitmap = reinterpret_cast<const spa_meta_bitmap*>(bytes + meta_cursor->bitmap_offset);
    // A bitmap whose format is 0 carries nothing new.
    const bool carriesImage = meta_cursor->bitmap_offset >= sizeof(spa_meta_cursor) &&
                              meta_cursor->bitmap_offset <= meta->size &&
                              meta->size - meta_cursor->bitmap_offset >= sizeof(spa_meta_bitmap) &&
                              spa_meta_bitmap_is_valid(bitmap);
    const StreamCursor before = carriesImage ? cursor : StreamCursor{};
    if (carriesImage && readBitmap(bytes, meta->size, meta_cursor->bitmap_offset, cursor)) {
      cursor.hotX = meta_cursor->hotspot.x;
      cursor.hotY = meta_cursor->hotspot.y;
      // Producers may send the same image again; only a different one is news.
      const bool same = before.serial != 0 && before.argb == cursor.argb && before.width == cursor.width &&
                        before.hotX == cursor.hotX && before.hotY == cursor.hotY;
      if (!same) {
        cursor.serial = ++lastSerial;
        change.newImage = true;
      }
    }
  }
  change.moved = !cursor.exists || cursor.x != meta_cursor->position.x || cursor.y != meta_cursor->position.y;
  cursor.exists = true;
  cursor.x = meta_cursor->position.x;
  cursor.y = meta_cursor->position.y;
  return change;
}

}  // namespace ostrel::platform
