#pragma once

#include <span>

namespace ostrel::cli {

// Whether `ostrel export` arguments name a video or animation file as --out
// (.mp4, .mkv, .webm, .gif, .webp), or a video of a format not written here
// (.avi, .mov, ...), which gets a clear refusal rather than a PNG of that name.
bool asksForVideo(std::span<char*> args);

// ostrel export FILE --out clip.mp4 [--size WxH] [--from T] [--to T] [--crf N]
//                    [--cfr] [--fps N] [--no-overlay]
int runVideoExport(std::span<char*> args);

}  // namespace ostrel::cli
