/*
 * Wraps one codec context and a reusable packet: open readies the encoder and adds its stream to
 * the output, after which each encode call pushes a frame in and writes out every packet it
 * yields, each first passing through the optional adjust hook.
 */
#include "export/StreamEncoder.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace ostrel::video {

bool StreamEncoder::open(CodecContextPtr context, const std::string& options, OutputFile& file,
                         std::string& error) {
  context_ = std::move(context);
  packet_.reset(av_packet_alloc());
  if (!packet_) {
    error = "no memory for the encoder";
    return false;
  }
  // Must precede avcodec_open2, which reads this flag when deciding where the codec's headers go.
  if (file.needsGlobalHeader()) context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* settings = nullptr;
  av_dict_parse_string(&settings, options.c_str(), "=", ":", 0);
  const int status = avcodec_open2(context_.get(), context_->codec, &settings);
  // avcodec_open2 removes the options it used from settings; the first one left is reported, but
  // only after a failed open's status.
  const AVDictionaryEntry* unknown = av_dict_get(settings, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  const std::string unknownName = unknown ? unknown->key : "";
  av_dict_free(&settings);
  const std::string name = context_->codec->name;
  if (status < 0) {
    error = "the " + name + " encoder does not start: " + ffmpegError(status);
    return false;
  }
  if (!unknownName.empty()) {
    error = "the " + name + " encoder of this FFmpeg has no setting '" + unknownName + "'";
    return false;
  }
  file_ = &file;
  stream_ = file.addStream(*context_, error);
  return stream_ != nullptr;
}

bool StreamEncoder::encode(const AVFrame* frame, std::string& error) {
  int status = avcodec_send_frame(context_.get(), frame);
  if (status < 0) {
    error = std::string("the ") + context_->codec->name + " encoder failed: " + ffmpegError(status);
    return false;
  }
  for (;;) {
    status = avcodec_receive_packet(context_.get(), packet_.get());
    // EAGAIN asks for the next frame; EOF follows a flush with a null frame.
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
    if (status < 0) {
      error = std::string("the ") + context_->codec->name + " encoder failed: " + ffmpegError(status);
      return false;
    }
    // The closing frame marks the end of the recording and lasts one tick; a
    // packet without a duration would be dropped at the end of an MP4.
    if (packet_->duration == 0) packet_->duration = 1;
    if (adjust_) adjust_(*packet_);
    const bool written = file_->write(*packet_, *stream_, context_->time_base, error);
    av_packet_unref(packet_.get());
    if (!written) return false;
  }
}

}  // namespace ostrel::video
