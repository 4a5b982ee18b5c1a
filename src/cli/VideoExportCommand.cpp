/*
 * Runs `ostrel export` when the output is a video. It parses the arguments into an ExportRequest
 * and puts SIGINT and SIGTERM handlers in place only while exportRecording runs. The progress
 * callback given to the export also turns a caught signal into a stop request. The outcome then
 * becomes a printed summary and an exit status: 2 for bad arguments or an existing target, 1 for a
 * stop, a failure or a warning, and 0 for a clean write. asksForVideo lets the caller choose this
 * path from the --out name alone.
 */
#include "cli/VideoExportCommand.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "cli/ArgumentValues.h"
#include "cli/CommandUsage.h"
#include "cli/PrintableText.h"
#include "export/ExportFormat.h"
#include "export/RecordingExporter.h"
#include "playback/PlaybackTime.h"
#ifdef OSTREL_WITH_OVERLAY
#include "overlay/OverlayText.h"
#endif

namespace ostrel::cli {

namespace {

// GIF delays are in hundredths of a second, and browsers slow anything
// faster than 50 frames a second down.
constexpr int kMostFps = 50;
// The upper bound for --crf, the same figure the error text gives.
constexpr int kMostCrf = 63;

// Empty text when the arguments are fine, else what is wrong with them.
std::string parseArguments(std::span<char*> args, video::ExportRequest& request) {
  // Options may come in any order. The first bare word is the recording, and a second bare word is
  // unexpected. An option that needs a value but comes last fails its own test and falls to the
  // end: "--out" last is reported as unexpected argument '--out'.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--cfr") {
      request.constantRate = true;
    } else if (arg == "--no-overlay") {
      request.overlay = false;
    } else if (arg == "--replace") {
      request.replaceExisting = true;
    } else if (arg == "--out" && hasValue) {
      request.output = args[++i];
    } else if (arg == "--size" && hasValue) {
      request.size = parseSize(args[++i]);
      if (!request.size) return "--size wants WIDTHxHEIGHT, for example 1280x720";
    } else if ((arg == "--from" || arg == "--to") && hasValue) {
      const auto at = playback::parseTimeText(args[++i]);
      if (!at) return std::string(arg) + " wants seconds (12.5) or [h:]mm:ss (1:30)";
      (arg == "--from" ? request.fromMs : request.toMs.emplace()) = *at;
    } else if (arg == "--crf" && hasValue) {
      const auto crf = parseNumber<int>(args[++i]);
      if (!crf || *crf < 0 || *crf > kMostCrf) return "--crf wants a number from 0 to 63";
      request.crf = *crf;
    } else if (arg == "--fps" && hasValue) {
      const auto fps = parseNumber<int>(args[++i]);
      if (!fps || *fps < 1 || *fps > kMostFps) return "--fps wants a number from 1 to 50";
      request.fps = *fps;
    } else if (request.recording.empty() && !arg.starts_with("--")) {
      request.recording = arg;
    } else if (arg == "--frame" || arg == "--all") {
      return std::string(arg) + " writes PNG pictures; give --out a name ending in .png";
    } else {
      return "unexpected argument '" + std::string(arg) + "'";
    }
  }
  if (request.recording.empty()) return "no recording file given";
  // Checked after the loop so that --to may come before --from; equal times fail too, so --from 5
  // --to 5 is refused.
  if (request.toMs && *request.toMs <= request.fromMs) return "--to must lie after --from";
  return {};
}

// Set only by the handler and read by ProgressLine on each progress call; each StopSignals resets
// it to 0.
volatile sig_atomic_t stopSignalled = 0;
void onStopSignal(int) { stopSignalled = 1; }

// Ctrl+C and SIGTERM stop the export, which then removes what it wrote;
// the old handlers come back afterwards.
class StopSignals {
 public:
  // The flag is cleared first, so a signal from an earlier export does not stop this one. The
  // previous actions are kept for the destructor. sa_flags stays zero.
  StopSignals() {
    stopSignalled = 0;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInterrupt_);
    sigaction(SIGTERM, &action, &oldTerminate_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInterrupt_, nullptr);
    sigaction(SIGTERM, &oldTerminate_, nullptr);
  }

 private:
  struct sigaction oldInterrupt_ {};
  struct sigaction oldTerminate_ {};
};

// 1 MiB (1048576 bytes) is the switch: 1572864 bytes print as "1.5 MiB", 512 bytes as "0.5 KiB".
std::string sizeText(uintmax_t bytes) {
  char text[32];
  if (bytes >= 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  else
    std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
  return text;
}

// A line on the terminal, rewritten a few times a second: how far, how many
// frames, how much faster than real time.
class ProgressLine {
 public:
  // The line is drawn only when stderr is a terminal. The stop check still runs when it is not.
  explicit ProgressLine(std::stop_source& stop) : stop_(stop), shown_(isatty(STDERR_FILENO) == 1) {}

  void operator()(const video::ExportProgress& progress) {
    // This comes before the shown_ test, because the callback is the only place a caught signal
    // becomes a stop request.
    if (stopSignalled) stop_.request_stop();
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // Redraws are at least 200 ms apart, so at most five a second.
    if (now - lastShown_ < std::chrono::milliseconds(200)) return;
    lastShown_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    // Media time is the finished passes plus the share of this one, times the span: pass 2,
    // mediaMs 3000, spanMs 10000 gives (1 + 0.3) × 10 = 13 s, so after 6.5 s of wall time it shows
    // 2.0x. The max keeps a zero span from dividing by zero.
    const double media =
        (progress.pass - 1 +
         static_cast<double>(progress.mediaMs) / static_cast<double>(std::max<int64_t>(progress.spanMs, 1))) *
        static_cast<double>(progress.spanMs) / 1000.0;
    // The leading carriage return sends each draw back to the start of the line, so it overwrites
    // the previous one.
    std::fprintf(stderr, "\r%3d%%  %lld frames  %.1fx real time ", static_cast<int>(progress.share() * 100),
                 static_cast<long long>(progress.framesWritten), seconds > 0 ? media / seconds : 0.0);
    std::fflush(stderr);
    drawn_ = true;
  }
  void clear() {
    // ESC [K erases to the end of the line, and this happens only if something was drawn, so
    // output that is not a terminal gets nothing.
    if (drawn_) std::fputs("\r\033[K", stderr);
  }

 private:
  std::stop_source& stop_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastShown_{};
};

}  // namespace

// Only the first --out counts. The loop ends one argument early, so an --out with no value after
// it gives false.
bool asksForVideo(std::span<char*> args) {
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    if (std::string_view(args[i]) == "--out")
      return video::exportFormatFor(args[i + 1]).has_value() || video::isOtherVideoName(args[i + 1]);
  }
  return false;
}

int runVideoExport(std::span<char*> args) {
  video::ExportRequest request;
  if (const std::string problem = parseArguments(args, request); !problem.empty()) {
    std::fprintf(stderr, "ostrel export: %s\n%s", printableText(problem).c_str(),
                 commandUsage("export").data());
    return 2;
  }
  video::OverlayPainter painter;
#ifdef OSTREL_WITH_OVERLAY
  // The overlay's font comes from Qt's GUI library, without a window.
  const overlay::FontSession fonts;
  painter = overlay::paintOverlayLayer;
#endif
  std::stop_source stop;
  ProgressLine progress(stop);
  video::ExportResult result;
  {
    const StopSignals stopSignals;
    // std::ref hands over this very ProgressLine, so the drawn_ that clear() checks later is the
    // one the export set, not a copy's.
    result = video::exportRecording(request, painter, std::ref(progress), stop.get_token());
  }
  // The progress line is erased before any message, so a summary or error does not run on from it.
  progress.clear();
  switch (result.outcome) {
    case video::ExportResult::Outcome::Cancelled:
      std::fputs("ostrel export: stopped; nothing was written\n", stderr);
      return 1;
    case video::ExportResult::Outcome::Failed:
      // An existing target gets status 2, like an argument error, together with the options that
      // get past it.
      if (result.problem == video::ExportResult::Problem::TargetExists) {
        std::fprintf(stderr, "ostrel export: %s; give --replace to write over it, or another --out\n",
                     printableText(result.error).c_str());
        return 2;
      }
      std::fprintf(stderr, "ostrel export: %s\n", printableText(result.error).c_str());
      return 1;
    case video::ExportResult::Outcome::Written:
      break;
  }
  // The second argument to clockText is true from 3600000 ms on.
  std::printf("%s: %s, %s, %s, %dx%d, %lld frames\n", printableText(result.file.string()).c_str(),
              sizeText(result.bytes).c_str(),
              playback::clockText(result.lengthMs, result.lengthMs >= 3600 * 1000).c_str(),
              result.codec.c_str(), result.width, result.height, static_cast<long long>(result.frames));
  // A warning makes the status 1 even though the file was written and summarised.
  if (!result.warning.empty()) {
    std::fprintf(stderr, "ostrel export: %s\n", printableText(result.warning).c_str());
    return 1;
  }
  return 0;
}

}  // namespace ostrel::cli
