#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "export/ExportFormat.h"
#include "export/FfmpegHandles.h"
#include "export/PartialFile.h"

namespace ostrel::video {

// The container being written: its streams, their packets in time order, and
// the finished file renamed into place. Until finish() succeeds the target
// is untouched and the temporary goes with this object.
class OutputFile {
 public:
  // `replace`: the finished file may take the place of one of the same name.
  static std::optional<OutputFile> open(const ExportFormat& format, const std::filesystem::path& target,
                                        bool replace, std::string& error);

  // Whether encoders must put their set-up in the stream's header (MP4,
  // Matroska) rather than in the first packet; known before they open.
  bool needsGlobalHeader() const;
  // A stream for what `encoder` makes; call before start().
  AVStream* addStream(const AVCodecContext& encoder, std::string& error);
  // Writes the header (MP4: with its index to be moved to the front at the end).
  bool start(std::string& error);
  // Writes one packet of `stream`, whose times are in `timeBase`.
  bool write(AVPacket& packet, AVStream& stream, AVRational timeBase, std::string& error);
  // Writes the trailer, closes the file and renames it onto the target.
  bool finish(std::string& error);

  const std::filesystem::path& target() const { return target_; }

  OutputFile(OutputFile&&) = default;
  OutputFile& operator=(OutputFile&&) = delete;
  // An export that ends early still lets the muxer finish, so that it frees
  // what it holds (the GIF muxer keeps a packet until its trailer); the
  // temporary file then goes.
  ~OutputFile();

 private:
  OutputFile(PartialFile file, std::filesystem::path target, Container container)
      : file_(std::move(file)), target_(std::move(target)), container_(container) {}

  PartialFile file_;
  std::filesystem::path target_;
  Container container_;
  OutputContextPtr context_;
  bool started_ = false;
};

}  // namespace ostrel::video
