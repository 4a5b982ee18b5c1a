/*
 * Builds the SPA parameter pods a consumer stream offers PipeWire, and reads back the format the
 * producer settled on. consumerFormatParams goes to the stream's connect, and consumerBufferParams
 * is sent once a format is settled. parseVideoFormat checks that format against the same four
 * pixel layouts, the same refusal of modifiers and the same 1..16384 size range the offer named.
 * Every returned pod points into the caller's builder memory, so that memory must outlive any use
 * of the vector.
 */
#include "platform/pipewire/VideoFormat.h"

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>
#include <spa/param/buffers.h>
#include <spa/param/format-utils.h>
#include <spa/param/video/format-utils.h>

namespace ostrel::platform {

namespace {

// Cursor bitmaps up to this side fit the meta we ask for; a compositor with a
// larger cursor sends none rather than a truncated one.
constexpr int kDefaultCursorSide = 64;
constexpr int kLargestCursorSide = 512;
// The damage meta is sized for this many regions; VideoStream merges the regions of several
// buffers under its own, larger limit.
constexpr int kMaxDamageRects = 32;

constexpr int cursorMetaSize(int side) {
  // A cursor meta holds the cursor header, a bitmap header and a square bitmap of 4 bytes a pixel.
  // Side 64 adds 64 × 64 × 4 = 16384 bytes to the two headers.
  return static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
}

}  // namespace

std::vector<const spa_pod*> consumerFormatParams(spa_pod_builder& builder, int maxFrameRate) {
  spa_rectangle defaultSize{1920, 1080}, minSize{1, 1}, maxSize{16384, 16384};
  spa_fraction variableRate{0, 1}, slowest{0, 1}, fastest{1000, 1};
  // With no wish, the default maximum offered is 60 and anything up to 1000 is allowed. With a
  // wish of 30, both the default and the top of the range are 30.
  const uint32_t wantedMax = maxFrameRate > 0 ? static_cast<uint32_t>(maxFrameRate) : 60u;
  spa_fraction defaultMax{wantedMax, 1}, minMax{1, 1}, maxMax{maxFrameRate > 0 ? wantedMax : 1000u, 1};

  spa_pod_frame frame;
  spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
  spa_pod_builder_add(
      &builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
      SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
                             SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&variableRate, &slowest, &fastest),
      SPA_FORMAT_VIDEO_maxFramerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultMax, &minMax, &maxMax), 0);
  return {static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &frame))};
}

std::vector<const spa_pod*> consumerBufferParams(spa_pod_builder& builder, bool cursorAsMetadata) {
  std::vector<const spa_pod*> params;
  params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
      SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))));
  params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
      SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header)))));
  params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
      SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region)))));
  const int region = static_cast<int>(sizeof(spa_meta_region));
  params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
      SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
      SPA_POD_CHOICE_RANGE_Int(region * kMaxDamageRects, region, region * kMaxDamageRects))));
  if (cursorAsMetadata) {
    params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
        SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(cursorMetaSize(kDefaultCursorSide), cursorMetaSize(1),
                                 cursorMetaSize(kLargestCursorSide)))));
  }
  return params;
}

std::optional<VideoFormat> parseVideoFormat(const spa_pod* format, std::string& reason) {
  uint32_t mediaType = 0, mediaSubtype = 0;
  if (format == nullptr || spa_format_parse(format, &mediaType, &mediaSubtype) < 0 ||
      mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw) {
    reason = "the stream is not raw video";
    return std::nullopt;
  }
  spa_video_info_raw raw{};
  if (spa_format_video_raw_parse(format, &raw) < 0) {
    reason = "the stream's video format cannot be read";
    return std::nullopt;
  }
  VideoFormat result;
  switch (raw.format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
      result.order = PixelOrder::Bgrx;
      break;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
      result.order = PixelOrder::Rgbx;
      break;
    default:
      reason =
          "the stream's pixel format (" + std::to_string(raw.format) + ") is none of BGRx, RGBx, BGRA, RGBA";
      return std::nullopt;
  }
  // A modifier, or a flag saying one was negotiated, is refused, matching the offer, which named
  // none.
  if (raw.modifier != 0 || (raw.flags & SPA_VIDEO_FLAG_MODIFIER)) {
    reason = "the stream wants GPU buffers (DMA-BUF with a modifier), which we do not read";
    return std::nullopt;
  }
  // These bounds match the size range offered in consumerFormatParams.
  if (raw.size.width == 0 || raw.size.height == 0 || raw.size.width > 16384 || raw.size.height > 16384) {
    reason = "the stream's picture size " + std::to_string(raw.size.width) + "x" +
             std::to_string(raw.size.height) + " is out of range";
    return std::nullopt;
  }
  result.width = static_cast<int>(raw.size.width);
  result.height = static_cast<int>(raw.size.height);
  return result;
}

}  // namespace ostrel::platform
