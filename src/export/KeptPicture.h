#pragma once

#include <string>

#include "export/FfmpegHandles.h"
#include "platform/ScreenRect.h"
#include "platform/image/ImageCodec.h"

namespace ostrel::video {

// The picture handed to the encoder, in the encoder's pixel format, kept from
// one frame to the next. At 1:1 only the areas that changed are converted into
// it (a whole 1080p screen costs milliseconds to convert; a typed letter, a few
// microseconds); a scaled picture is scaled whole when it is next asked for.
class KeptPicture {
 public:
  // `format` is yuv420p (whose sides are padded to even, edge pixels repeated)
  // or bgra; `outWidth` × `outHeight` differs from the source's only when scaling.
  bool create(AVPixelFormat format, int sourceWidth, int sourceHeight, int outWidth, int outHeight,
              std::string& error);

  // Takes `area` of `source` into the picture.
  bool update(const platform::BgrxView& source, const ScreenRect& area, std::string& error);

  // The picture, for the encoder to take a reference to.
  AVFrame* frame() { return frame_.get(); }
  int width() const { return frame_ ? frame_->width : 0; }
  int height() const { return frame_ ? frame_->height : 0; }

 private:
  bool scaled() const { return scaler_ != nullptr; }

  FramePtr frame_;
  ScaleContextPtr scaler_;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
};

// The size a picture of `width` × `height` takes inside a box of `boxWidth` ×
// `boxHeight` with its aspect kept, each side rounded to even when `even`.
void fitInside(int width, int height, int boxWidth, int boxHeight, bool even, int& outWidth, int& outHeight);

}  // namespace ostrel::video
