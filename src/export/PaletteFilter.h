#pragma once

#include <functional>
#include <string>

#include "export/FfmpegHandles.h"

namespace ostrel::video {

// GIF's 256 colours, one palette for the whole file, in two passes over the
// recording so that no frame is held: the first counts the colours of every
// frame (libavfilter's palettegen), the second maps each frame to the palette
// (paletteuse) without dithering, which would make still text shimmer, and
// with only the changed rectangle of each frame redrawn. palettegen's
// per-frame-difference statistics gave blank frames in FFmpeg 5.1: not used.
class PaletteCollector {
 public:
  bool open(int width, int height, std::string& error);
  // Counts the colours of a BGRA frame, which stays the caller's.
  bool add(AVFrame& frame, std::string& error);
  // The palette: a 16 × 16 BGRA frame; null, with `error`, on failure.
  FramePtr finish(std::string& error);

 private:
  FilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
};

class PaletteMapper {
 public:
  bool open(int width, int height, AVFrame& palette, std::string& error);
  // Maps a BGRA frame (null: the end) and hands every PAL8 frame the filter
  // gives to `take`, times in milliseconds.
  bool map(AVFrame* frame, const std::function<bool(AVFrame&)>& take, std::string& error);

 private:
  FilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  FramePtr mapped_;
};

}  // namespace ostrel::video
