#pragma once

#include <string>

#include "export/ExportFormat.h"
#include "export/FfmpegHandles.h"

namespace ostrel::video {

struct VideoSettings {
  int width = 0;
  int height = 0;
  int crf = -1;                 // -1: the format's default
  AVRational frameRate{10, 1};  // what players are told; times come with each frame
};

// The format's default quality: CRF 18 for H.264 (text stays sharp), 30 for VP9.
int defaultCrf(const ExportFormat& format);

// A video encoder for `format`, configured but not open, and the options of
// the encoder itself to open it with. Null, with `error`, when this FFmpeg
// lacks the encoder.
CodecContextPtr configureVideoEncoder(const ExportFormat& format, const VideoSettings& settings,
                                      std::string& options, std::string& error);

}  // namespace ostrel::video
