#pragma once

#include <stop_token>
#include <string>

#include "export/ExportRequest.h"
#include "export/ExportSource.h"
#include "export/FfmpegHandles.h"
#include "export/FrameSchedule.h"
#include "export/OverlayLayer.h"

namespace ostrel::video {

// Where the frames of a pass go: an encoder, or GIF's palette filters.
class FrameConsumer {
 public:
  virtual ~FrameConsumer() = default;
  // `picture` stays the pass's; its time (ms from the exported span's start)
  // is in pts, its time base 1/1000.
  virtual bool take(AVFrame& picture, bool keyFrame, std::string& error) = 0;
  // Called while the pass runs: the sound up to `ms` (from the span's start)
  // goes out before the pictures after it.
  virtual bool catchUp(int64_t ms, std::string& error) {
    (void)ms, (void)error;
    return true;
  }
};

struct PassSetup {
  AVPixelFormat pixels = AV_PIX_FMT_YUV420P;
  int outWidth = 0;
  int outHeight = 0;
  FrameSchedule::Setup schedule;
  OverlayLayer overlay;
  int pass = 1;
  int passes = 1;
};

enum class PassOutcome { Done, Cancelled, Failed };

// Plays the recording once from its first frame, as the player would at 1:1,
// and hands the frames the schedule picks to `consumer`, converting only the
// areas that changed since the frame before.
PassOutcome runFramePass(ExportSource& source, const PassSetup& setup, FrameConsumer& consumer,
                         const ProgressReport& progress, std::stop_token stop, int64_t& framesWritten,
                         std::string& error);

}  // namespace ostrel::video
