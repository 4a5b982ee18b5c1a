#pragma once

#include <stop_token>

#include "export/ExportRequest.h"
#include "export/OverlayLayer.h"

namespace ostrel::video {

// Turns a recording into the video or animation file its request names. The
// file appears complete or not at all: it is written under a temporary name
// in the target's folder and renamed when done; a failure or a stop removes
// the temporary. Memory does not grow with the recording's length. Reports
// progress now and then on the calling thread.
ExportResult exportRecording(const ExportRequest& request, const OverlayPainter& painter,
                             const ProgressReport& progress = {}, std::stop_token stop = {});

}  // namespace ostrel::video
