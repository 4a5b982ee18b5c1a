/*
 * Converts the composed BGRX picture into the frame the encoder takes. At 1:1 it copies or
 * converts only the changed rectangle into a frame kept between calls; otherwise it rescales the
 * whole picture with swscale. create() must run first: it allocates the frame, tags yuv420p with
 * SMPTE 170M colour, and starts an unscaled picture black, since later updates write only the
 * changed areas.
 */
#include "export/KeptPicture.h"

#include <algorithm>
#include <cstring>

#include "export/Bt601.h"

namespace ostrel::video {

void fitInside(int width, int height, int boxWidth, int boxHeight, bool even, int& outWidth, int& outHeight) {
  // The side that limits is filled; the other follows the aspect, rounded.
  if (int64_t{boxWidth} * height <= int64_t{boxHeight} * width) {
    outWidth = boxWidth;
    outHeight = static_cast<int>(std::max<int64_t>(1, (int64_t{boxWidth} * height + width / 2) / width));
  } else {
    outHeight = boxHeight;
    outWidth = static_cast<int>(std::max<int64_t>(1, (int64_t{boxHeight} * width + height / 2) / height));
  }
  if (even) {
    // Rounded down to even, never below 2.
    outWidth = std::max(2, outWidth & ~1);
    outHeight = std::max(2, outHeight & ~1);
  }
}

bool KeptPicture::create(AVPixelFormat format, int sourceWidth, int sourceHeight, int outWidth, int outHeight,
                         std::string& error) {
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  const bool yuv = format == AV_PIX_FMT_YUV420P;
  const bool sameSize = outWidth == sourceWidth && outHeight == sourceHeight;
  // 4:2:0 needs even sides: an odd one gets a column or row more.
  const int width = sameSize && yuv ? (outWidth + 1) & ~1 : outWidth;
  const int height = sameSize && yuv ? (outHeight + 1) & ~1 : outHeight;
  frame_ = allocateVideoFrame(format, width, height);
  if (!frame_) {
    error = "no memory for a picture of " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  if (yuv) {
    frame_->color_range = AVCOL_RANGE_MPEG;
    frame_->colorspace = AVCOL_SPC_SMPTE170M;
    frame_->color_primaries = AVCOL_PRI_SMPTE170M;
    frame_->color_trc = AVCOL_TRC_SMPTE170M;
  }
  if (!sameSize) {
    scaler_.reset(sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGRA, width, height, format,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler_) {
      error = "the picture cannot be scaled to " + std::to_string(width) + "x" + std::to_string(height);
      return false;
    }
  }
  // Black, as the decoder's picture starts.
  if (!scaled()) {
    if (yuv) {
      for (int row = 0; row < height; ++row)
        std::memset(frame_->data[0] + row * frame_->linesize[0], 16, width);
      for (int row = 0; row < height / 2; ++row) {
        std::memset(frame_->data[1] + row * frame_->linesize[1], 128, width / 2);
        std::memset(frame_->data[2] + row * frame_->linesize[2], 128, width / 2);
      }
    } else {
      for (int row = 0; row < height; ++row) {
        uint8_t* out = frame_->data[0] + row * frame_->linesize[0];
        for (int x = 0; x < width; ++x)
          out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = 0, out[x * 4 + 3] = 0xFF;
      }
    }
  }
  return true;
}

bool KeptPicture::update(const platform::BgrxView& source, const ScreenRect& area, std::string& error) {
  // Nothing changed, so a scaled picture is not rescaled either.
  if (area.width() <= 0 || area.height() <= 0) return true;
  // The encoder may still hold the picture handed to it before: then this
  // copies it first, so what it holds never changes under it.
  if (const int status = av_frame_make_writable(frame_.get()); status < 0) {
    error = "no memory for the picture: " + ffmpegError(status);
    return false;
  }
  if (scaled()) {
    const uint8_t* planes[1] = {source.firstRow};
    const int strides[1] = {static_cast<int>(source.stride)};
    // Scales the whole source, whatever `area` is.
    sws_scale(scaler_.get(), planes, strides, 0, sourceHeight_, frame_->data, frame_->linesize);
    return true;
  }
  if (frame_->format == AV_PIX_FMT_YUV420P) {
    convertToYuv420(source, area, *frame_);
    return true;
  }
  // Four bytes a pixel in both the source and the frame.
  const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * 4;
  for (int row = area.top; row < area.bottom; ++row) {
    std::memcpy(frame_->data[0] + row * frame_->linesize[0] + area.left * 4,
                source.firstRow + row * source.stride + area.left * 4, rowBytes);
  }
  return true;
}

}  // namespace ostrel::video
