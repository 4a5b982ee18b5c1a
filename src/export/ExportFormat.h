#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace ostrel::video {

enum class Container { Mp4, Mkv, WebM, Gif, WebP };

// What a target file's extension asks for: the muxer, the encoders and the
// pictures they take.
struct ExportFormat {
  Container container;
  const char* muxer;           // libavformat's short name
  const char* videoEncoder;    // libavcodec's encoder name
  const char* audioEncoder;    // null where the format carries no sound
  AVPixelFormat pixels;        // what the kept picture holds
  std::string_view codecName;  // for the summary line
  std::string_view soundName;  // of the audio encoder's format
  bool animation;              // GIF and WebP: sampled at --fps, no CRF
};

// The format for `file`'s extension (".mp4", ".mkv", ".webm", ".gif", ".webp",
// in any case); nothing for any other.
std::optional<ExportFormat> exportFormatFor(const std::filesystem::path& file);

// Whether `file`'s name is that of a video or animation of some other format
// (".avi", ".mov", ...): asked for, but not written here.
bool isOtherVideoName(const std::filesystem::path& file);

}  // namespace ostrel::video
