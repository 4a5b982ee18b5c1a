#include "export/VideoEncoderSetup.h"

namespace ostrel::video {

namespace {

// Key frames come every 10 s by time (the exporter asks for them), so the
// encoder's own interval is only a backstop for long runs of frames.
constexpr int kLongestGroupOfFrames = 3000;

}  // namespace

int defaultCrf(const ExportFormat& format) { return format.container == Container::WebM ? 30 : 18; }

CodecContextPtr configureVideoEncoder(const ExportFormat& format, const VideoSettings& settings,
                                      std::string& options, std::string& error) {
  const AVCodec* codec = avcodec_find_encoder_by_name(format.videoEncoder);
  if (!codec) {
    error = std::string("this FFmpeg has no ") + format.videoEncoder + " encoder, which " +
            std::string(format.codecName) + " files need";
    return nullptr;
  }
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) {
    error = "no memory for the encoder";
    return nullptr;
  }
  context->width = settings.width;
  context->height = settings.height;
  context->sample_aspect_ratio = {1, 1};
  context->framerate = settings.frameRate;
  // GIF counts in hundredths of a second; the others take milliseconds.
  context->time_base = format.container == Container::Gif ? AVRational{1, 100} : AVRational{1, 1000};
  const int crf = settings.crf >= 0 ? settings.crf : defaultCrf(format);
  switch (format.container) {
    case Container::Mp4:
    case Container::Mkv:
      context->pix_fmt = AV_PIX_FMT_YUV420P;
      context->gop_size = kLongestGroupOfFrames;
      // No B-frames: frames leave in the order they are shown, so an MP4 needs
      // no edit list, which in FFmpeg 5.1 cut the closing frame (and with it
      // the file's last moment) off again.
      context->max_b_frames = 0;
      options = "preset=veryfast:crf=" + std::to_string(crf) + ":forced-idr=1";
      break;
    case Container::WebM:
      context->pix_fmt = AV_PIX_FMT_YUV420P;
      context->gop_size = kLongestGroupOfFrames;
      context->bit_rate = 0;  // with a CRF: constant quality
      options = "deadline=realtime:cpu-used=8:row-mt=1:lag-in-frames=0:crf=" + std::to_string(crf);
      break;
    case Container::Gif:
      context->pix_fmt = AV_PIX_FMT_PAL8;
      break;
    case Container::WebP:
      context->pix_fmt = AV_PIX_FMT_BGRA;
      options = "lossless=0:quality=85";
      break;
  }
  if (context->pix_fmt == AV_PIX_FMT_YUV420P) {
    context->color_range = AVCOL_RANGE_MPEG;
    context->colorspace = AVCOL_SPC_SMPTE170M;
    context->color_primaries = AVCOL_PRI_SMPTE170M;
    context->color_trc = AVCOL_TRC_SMPTE170M;
  }
  return context;
}

}  // namespace ostrel::video
