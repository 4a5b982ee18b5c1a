#pragma once

#include <functional>
#include <string>

#include "export/FfmpegHandles.h"
#include "export/OutputFile.h"

namespace ostrel::video {

// An open encoder and the stream of the output file its packets go to.
class StreamEncoder {
 public:
  // Opens `context` (configured, not yet open) with `options` and adds its
  // stream to `file`. `options` names settings of the encoder itself
  // ("preset=veryfast:crf=18"); one it does not know is an error.
  bool open(CodecContextPtr context, const std::string& options, OutputFile& file, std::string& error);

  // Encodes `frame` (null: the end, flushing what the encoder holds) and
  // writes every packet it gives.
  bool encode(const AVFrame* frame, std::string& error);

  AVCodecContext* context() const { return context_.get(); }
  // Lets `adjust` see every packet before it is written.
  void adjustPackets(std::function<void(AVPacket&)> adjust) { adjust_ = std::move(adjust); }

 private:
  CodecContextPtr context_;
  PacketPtr packet_;
  OutputFile* file_ = nullptr;
  AVStream* stream_ = nullptr;
  std::function<void(AVPacket&)> adjust_;
};

}  // namespace ostrel::video
