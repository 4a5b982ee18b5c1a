#pragma once

#include "platform/ScreenRect.h"
#include "platform/image/ImageCodec.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace ostrel::video {

// Converts `area` of a BGRX picture into the same place of a yuv420p frame
// (BT.601, limited range, as the stream is tagged and as libswscale does by
// default). The area is widened to even corners first; pixels beyond the
// source's right and bottom edges (the padding of odd sides) repeat the edge.
void convertToYuv420(const platform::BgrxView& source, const ScreenRect& area, AVFrame& frame);

}  // namespace ostrel::video
