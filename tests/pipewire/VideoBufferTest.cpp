// What the source makes of single buffers, formats and cursor metas, built
// in memory: everything it reads is checked against the memory that is there.
#include <gtest/gtest.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>

#include <array>
#include <cstring>
#include <functional>

#include "platform/pipewire/CursorMeta.h"
#include "platform/pipewire/VideoBuffer.h"
#include "platform/pipewire/VideoFormat.h"

namespace ostrel::platform {
namespace {

// `refusal` is a phrase the reason must contain when the format is refused; `order` is what a read
// format must report.
struct FormatCase {
  const char* name;
  spa_video_format format;
  int width;
  int height;
  bool modifier;
  const char* refusal;  // nullptr: read
  PixelOrder order;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class VideoFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(VideoFormatTest, ReadsTheFourLayoutsAndRefusesTheRest) {
  const FormatCase& c = GetParam();
  // Stack space for building one format pod.
  uint8_t space[512];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
  spa_video_info_raw info{};
  info.format = c.format;
  info.size = SPA_RECTANGLE(uint32_t(c.width), uint32_t(c.height));
  // The modifier flag marks GPU buffers, which must be refused with a "DMA-BUF" reason.
  if (c.modifier) info.flags = SPA_VIDEO_FLAG_MODIFIER;
  const spa_pod* pod = spa_format_video_raw_build(&builder, SPA_PARAM_Format, &info);
  std::string reason;
  const std::optional<VideoFormat> format = parseVideoFormat(pod, reason);
  if (c.refusal != nullptr) {
    EXPECT_FALSE(format);
    EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
    return;
  }
  ASSERT_TRUE(format) << reason;
  EXPECT_EQ(format->order, c.order);
  EXPECT_EQ(format->width, c.width);
  EXPECT_EQ(format->height, c.height);
}

// BGRA reads as Bgrx and RGBA as Rgbx; three-byte RGB, I420, modifier-flagged and 100000-wide
// formats are refused.
INSTANTIATE_TEST_SUITE_P(
    Formats, VideoFormatTest,
    ::testing::Values(
        FormatCase{"Bgrx", SPA_VIDEO_FORMAT_BGRx, 640, 480, false, nullptr, PixelOrder::Bgrx},
        FormatCase{"Bgra", SPA_VIDEO_FORMAT_BGRA, 8, 2, false, nullptr, PixelOrder::Bgrx},
        FormatCase{"Rgbx", SPA_VIDEO_FORMAT_RGBx, 8, 2, false, nullptr, PixelOrder::Rgbx},
        FormatCase{"Rgba", SPA_VIDEO_FORMAT_RGBA, 8, 2, false, nullptr, PixelOrder::Rgbx},
        FormatCase{"ThreeByteRgb", SPA_VIDEO_FORMAT_RGB, 8, 2, false, "pixel format", PixelOrder::Bgrx},
        FormatCase{"Yuv", SPA_VIDEO_FORMAT_I420, 8, 2, false, "pixel format", PixelOrder::Bgrx},
        FormatCase{"GpuBuffers", SPA_VIDEO_FORMAT_BGRx, 8, 2, true, "DMA-BUF", PixelOrder::Bgrx},
        FormatCase{"Huge", SPA_VIDEO_FORMAT_BGRx, 100000, 2, false, "out of range", PixelOrder::Bgrx}),
    [](const auto& info) { return std::string(info.param.name); });

// A 4 × 3 BGRx picture in 64 bytes of memory, with the metas a test adds.
struct HandMadeBuffer {
  // Each memory byte holds its own index; the chunk is offset 0, size 4 × 4 × 3 = 48, stride 16
  // and no flags, leaving 16 spare bytes.
  HandMadeBuffer() {
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t(i);
    chunk = {0, 4 * 4 * 3, 16, 0};
    data.type = SPA_DATA_MemFd;
    data.maxsize = uint32_t(memory.size());
    data.data = memory.data();
    data.chunk = &chunk;
    buffer.n_datas = 1;
    buffer.datas = &data;
  }
  // The metas vector can reallocate, so `buffer.metas` is re-pointed after every push.
  void addMeta(uint32_t type, void* bytes, uint32_t size) {
    metas.push_back({type, size, bytes});
    buffer.n_metas = uint32_t(metas.size());
    buffer.metas = metas.data();
  }
  std::array<uint8_t, 64> memory{};
  spa_chunk chunk{};
  spa_data data{};
  std::vector<spa_meta> metas;
  spa_buffer buffer{};
};

// Matches the hand-made buffer: 4 × 3 pixels of BGRx.
const VideoFormat kFormat{PixelOrder::Bgrx, 4, 3};

struct BufferCase {
  const char* name;
  std::function<void(HandMadeBuffer&)> change;
  BufferPicture::Kind kind;
  // Byte offset of the picture's first pixel in `memory`, checked only for Kind::Picture.
  std::size_t firstByte;  // of the picture, for Kind::Picture
  std::size_t stride;
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class BufferPictureTest : public ::testing::TestWithParam<BufferCase> {};

TEST_P(BufferPictureTest, ReadsOnlyWhatTheMemoryHolds) {
  const BufferCase& c = GetParam();
  HandMadeBuffer made;
  c.change(made);
  const BufferPicture picture = readBufferPicture(made.buffer, kFormat);
  EXPECT_EQ(picture.kind, c.kind) << picture.fault;
  // A broken buffer must always come with a reason.
  if (c.kind == BufferPicture::Kind::Broken) {
    EXPECT_FALSE(picture.fault.empty());
  }
  if (c.kind != BufferPicture::Kind::Picture) return;
  // The picture is read in place, so its first row must point into the buffer's own memory.
  EXPECT_EQ(picture.firstRow, made.memory.data() + c.firstByte);
  EXPECT_EQ(picture.stride, c.stride);
}

using Kind = BufferPicture::Kind;
// A 2 × 2 crop at (1, 1), so the first pixel lies at 1 × 16 + 1 × 4 = 20 bytes.
spa_meta_region crop{{{1, 1}, {2, 2}}};
spa_meta_header corruptHeader{SPA_META_HEADER_FLAG_CORRUPTED, 0, 0, 0, 0};

// Offset 8 needs 8 + 48 = 56 of 64 bytes and is read; offset 20 needs 68 and is broken. An empty,
// corrupted-chunk or corrupted-header buffer holds no picture but still counts as CursorOnly. Size
// 47, stride 12, a negative stride, GPU memory and unmapped data are broken.
INSTANTIATE_TEST_SUITE_P(
    Buffers, BufferPictureTest,
    ::testing::Values(
        BufferCase{"Plain", [](HandMadeBuffer&) {}, Kind::Picture, 0, 16},
        BufferCase{"StrideZeroMeansWidthTimesFour", [](HandMadeBuffer& b) { b.chunk.stride = 0; },
                   Kind::Picture, 0, 16},
        BufferCase{"Offset", [](HandMadeBuffer& b) { b.chunk.offset = 8; }, Kind::Picture, 8, 16},
        BufferCase{"Cropped", [](HandMadeBuffer& b) { b.addMeta(SPA_META_VideoCrop, &crop, sizeof crop); },
                   Kind::Picture, 16 + 4, 16},
        BufferCase{"EmptyChunk", [](HandMadeBuffer& b) { b.chunk.size = 0; }, Kind::CursorOnly, 0, 0},
        BufferCase{"CorruptedChunk", [](HandMadeBuffer& b) { b.chunk.flags = SPA_CHUNK_FLAG_CORRUPTED; },
                   Kind::CursorOnly, 0, 0},
        BufferCase{
            "CorruptedHeader",
            [](HandMadeBuffer& b) { b.addMeta(SPA_META_Header, &corruptHeader, sizeof corruptHeader); },
            Kind::CursorOnly, 0, 0},
        BufferCase{"ChunkShorterThanPicture", [](HandMadeBuffer& b) { b.chunk.size = 47; }, Kind::Broken, 0,
                   0},
        BufferCase{"ChunkBeyondMemory", [](HandMadeBuffer& b) { b.chunk.offset = 20; }, Kind::Broken, 0, 0},
        BufferCase{"OffsetBeyondMemory", [](HandMadeBuffer& b) { b.chunk.offset = 4000; }, Kind::Broken, 0,
                   0},
        BufferCase{"RowsShorterThanPicture", [](HandMadeBuffer& b) { b.chunk.stride = 12; }, Kind::Broken, 0,
                   0},
        BufferCase{"BottomUp", [](HandMadeBuffer& b) { b.chunk.stride = -16; }, Kind::Broken, 0, 0},
        BufferCase{"GpuMemory", [](HandMadeBuffer& b) { b.data.type = SPA_DATA_DmaBuf; }, Kind::Broken, 0, 0},
        BufferCase{"Unmapped", [](HandMadeBuffer& b) { b.data.data = nullptr; }, Kind::Broken, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BufferDamageTest, IsClippedToThePictureAndEndsAtTheFirstEmptyRegion) {
  HandMadeBuffer made;
  // The first region spans x −2 to 1 and clips to {0, 1, 1, 2}; the second spans x 3 to 12 and y 2
  // to 11 and clips to {3, 2, 4, 3}; the empty third ends the list, so the full-picture fourth is
  // never read.
  spa_meta_region regions[4] = {
      {{{-2, 1}, {3, 1}}}, {{{3, 2}, {9, 9}}}, {{{0, 0}, {0, 0}}}, {{{0, 0}, {4, 3}}}};
  made.addMeta(SPA_META_VideoDamage, regions, sizeof regions);
  const BufferPicture picture = readBufferPicture(made.buffer, kFormat);
  std::vector<ScreenRect> rects;
  ASSERT_TRUE(readBufferDamage(made.buffer, picture, rects));
  EXPECT_EQ(rects, (std::vector<ScreenRect>{{0, 1, 1, 2}, {3, 2, 4, 3}}));

  HandMadeBuffer plain;
  // A buffer without a damage meta returns false.
  EXPECT_FALSE(readBufferDamage(plain.buffer, readBufferPicture(plain.buffer, kFormat), rects));
}

// A cursor meta with room for a 2 × 2 bitmap.
struct CursorMetaBytes {
  // Laid out as the cursor meta, then the bitmap header, then 16 bytes of 2 × 2 BGRA pixels;
  // bitmap_offset counts from the cursor meta and the bitmap's offset from the bitmap header.
  CursorMetaBytes() {
    header().id = 1;
    header().position = SPA_POINT(5, 6);
    header().hotspot = SPA_POINT(1, 0);
    header().bitmap_offset = sizeof(spa_meta_cursor);
    bitmap().format = SPA_VIDEO_FORMAT_BGRA;
    bitmap().size = SPA_RECTANGLE(2, 2);
    bitmap().stride = 8;
    bitmap().offset = sizeof(spa_meta_bitmap);
    const uint32_t pixels[4] = {0xff112233, 0x00000000, 0x80808080, 0xffffffff};
    std::memcpy(bytes.data() + sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap), pixels, sizeof pixels);
    buffer.addMeta(SPA_META_Cursor, bytes.data(), uint32_t(bytes.size()));
  }
  spa_meta_cursor& header() { return *reinterpret_cast<spa_meta_cursor*>(bytes.data()); }
  spa_meta_bitmap& bitmap() {
    return *reinterpret_cast<spa_meta_bitmap*>(bytes.data() + sizeof(spa_meta_cursor));
  }
  // Aligned so the reinterpret_casts to the meta structs land on suitably aligned memory.
  alignas(8) std::array<uint8_t, sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + 16> bytes{};
  HandMadeBuffer buffer;
};

TEST(CursorMetaTest, KeepsTheBitmapAndRefusesOneThatDoesNotFit) {
  CursorMetaBytes meta;
  StreamCursor cursor;
  uint32_t serial = 0;
  // The serial counter starts at 0, and a new image takes serial 1.
  CursorChange change = readCursorMeta(meta.buffer.buffer, cursor, serial);
  EXPECT_TRUE(change.newImage);
  EXPECT_TRUE(cursor.exists);
  EXPECT_EQ(cursor.x, 5);
  EXPECT_EQ(cursor.hotX, 1);
  EXPECT_EQ(cursor.argb, (std::vector<uint32_t>{0xff112233, 0x00000000, 0x80808080, 0xffffffff}));
  EXPECT_EQ(cursor.serial, 1u);

  // Larger than the meta: the old image stays, the position still counts.
  meta.bitmap().size = SPA_RECTANGLE(3, 3);
  meta.header().position = SPA_POINT(7, 6);
  change = readCursorMeta(meta.buffer.buffer, cursor, serial);
  EXPECT_FALSE(change.newImage);
  EXPECT_TRUE(change.moved);
  EXPECT_EQ(cursor.x, 7);
  EXPECT_EQ(cursor.argb.size(), 4u);
  EXPECT_EQ(cursor.serial, 1u);

  // The same image again is no news.
  meta.bitmap().size = SPA_RECTANGLE(2, 2);
  EXPECT_FALSE(readCursorMeta(meta.buffer.buffer, cursor, serial).newImage);
  EXPECT_EQ(cursor.serial, 1u);

  // A bitmap offset pointing past the meta is no bitmap at all.
  meta.header().bitmap_offset = 4000;
  EXPECT_FALSE(readCursorMeta(meta.buffer.buffer, cursor, serial).newImage);
  EXPECT_EQ(cursor.serial, 1u);

  // Id 0 means no cursor: `exists` clears and the change counts as a move.
  meta.header().id = 0;
  EXPECT_TRUE(readCursorMeta(meta.buffer.buffer, cursor, serial).moved);
  EXPECT_FALSE(cursor.exists);
}

}  // namespace
}  // namespace ostrel::platform
