/*
 * Streams a recording's WAVE sound out of its zip archive and encodes the part inside the export's
 * span. open parses the header, opens the encoder, sets up a resampler to the encoder's rate and
 * sample format and a sample FIFO, then reads past the bytes before the span. As pictures advance,
 * encodeUntil cuts encoder-sized frames from the FIFO, which fill tops up one read buffer at a
 * time; finish drains the rest and flushes the encoder. nextSample_ counts encoded samples and is
 * each frame's pts; a count that encodeFrame leaves unchanged tells both callers the sound has run
 * out.
 */
#include "export/SoundTrack.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "platform/zip/ZipReader.h"
#include "playback/Player.h"
#include "playback/ZipRecordingUnpacker.h"

namespace ostrel::video {

namespace {

constexpr int kBlockSamples = 4096;

// The recording's rate where the encoder takes it and players expect it
// (44.1 or 48 kHz); otherwise 48 kHz, which every AAC and Opus player plays,
// rather than the 8 or 11 kHz a recorder may have used.
int outputRate(const AVCodec& codec, int inputRate) {
  if (!codec.supported_samplerates) return inputRate;
  int fallback = 0;
  // The input rate is kept only when listed and 44.1 or 48 kHz; otherwise 48000 wins if listed,
  // else the first listed rate. For the list 96000, 48000 and an input of 22050, fallback becomes
  // 96000, then 48000.
  for (const int* rate = codec.supported_samplerates; *rate; ++rate) {
    if (*rate == inputRate && (inputRate == 44100 || inputRate == 48000)) return inputRate;
    if (*rate == 48000 || fallback == 0) fallback = *rate;
  }
  return fallback;
}

// Reads and drops count bytes a scratch buffer at a time; false when the source errs or ends
// first.
bool skipBytes(platform::ByteSource& source, uint64_t count, std::vector<uint8_t>& scratch) {
  while (count > 0) {
    const auto got = source.read(
        std::span(scratch).first(static_cast<std::size_t>(std::min<uint64_t>(count, scratch.size()))));
    if (!got || *got == 0) return false;
    count -= *got;
  }
  return true;
}

}  // namespace

std::unique_ptr<SoundTrack> SoundTrack::open(const std::filesystem::path& recording, const char* encoderName,
                                             OutputFile& file, int64_t fromMs, int64_t endMs,
                                             std::string& error) {
  std::string why;
  // An archive that does not open, or has no sound member, gives no track and no error, so the
  // export goes on without sound.
  const auto archive = platform::ZipArchiveReader::open(recording, playback::recordingUnzipLimits(), why);
  const platform::ZipMember* member = archive ? archive->find(playback::kSoundMember) : nullptr;
  if (!member) return nullptr;
  auto track = std::unique_ptr<SoundTrack>(new SoundTrack);
  track->source_ = archive->stream(*member);
  const auto wave = readWaveHeader(*track->source_, why);
  if (!wave) {
    error = "the recording's sound cannot be used: " + why;
    return nullptr;
  }
  track->wave_ = *wave;
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  if (!codec) {
    error = std::string("this FFmpeg has no ") + encoderName + " encoder for the sound";
    return nullptr;
  }
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) {
    error = "no memory for the sound encoder";
    return nullptr;
  }
  av_channel_layout_default(&context->ch_layout, wave->channels);
  context->sample_rate = outputRate(*codec, wave->sampleRate);
  context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  // One tick per sample, so nextSample_ serves directly as the pts.
  context->time_base = {1, context->sample_rate};
  context->bit_rate = 96000 * wave->channels;
  // Opening also adds the sound's stream to the file; the context now belongs to encoder_ and is
  // read back from there.
  if (!track->encoder_.open(std::move(context), "", file, error)) return nullptr;
  const AVCodecContext& encoder = *track->encoder_.context();

  // The same channels in and out; FFmpeg 5.1 takes the layouts as writable.
  AVChannelLayout inputLayout{}, outputLayout{};
  av_channel_layout_default(&inputLayout, wave->channels);
  av_channel_layout_default(&outputLayout, wave->channels);
  SwrContext* resampler = nullptr;
  const AVSampleFormat inputFormat = wave->bitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
  const int status = swr_alloc_set_opts2(&resampler, &outputLayout, encoder.sample_fmt, encoder.sample_rate,
                                         &inputLayout, inputFormat, wave->sampleRate, 0, nullptr);
  // Owned before the status is checked, so any context made is freed on the error returns too.
  track->resampler_.reset(resampler);
  if (status < 0 || swr_init(resampler) < 0) {
    error = "the sound cannot be converted for the " + std::string(encoderName) + " encoder";
    return nullptr;
  }
  track->fifo_.reset(av_audio_fifo_alloc(encoder.sample_fmt, wave->channels, kBlockSamples));
  track->frame_.reset(av_frame_alloc());
  if (!track->fifo_ || !track->frame_) {
    error = "no memory for the sound";
    return nullptr;
  }

  // The samples of the span: those before it are read past, those after never read.
  const uint64_t block = static_cast<uint64_t>(wave->blockAlign());
  // Byte offset of the sample frame at ms, clamped to the data's end: at 44100 Hz stereo 16-bit
  // (block 4), 1500 ms is sample 66150, byte 264600.
  const auto byteAt = [&](int64_t ms) {
    return std::min(wave->dataBytes / block, static_cast<uint64_t>(ms) * wave->sampleRate / 1000) * block;
  };
  track->input_.resize(kBlockSamples * block);
  if (!skipBytes(*track->source_, byteAt(fromMs), track->input_)) {
    error = "the recording's sound breaks off before the exported span";
    return nullptr;
  }
  // A data chunk that ends inside the span shortens this, since byteAt clamps both ends.
  track->bytesLeft_ = byteAt(endMs) - byteAt(fromMs);
  return track;
}

// Tops the FIFO up to wanted samples in the encoder's format. Once no bytes come, a conversion
// without input flushes what the resampler holds and sets drained_, after which nothing more is
// added.
bool SoundTrack::fill(int wanted, std::string& error) {
  const AVCodecContext& encoder = *encoder_.context();
  while (av_audio_fifo_size(fifo_.get()) < wanted && !drained_) {
    const uint64_t block = static_cast<uint64_t>(wave_.blockAlign());
    std::size_t got = 0;
    const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(bytesLeft_, input_.size()));
    while (got < want) {
      const auto read = source_->read(std::span(input_).subspan(got, want - got));
      if (!read || *read == 0) break;  // a sound cut short ends early; the pictures go on
      got += *read;
    }
    // A short read ends the sound: bytesLeft_ drops to 0, so the next round reads nothing and
    // flushes.
    bytesLeft_ = got < want ? 0 : bytesLeft_ - got;
    const int samples = static_cast<int>(got / block);
    const int room = swr_get_out_samples(resampler_.get(), samples);
    FramePtr out(av_frame_alloc());
    if (!out || room < 0) {
      error = "no memory for the sound";
      return false;
    }
    out->format = encoder.sample_fmt;
    out->sample_rate = encoder.sample_rate;
    av_channel_layout_copy(&out->ch_layout, &encoder.ch_layout);
    // swr_get_out_samples bounds this call's output, buffered samples included; at least one so
    // the buffer can be allocated.
    out->nb_samples = std::max(room, 1);
    if (av_frame_get_buffer(out.get(), 0) < 0) {
      error = "no memory for the sound";
      return false;
    }
    const uint8_t* in[1] = {input_.data()};
    const int made =
        swr_convert(resampler_.get(), out->data, out->nb_samples, samples > 0 ? in : nullptr, samples);
    if (made < 0) {
      error = "converting the sound failed";
      return false;
    }
    if (samples == 0) drained_ = true;
    if (made > 0 && av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(out->data), made) < made) {
      error = "no memory for the sound";
      return false;
    }
  }
  return true;
}

// Takes the encoder's frame size, or 1024 samples when the encoder accepts any size; the last
// frame may be shorter. An empty FIFO after fill encodes nothing and leaves nextSample_ unchanged.
bool SoundTrack::encodeFrame(std::string& error) {
  const AVCodecContext& encoder = *encoder_.context();
  const int frameSize = encoder.frame_size > 0 ? encoder.frame_size : 1024;
  if (!fill(frameSize, error)) return false;
  const int samples = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
  if (samples == 0) return true;
  av_frame_unref(frame_.get());
  frame_->format = encoder.sample_fmt;
  frame_->sample_rate = encoder.sample_rate;
  av_channel_layout_copy(&frame_->ch_layout, &encoder.ch_layout);
  frame_->nb_samples = samples;
  if (av_frame_get_buffer(frame_.get(), 0) < 0) {
    error = "no memory for the sound";
    return false;
  }
  av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame_->data), samples);
  frame_->pts = nextSample_;
  nextSample_ += samples;
  return encoder_.encode(frame_.get(), error);
}

bool SoundTrack::encodeUntil(int64_t ms, std::string& error) {
  const int rate = encoder_.context()->sample_rate;
  // Compared as products to avoid rounding: at 48000 Hz, 100 ms is 4800 samples, so 1024-sample
  // frames go on until 5120, overshooting by less than a frame.
  while (nextSample_ * 1000 < ms * rate) {
    const int64_t before = nextSample_;
    if (!encodeFrame(error)) return false;
    if (nextSample_ == before) break;  // the sound has ended
  }
  return true;
}

// Encodes frames until one adds no samples, then flushes the encoder with a null frame.
bool SoundTrack::finish(std::string& error) {
  for (;;) {
    const int64_t before = nextSample_;
    if (!encodeFrame(error)) return false;
    if (nextSample_ == before) break;
  }
  return encoder_.encode(nullptr, error);
}

}  // namespace ostrel::video
