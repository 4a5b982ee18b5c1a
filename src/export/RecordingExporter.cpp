/*
 * Checks the request in order (format from the output's name, an existing target, the recording,
 * the span) before any encoder or file is made. Each stream, the video and any sound track, joins
 * the output before file->start writes the header, and file->finish comes only after every encoder
 * has been flushed. A GIF takes two frame passes, one counting colours into a palette and one
 * mapping frames onto it and encoding them; every other format takes one pass that feeds video and
 * sound together.
 */
#include "export/RecordingExporter.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "export/ExportSource.h"

extern "C" {
#include <libavutil/log.h>
}
#include "export/FrameConsumers.h"
#include "export/FramePass.h"
#include "export/KeptPicture.h"
#include "export/OutputFile.h"
#include "export/PaletteFilter.h"
#include "export/SoundTrack.h"
#include "export/StreamEncoder.h"
#include "export/VideoEncoderSetup.h"
#include "export/WebpTiming.h"

namespace ostrel::video {

namespace {

// Frames a second for an animation format whose request gives none.
constexpr int kDefaultAnimationFps = 10;

using Problem = ExportResult::Problem;

ExportResult failed(Problem problem, std::string error) {
  ExportResult result;
  result.problem = problem;
  result.error = std::move(error);
  return result;
}

// Every outcome but Done arrives as WriteFailed with the pass's message; a cancel also sets the
// outcome to Cancelled, so callers tell the two apart by outcome, not by problem.
ExportResult fromPass(PassOutcome outcome, std::string error) {
  ExportResult result = failed(Problem::WriteFailed, std::move(error));
  if (outcome == PassOutcome::Cancelled) result.outcome = ExportResult::Outcome::Cancelled;
  return result;
}

// The frame pictures of the export: size, pixel format, sampling and overlay.
PassSetup passSetup(const ExportRequest& request, const ExportFormat& format, const ExportSource& source,
                    int64_t endMs, const OverlayPainter& painter) {
  PassSetup setup;
  setup.pixels = format.pixels;
  setup.outWidth = source.width;
  setup.outHeight = source.height;
  if (request.size) {
    fitInside(source.width, source.height, request.size->first, request.size->second,
              format.pixels == AV_PIX_FMT_YUV420P, setup.outWidth, setup.outHeight);
  }
  setup.schedule.periodMs = source.periodMs;
  // The request's rate when positive, else 10 for an animation, else 0, which leaves the frames on
  // the recording's own period (see frameRateOf).
  setup.schedule.fps = request.fps > 0 ? request.fps : format.animation ? kDefaultAnimationFps : 0;
  setup.schedule.unitMs = format.container == Container::Gif ? 10 : 1;
  setup.schedule.fromMs = request.fromMs;
  setup.schedule.endMs = endMs;
  setup.schedule.constantRate = request.constantRate;
  if (request.overlay && painter)
    setup.overlay = painter(source.opened.settings.overlay, source.width, source.height);
  return setup;
}

// A set fps gives fps/1; otherwise one frame per period, so periodMs 40 gives 1000/40 = 25/1, with
// av_d2q keeping the denominator at most 1000.
AVRational frameRateOf(const PassSetup& setup) {
  if (setup.schedule.fps > 0) return {setup.schedule.fps, 1};
  return av_d2q(1000.0 / setup.schedule.periodMs, 1000);
}

}  // namespace

ExportResult exportRecording(const ExportRequest& request, const OverlayPainter& painter,
                             const ProgressReport& progress, std::stop_token stop) {
  // The encoders' statistics are noise on a user's terminal; failures come back as values.
  av_log_set_level(AV_LOG_ERROR);
  const auto format = exportFormatFor(request.output);
  if (!format) {
    return failed(Problem::UnknownFormat, "cannot tell the format of " + request.output.string() +
                                              ": the name must end in .mp4, .mkv, .webm, .gif or .webp");
  }
  std::error_code ignored;
  if (!request.replaceExisting && std::filesystem::exists(request.output, ignored))
    return failed(Problem::TargetExists, request.output.string() + " exists");
  std::string error;
  Problem sourceProblem = Problem::NotARecording;
  auto source = openExportSource(request.recording, error, &sourceProblem);
  if (!source) return failed(sourceProblem, error);
  // A missing or too late end becomes the recording's length: length 12000 ms with toMs 20000
  // gives endMs 12000, and a fromMs of 12000 or more is then rejected as an empty span.
  const int64_t endMs = std::min(request.toMs.value_or(source->lengthMs()), source->lengthMs());
  if (request.fromMs < 0 || request.fromMs >= endMs) {
    char length[32];
    std::snprintf(length, sizeof length, "%.3f", static_cast<double>(source->lengthMs()) / 1000.0);
    return failed(Problem::NothingInSpan,
                  "the recording is " + std::string(length) +
                      " s long: nothing of it lies between the start and end asked for");
  }
  PassSetup setup = passSetup(request, *format, *source, endMs, painter);

  VideoSettings settings;
  // YUV 4:2:0 needs even sizes, so an odd width or height is rounded up by one (641 becomes 642)
  // while setup keeps the odd size; the result reports the encoder's size.
  settings.width = setup.outWidth + (format->pixels == AV_PIX_FMT_YUV420P ? setup.outWidth & 1 : 0);
  settings.height = setup.outHeight + (format->pixels == AV_PIX_FMT_YUV420P ? setup.outHeight & 1 : 0);
  settings.crf = request.crf;
  settings.frameRate = frameRateOf(setup);
  std::string encoderOptions;
  CodecContextPtr videoContext = configureVideoEncoder(*format, settings, encoderOptions, error);
  if (!videoContext) return failed(Problem::EncoderMissing, error);

  auto file = OutputFile::open(*format, request.output, request.replaceExisting, error);
  if (!file) return failed(Problem::TargetUnwritable, error);
  StreamEncoder video;
  if (!video.open(std::move(videoContext), encoderOptions, *file, error))
    return failed(Problem::EncoderMissing, error);
  // Lengthens the last frame so the frames add up to the span; a packet that cannot be made
  // writable goes out unchanged.
  if (format->container == Container::WebP) {
    const int64_t lengthMs = endMs - request.fromMs;
    // The whole animation comes as one packet, at the end.
    video.adjustPackets([lengthMs](AVPacket& packet) {
      if (av_packet_make_writable(&packet) >= 0)
        setWebpLength({packet.data, static_cast<std::size_t>(packet.size)}, lengthMs);
    });
  }
  std::unique_ptr<SoundTrack> sound;
  // A null track with an empty error means the recording has no sound and the export goes on
  // silent; with an error it stops as EncoderMissing.
  if (format->audioEncoder) {
    sound = SoundTrack::open(request.recording, format->audioEncoder, *file, request.fromMs, endMs, error);
    if (!sound && !error.empty()) return failed(Problem::EncoderMissing, error);
  }
  if (!file->start(error)) return failed(Problem::WriteFailed, error);

  int64_t frames = 0;
  PassOutcome outcome = PassOutcome::Done;
  // The first pass only feeds PaletteCounting, so nothing reaches the encoder until the palette
  // exists; the second pass runs over the same span with setup.pass set to 2.
  if (format->container == Container::Gif) {
    setup.passes = 2;
    PaletteCollector collector;
    if (!collector.open(setup.outWidth, setup.outHeight, error))
      return failed(Problem::EncoderMissing, error);
    PaletteCounting counting(collector);
    outcome = runFramePass(*source, setup, counting, progress, stop, frames, error);
    if (outcome != PassOutcome::Done) return fromPass(outcome, error);
    const FramePtr palette = collector.finish(error);
    PaletteMapper mapper;
    if (!palette || !mapper.open(setup.outWidth, setup.outHeight, *palette, error))
      return failed(Problem::EncoderMissing, error);
    setup.pass = 2;
    PaletteMapping mapping(mapper, video);
    outcome = runFramePass(*source, setup, mapping, progress, stop, frames, error);
    if (outcome == PassOutcome::Done && !mapping.finish(error)) outcome = PassOutcome::Failed;
  } else {
    EncoderInput input(video, sound.get());
    outcome = runFramePass(*source, setup, input, progress, stop, frames, error);
    // The end of the pictures flushes the video encoder with a null frame, then the sound's
    // remaining samples; the || stops at the first failure.
    if (outcome == PassOutcome::Done && (!video.encode(nullptr, error) || (sound && !sound->finish(error))))
      outcome = PassOutcome::Failed;
  }
  if (outcome != PassOutcome::Done) return fromPass(outcome, error);
  if (!file->finish(error)) return failed(Problem::WriteFailed, error);

  ExportResult result;
  result.outcome = ExportResult::Outcome::Written;
  result.warning = source->damage;
  result.file = request.output;
  result.bytes = std::filesystem::file_size(request.output, ignored);
  result.lengthMs = endMs - request.fromMs;
  result.frames = frames;
  result.width = settings.width;
  result.height = settings.height;
  result.codec = std::string(format->codecName) + (sound ? " + " + std::string(format->soundName) : "");
  result.hasSound = sound != nullptr;
  return result;
}

}  // namespace ostrel::video
