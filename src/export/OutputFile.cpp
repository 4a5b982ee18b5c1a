/*
 * Wraps an FFmpeg muxing context that writes into a PartialFile temporary. open() picks the muxer
 * and opens the I/O, addStream() runs before start() writes the header, write() rescales and
 * interleaves packets, and finish() writes the trailer, flushes, closes and commits the rename.
 * started_ records whether a header was written, so the destructor writes a trailer only then.
 */
#include "export/OutputFile.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace ostrel::video {

std::optional<OutputFile> OutputFile::open(const ExportFormat& format, const std::filesystem::path& target,
                                           bool replace, std::string& error) {
  auto partial = PartialFile::create(target, replace, error);
  if (!partial) return std::nullopt;
  AVFormatContext* raw = nullptr;
  // The muxer by name: the temporary's own name says nothing of the format.
  if (avformat_alloc_output_context2(&raw, nullptr, format.muxer, partial->path().c_str()) < 0 || !raw) {
    error = "this FFmpeg cannot write " + std::string(format.muxer) + " files";
    return std::nullopt;
  }
  // Built before avio_open so that on failure this object's members free both the context and the
  // temporary.
  OutputFile file(std::move(*partial), target, format.container);
  file.context_.reset(raw);
  if (const int status = avio_open(&raw->pb, file.file_.path().c_str(), AVIO_FLAG_WRITE); status < 0) {
    error = "cannot write " + file.file_.path().string() + ": " + ffmpegError(status);
    return std::nullopt;
  }
  return file;
}

bool OutputFile::needsGlobalHeader() const { return (context_->oformat->flags & AVFMT_GLOBALHEADER) != 0; }

AVStream* OutputFile::addStream(const AVCodecContext& encoder, std::string& error) {
  AVStream* stream = avformat_new_stream(context_.get(), nullptr);
  if (!stream) {
    error = "no memory for a stream";
    return nullptr;
  }
  if (const int status = avcodec_parameters_from_context(stream->codecpar, &encoder); status < 0) {
    error = "the stream cannot be set up: " + ffmpegError(status);
    return nullptr;
  }
  // The muxer may change this time base when it writes the header, which is why write() rescales
  // from the encoder's.
  stream->time_base = encoder.time_base;
  return stream;
}

bool OutputFile::start(std::string& error) {
  AVDictionary* options = nullptr;
  // Players on the web start before the whole file has arrived.
  if (container_ == Container::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);
  const int status = avformat_write_header(context_.get(), &options);
  av_dict_free(&options);
  if (status < 0) {
    error = "writing the file's header failed: " + ffmpegError(status);
    return false;
  }
  started_ = true;
  return true;
}

OutputFile::~OutputFile() {
  if (context_ && started_) av_write_trailer(context_.get());
}

bool OutputFile::write(AVPacket& packet, AVStream& stream, AVRational timeBase, std::string& error) {
  av_packet_rescale_ts(&packet, timeBase, stream.time_base);
  packet.stream_index = stream.index;
  // The muxer orders the packets of all streams by time before writing them.
  int status = av_interleaved_write_frame(context_.get(), &packet);
  // A full disk shows here, not in the call above.
  if (status >= 0 && context_->pb->error < 0) status = context_->pb->error;
  if (status < 0) {
    error = "writing " + target_.string() + " failed: " + ffmpegError(status);
    return false;
  }
  return true;
}

bool OutputFile::finish(std::string& error) {
  // Cleared first so the destructor never writes a second trailer, even when this one fails.
  started_ = false;
  int status = av_write_trailer(context_.get());
  // The I/O layer keeps a failed write (a full disk) to itself until asked.
  if (status >= 0) {
    avio_flush(context_->pb);
    if (context_->pb->error < 0) status = context_->pb->error;
  }
  // Closed even after a failure; the first error is the one reported.
  const int closed = avio_closep(&context_->pb);
  if (status >= 0) status = closed;
  if (status < 0) {
    error = "writing " + target_.string() + " failed: " + ffmpegError(status);
    return false;
  }
  // Renamed only once the file is complete and closed.
  return file_.commit(error);
}

}  // namespace ostrel::video
