/*
 * Frame sinks for export. EncoderInput hands pictures to a video encoder and brings sound up to a
 * given time. PaletteCounting feeds a palette collector. PaletteMapping maps each picture through
 * a palette and encodes the result. Pictures arrive with pts in milliseconds, rescaled to the
 * encoder's time base just before encoding.
 */
#include "export/FrameConsumers.h"

namespace ostrel::video {

namespace {
constexpr AVRational kMilliseconds{1, 1000};
}

bool EncoderInput::take(AVFrame& picture, bool keyFrame, std::string& error) {
  // The millisecond pts is restored after encoding, so the caller's frame keeps the time it passed
  // in.
  const int64_t ms = picture.pts;
  // With a 1/25 time base, 1000 ms becomes 25.
  picture.pts = av_rescale_q(ms, kMilliseconds, encoder_.context()->time_base);
  picture.pict_type = keyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  const bool encoded = encoder_.encode(&picture, error);
  picture.pts = ms;
  return encoded;
}

bool EncoderInput::catchUp(int64_t ms, std::string& error) {
  // Without sound there is nothing to catch up, so this succeeds.
  return !sound_ || sound_->encodeUntil(ms, error);
}

bool PaletteCounting::take(AVFrame& picture, bool, std::string& error) {
  return collector_.add(picture, error);
}

bool PaletteMapping::encode(AVFrame& mapped, std::string& error) {
  mapped.pts = av_rescale_q(mapped.pts, kMilliseconds, encoder_.context()->time_base);
  return encoder_.encode(&mapped, error);
}

bool PaletteMapping::take(AVFrame& picture, bool, std::string& error) {
  return mapper_.map(
      &picture, [&](AVFrame& mapped) { return encode(mapped, error); }, error);
}

bool PaletteMapping::finish(std::string& error) {
  // A null picture flushes the mapper first, so its last mapped frames reach the encoder before
  // the encoder itself is flushed.
  return mapper_.map(
             nullptr, [&](AVFrame& mapped) { return encode(mapped, error); }, error) &&
         encoder_.encode(nullptr, error);
}

}  // namespace ostrel::video
