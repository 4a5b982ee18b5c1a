#pragma once

#include <string>

#include "export/FramePass.h"
#include "export/PaletteFilter.h"
#include "export/SoundTrack.h"
#include "export/StreamEncoder.h"

namespace ostrel::video {

// Frames straight into a video encoder, with the sound kept in step.
class EncoderInput : public FrameConsumer {
 public:
  EncoderInput(StreamEncoder& encoder, SoundTrack* sound) : encoder_(encoder), sound_(sound) {}
  bool take(AVFrame& picture, bool keyFrame, std::string& error) override;
  bool catchUp(int64_t ms, std::string& error) override;

 private:
  StreamEncoder& encoder_;
  SoundTrack* sound_;
};

// GIF's first pass: every frame's colours counted for the palette.
class PaletteCounting : public FrameConsumer {
 public:
  explicit PaletteCounting(PaletteCollector& collector) : collector_(collector) {}
  bool take(AVFrame& picture, bool keyFrame, std::string& error) override;

 private:
  PaletteCollector& collector_;
};

// GIF's second pass: frames mapped to the palette, then encoded.
class PaletteMapping : public FrameConsumer {
 public:
  PaletteMapping(PaletteMapper& mapper, StreamEncoder& encoder) : mapper_(mapper), encoder_(encoder) {}
  bool take(AVFrame& picture, bool keyFrame, std::string& error) override;
  // Lets the filters give up what they hold, then the encoder.
  bool finish(std::string& error);

 private:
  bool encode(AVFrame& mapped, std::string& error);

  PaletteMapper& mapper_;
  StreamEncoder& encoder_;
};

}  // namespace ostrel::video
