/*
 * Maps an output file's extension to the muxer, the encoders and the pixel format used to write
 * it, regardless of letter case. It also recognises extensions of other video formats, which are
 * asked for but not written. Both lookups are small fixed tables searched in order.
 */
#include "export/ExportFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace ostrel::video {

namespace {

std::string lowerExtension(const std::filesystem::path& file) {
  // extension() keeps the leading dot and is empty when the name has none, and an empty extension
  // matches no entry in either table.
  std::string extension = file.extension().string();
  // The unsigned char parameter keeps tolower defined for bytes above 127, and ".MP4" becomes
  // ".mp4".
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

bool isOtherVideoName(const std::filesystem::path& file) {
  static constexpr std::array<std::string_view, 12> kOthers = {
      ".avi", ".mov", ".m4v", ".wmv", ".flv", ".ogv", ".ts", ".mpg", ".mpeg", ".3gp", ".apng", ".avif"};
  const std::string extension = lowerExtension(file);
  return std::find(kOthers.begin(), kOthers.end(), extension) != kOthers.end();
}

std::optional<ExportFormat> exportFormatFor(const std::filesystem::path& file) {
  // H.264 in 4:2:0 plays in browsers, on phones and in every editor; GIF and
  // WebP take whole BGRA pictures (their palettes and converters are their own).
  static const std::array<std::pair<std::string_view, ExportFormat>, 5> kFormats = {{
      {".mp4", {Container::Mp4, "mp4", "libx264", "aac", AV_PIX_FMT_YUV420P, "H.264", "AAC", false}},
      {".mkv", {Container::Mkv, "matroska", "libx264", "aac", AV_PIX_FMT_YUV420P, "H.264", "AAC", false}},
      {".webm", {Container::WebM, "webm", "libvpx-vp9", "libopus", AV_PIX_FMT_YUV420P, "VP9", "Opus", false}},
      {".gif", {Container::Gif, "gif", "gif", nullptr, AV_PIX_FMT_BGRA, "GIF", "", true}},
      {".webp", {Container::WebP, "webp", "libwebp_anim", nullptr, AV_PIX_FMT_BGRA, "WebP", "", true}},
  }};
  const std::string extension = lowerExtension(file);
  for (const auto& [name, format] : kFormats) {
    // The first entry whose name equals the extension wins, and a copy of its format is returned.
    if (name == extension) return format;
  }
  return std::nullopt;
}

}  // namespace ostrel::video
