/*
 * Small FFmpeg helpers: the text for an error code, and a video frame with its own buffers, owned
 * by a FramePtr.
 */
#include "export/FfmpegHandles.h"

extern "C" {
#include <libavutil/error.h>
}

namespace ostrel::video {

std::string ffmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

FramePtr allocateVideoFrame(AVPixelFormat format, int width, int height) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = format;
  frame->width = width;
  frame->height = height;
  // Alignment 0 lets FFmpeg choose. On failure the FramePtr frees the frame as null is returned.
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  return frame;
}

}  // namespace ostrel::video
