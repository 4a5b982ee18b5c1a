#include "cli/RecordCommand.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandUsage.h"
#include "cli/ConsolePackagingView.h"
#include "cli/RecordingDiskWatch.h"
#include "codec/FrameGrabber.h"
#include "codec/RecordingStream.h"
#include "platform/files/XdgFolders.h"
#include "platform/pulse/DefaultAudioInput.h"
#include "platform/screens/ScreenSourceFactory.h"
#include "recording/PackageRecording.h"
#include "recording/RecordingClaim.h"
#include "recording/RecordingJournal.h"
#include "recording/RecordingNames.h"
#include "recording/SoundRecorder.h"

namespace ostrel::cli {

namespace {

namespace fs = std::filesystem;

volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t pauseToggles = 0;

void onStop(int) { stopRequested = 1; }
void onPauseToggle(int) { pauseToggles = pauseToggles + 1; }

// Installs the recorder's signal handlers and puts the old ones back when done.
class SignalHandlers {
 public:
  SignalHandlers() {
    install(SIGINT, onStop, 0);
    install(SIGTERM, onStop, 1);
    install(SIGUSR1, onPauseToggle, 2);
  }
  ~SignalHandlers() {
    for (int i = 0; i < 3; ++i) sigaction(signals_[i], &old_[i], nullptr);
  }
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

 private:
  void install(int signal, void (*handler)(int), int slot) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    signals_[slot] = signal;
    sigaction(signal, &action, &old_[slot]);
  }
  int signals_[3] = {};
  struct sigaction old_[3] = {};
};

struct RecordOptions {
  fs::path out;         // empty: the next free name in the current folder
  fs::path cache;       // empty: the XDG cache folder
  double seconds = -1;  // below 0: until SIGINT or SIGTERM
  int fps = 8;
  codec::CompressionKind kind = codec::CompressionKind::Png;
  bool layered = false;
  bool sound = false;    // hidden switch: the desktop form keeps its sound box disabled
  bool replace = false;  // an existing --out file may be recorded over
  std::string screen;    // --screen: empty, the environment's and the session's choice
  std::string overlayX = "0";
  std::string overlayY = "0";
  std::string overlayText;
};

std::optional<RecordOptions> parseOptions(std::span<char*> args, std::string& error) {
  RecordOptions options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= args.size()) return std::nullopt;
      return std::string_view(args[++i]);
    };
    if (arg == "--layered" || arg == "--sound" || arg == "--replace") {
      (arg == "--layered" ? options.layered : arg == "--sound" ? options.sound : options.replace) = true;
      continue;
    }
    const auto v = value();
    if (!v) {
      error = "missing value after " + std::string(arg);
      return std::nullopt;
    }
    if (arg == "--out") {
      options.out = std::string(*v);
    } else if (arg == "--cache") {
      options.cache = std::string(*v);
    } else if (arg == "--seconds") {
      char* end = nullptr;
      const std::string text(*v);
      options.seconds = std::strtod(text.c_str(), &end);
      if (end == text.c_str() || *end != '\0' || !std::isfinite(options.seconds) || options.seconds < 0) {
        error = "--seconds wants a number of seconds, not " + text;
        return std::nullopt;
      }
    } else if (arg == "--fps") {
      const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), options.fps);
      if (ec != std::errc() || end != v->data() + v->size() || options.fps < 1 || options.fps > 25) {
        error = "--fps wants a whole number from 1 to 25, not " + std::string(*v);
        return std::nullopt;
      }
    } else if (arg == "--kind") {
      if (*v == "jpeg") {
        options.kind = codec::CompressionKind::Jpeg;
      } else if (*v == "png") {
        options.kind = codec::CompressionKind::Png;
      } else if (*v == "bmp") {
        options.kind = codec::CompressionKind::Bmp;
      } else {
        error = "--kind is jpeg, png or bmp, not " + std::string(*v);
        return std::nullopt;
      }
    } else if (arg == "--screen") {
      if (!platform::parseScreenChoice(*v)) {
        error = "--screen is x11, portal or fake:WIDTHxHEIGHT, not " + std::string(*v);
        return std::nullopt;
      }
      options.screen = *v;
    } else if (arg == "--overlay-x") {
      options.overlayX = *v;
    } else if (arg == "--overlay-y") {
      options.overlayY = *v;
    } else if (arg == "--overlay-text") {
      options.overlayText = *v;
    } else {
      error = "unknown option " + std::string(arg);
      return std::nullopt;
    }
  }
  return options;
}

// The save folder and file name that give `out`: the extension is dropped
// when it is ".ORec" in any case, because packing adds ".ORec" itself.
std::pair<fs::path, std::string> splitOutPath(const fs::path& out) {
  const fs::path absolute = fs::absolute(out);
  std::string name = absolute.filename().string();
  const std::string_view ext = recording::kRecordingExtension;
  if (name.size() > ext.size()) {
    std::string tail = name.substr(name.size() - ext.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".orec") name.resize(name.size() - ext.size());
  }
  return {absolute.parent_path(), name};
}

// The XDG cache folder when it can be had, else a folder beside the output.
fs::path cacheFolderFor(const fs::path& saveFolder) {
  const fs::path cache = platform::defaultJournalFolder();
  if (!cache.empty() && recording::CreateFolderPath(cache.string())) return cache;
  return saveFolder / ".ostrel-cache";
}

// A name for a recording that must not go over `taken`: the next free
// 录像N for a name of that kind, else the name with "-2", "-3", ... added.
std::string freeNameBeside(const fs::path& folder, const std::string& taken) {
  if (recording::IsProposedRecordingName(taken)) return recording::NextFreeRecordingName(folder);
  for (int n = 2;; ++n) {
    const std::string suffix = "-" + std::to_string(n);
    const std::string name =
        recording::ShortenedToFit(folder, taken, suffix.size() + recording::kRecordingExtension.size()) +
        suffix;
    if (!recording::RecordingFileExists(folder, name) && !recording::IsRecordingNameClaimed(folder, name))
      return name;
  }
}

int64_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void sleepUntilMs(int64_t deadline) {
  timespec t{};
  t.tv_sec = deadline / 1000;
  t.tv_nsec = (deadline % 1000) * 1000000;
  // A signal ends the sleep early; the loop looks at the flags then.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
}

// How long the screen must have been still before the recorder sleeps
// through ticks: while typing, changes come every tick or two, and waking
// for each of them besides the ticks would cost more than it saves.
constexpr int64_t kStillnessBeforeSleepingMs = 200;

// Tick times are CLOCK_MONOTONIC milliseconds, the clock of std::chrono::steady_clock.
// After ticks that changed nothing, the next tick that can differ is the one
// after the screen source hears of something: sleeps until then (at most
// until the last of `ticksLeft` ticks) and returns how many ticks from
// `deadline` on passed meanwhile that are still, to be written as such. When
// a check of the source's own is due, the last tick that passed is not among
// them: it is taken as usual, only late, like a timer tick.
int64_t stillTicksSleptThrough(platform::ScreenSource& screen, int64_t deadline, int64_t period,
                               int64_t ticksLeft) {
  using Sleep = platform::ScreenSource::StillSleep;
  const int64_t lastTick = deadline + std::min<int64_t>(ticksLeft - 1, 3'600'000 / period) * period;
  const Sleep end =
      screen.sleepWhileStill(std::chrono::steady_clock::time_point(std::chrono::milliseconds(lastTick)));
  const int64_t now = nowMs();
  if (end == Sleep::NotPossible || now < deadline) return 0;
  const int64_t passed = std::min((now - deadline) / period + 1, ticksLeft);
  return end == Sleep::TimeUp ? passed - 1 : passed;
}

}  // namespace

int runRecordCommand(std::span<char*> args) {
  std::string error;
  const std::optional<RecordOptions> options = parseOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "ostrel record: %s\n%s", error.c_str(), commandUsage("record").data());
    return 2;
  }
  const bool namedByUser = !options->out.empty();
  auto [saveFolder, fileName] =
      namedByUser ? splitOutPath(options->out)
                  : std::pair{fs::current_path(), recording::NextFreeRecordingName(fs::current_path())};
  if (!recording::IsPlainFileName(fileName)) {
    std::fprintf(stderr, "ostrel record: %s is not a usable file name\n", options->out.c_str());
    return 2;
  }
  // Refused now, not after the recording: every file the recorder derives
  // from the name shortens its copy, but the recording file itself must fit.
  if (const std::size_t longest = recording::MaxRecordingNameBytes(saveFolder); fileName.size() > longest) {
    std::fprintf(stderr,
                 "ostrel record: the file name is %zu bytes long; %s takes names of at most %zu bytes "
                 "before \"%s\"\n",
                 fileName.size(), saveFolder.c_str(), longest, recording::kRecordingExtension.data());
    return 2;
  }
  if (namedByUser && !options->replace && recording::RecordingFileExists(saveFolder, fileName)) {
    std::fprintf(stderr, "ostrel record: %s exists; give --replace to record over it, or another --out\n",
                 recording::RecordingFilePath(saveFolder, fileName).c_str());
    return 2;
  }
  // Held until the recording is packed: a second recorder never packs over this one.
  std::optional<recording::RecordingClaim> claim = recording::RecordingClaim::take(saveFolder, fileName);
  while (!claim && !namedByUser) {
    fileName = recording::NextFreeRecordingName(saveFolder);
    claim = recording::RecordingClaim::take(saveFolder, fileName);
  }
  if (!claim) {
    std::fprintf(stderr, "ostrel record: another recording is being saved to %s\n",
                 recording::RecordingFilePath(saveFolder, fileName).c_str());
    return 1;
  }

  const std::optional<platform::ScreenChoice> screenChoice = platform::chooseScreen(options->screen, &error);
  // Ours from here until the recording stops: the share dialog may wait for
  // a person, and Ctrl+C there gives up on it cleanly.
  std::optional<SignalHandlers> handlers(std::in_place);
  stopRequested = 0;
  pauseToggles = 0;
  std::unique_ptr<platform::ScreenSource> screen;
  if (screenChoice) {
    platform::ScreenFailure failure = platform::ScreenFailure::Unavailable;
    screen = platform::openScreenSource(*screenChoice, {options->fps, [] { return stopRequested != 0; }},
                                        &error, &failure);
    if ((!screen && failure == platform::ScreenFailure::Interrupted) || (screen && stopRequested)) {
      std::fprintf(stderr, "ostrel record: stopped before the recording began; nothing was recorded\n");
      return kExitInterruptedBeforeSharing;
    }
  }
  if (!screen) {
    std::fprintf(stderr, "ostrel record: cannot open the screen: %s\n", error.c_str());
    return 1;
  }
  codec::FrameGrabber grabber(*screen);
  // The recording controller's settings: 32 bits, every 15th row, quality 90.
  if (!grabber.Init(32, 15, options->layered, 90, static_cast<int>(options->kind))) {
    std::fprintf(stderr, "ostrel record: cannot start grabbing the screen\n");
    return 1;
  }

  const fs::path cacheFolder =
      options->cache.empty() ? cacheFolderFor(saveFolder) : fs::absolute(options->cache);
  const recording::RecordingSettings settings{options->fps, options->overlayX, options->overlayY,
                                              options->overlayText};
  codec::RecordingStream stream;
  RecordingDiskWatch disk(cacheFolder, saveFolder, stream);
  if (const std::optional<std::string> problem = disk.unusableFolder()) {
    std::fprintf(stderr, "ostrel record: %s%s\n", recording::kNotStartedText.data(), problem->c_str());
    return 1;
  }
  std::optional<std::string> diskShortage = disk.shortage();
  if (diskShortage) {
    const std::string text = std::string(recording::kNotStartedText) + *diskShortage;
    std::fprintf(stderr, "ostrel record: %s\n", text.c_str());
    return 1;
  }
  // Everything recorded goes to disk as it comes, so a crash loses at most the frame in hand.
  const recording::JournalStart journal = recording::BeginJournal(
      stream, cacheFolder, {fileName, saveFolder, settings, static_cast<int>(options->kind), 0});
  if (!journal.ok) {
    std::fprintf(stderr, "ostrel record: no journal, the recording stays in memory until it is packed: %s\n",
                 journal.error.c_str());
  } else if (!journal.warning.empty()) {
    std::fprintf(stderr, "ostrel record: %s\n", journal.warning.c_str());
  }

  // Sound as the desktop program records it: mono, 8000 samples per second, 16 bits.
  recording::SoundRecorder sound(options->sound ? platform::openDefaultAudioInput() : nullptr);
  if (options->sound) {
    sound.SetFormat(1, 8000, 16);
    if (!sound.Start()) std::fprintf(stderr, "ostrel record: no sound input, no sound is being recorded\n");
  }

  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  const int64_t period = recording::FramePeriodMs(options->fps);
  const bool untilStopped = options->seconds < 0;
  const auto wanted = untilStopped ? 0 : static_cast<int64_t>(std::llround(options->seconds * 1000.0));
  int64_t recorded = 0;  // milliseconds of unpaused recording
  int64_t frames = 0;
  int64_t lastReport = 0;
  int seenToggles = 0;
  bool paused = false;
  std::string journalProblem;
  std::string screenLost;
  {
    // Said once Ctrl+C stops a recording.
    std::fprintf(stderr, "ostrel record: recording %s to %s%s\n",
                 platform::describeScreenChoice(*screenChoice).c_str(),
                 recording::RecordingFilePath(saveFolder, fileName).c_str(),
                 untilStopped ? " until Ctrl+C" : "");
    int64_t deadline = nowMs() + period;
    int64_t stillMs = 0;  // how long the ticks up to now changed nothing
    while (!stopRequested && (untilStopped || recorded + period <= wanted)) {
      if (stillMs >= kStillnessBeforeSleepingMs && !paused) {
        const int64_t ticksLeft = untilStopped ? int64_t{1} << 40 : (wanted - recorded) / period;
        for (int64_t still = stillTicksSleptThrough(*screen, deadline, period, ticksLeft); still > 0;
             --still) {
          stream.appendTick({});
          recorded += period;
          ++frames;
          deadline += period;
          if ((diskShortage = disk.afterTick(period))) break;
        }
        if (diskShortage) break;
        if (stream.journalBehind()) {
          journalProblem = stream.lastError();
          break;
        }
      }
      sleepUntilMs(deadline);
      if (stopRequested) break;
      const int toggles = pauseToggles;
      if (toggles != seenToggles) {
        if ((toggles - seenToggles) % 2 != 0) {
          paused = !paused;
          std::fprintf(stderr, paused ? "\npaused\n" : "\nresumed\n");
          if (sound.IsRecording()) paused ? sound.Pause() : sound.Resume();
        }
        seenToggles = toggles;
        deadline = nowMs() + period;
        continue;
      }
      const int64_t now = nowMs();
      if (now < deadline) continue;  // woken early by a signal that changed nothing
      if (!paused) {
        const codec::Bytes record = grabber.CaptureFrameInPlace();
        // A screen that is gone stays gone: save what there is instead of empty ticks.
        if (record.empty() && !(screenLost = screen->lostReason()).empty()) break;
        recorded += period;
        ++frames;
        stillMs = record.empty() ? stillMs + period : 0;
        stream.appendTick(record);
        // The journal refused bytes: stop before more pile up in memory.
        if (stream.journalBehind()) {
          journalProblem = stream.lastError();
          break;
        }
        if ((diskShortage = disk.afterTick(period))) break;  // packaged below, like a stop
        // A terminal sees a live counter; a log gets one line a second.
        if (now - lastReport >= (terminal ? 250 : 1000)) {
          std::fprintf(stderr, terminal ? "\rframes %lld, bytes %llu" : "frames %lld, bytes %llu\n",
                       static_cast<long long>(frames), static_cast<unsigned long long>(stream.size()));
          lastReport = now;
        }
      }
      // Like a window timer: a late tick is not made up for with a burst.
      deadline = std::max(deadline + period, nowMs());
    }
  }
  handlers.reset();
  std::fprintf(stderr, "%sframes %lld, bytes %llu%s\n", terminal ? "\r" : "", static_cast<long long>(frames),
               static_cast<unsigned long long>(stream.size()),
               stopRequested && !untilStopped ? " (stopped early)" : "");
  if (diskShortage) {
    const std::string text = std::string(recording::kStoppedText) + *diskShortage;
    std::fprintf(stderr, "ostrel record: %s\n", text.c_str());
  }
  if (!screenLost.empty()) {
    std::fprintf(stderr, "ostrel record: stopped, the screen can no longer be read: %s\n",
                 screenLost.c_str());
  }
  if (!journalProblem.empty()) {
    std::fprintf(stderr, "ostrel record: stopped, the journal cannot take more: %s\n",
                 journalProblem.c_str());
  }

  recording::PackageRequest request;
  request.cacheFolder = cacheFolder;
  request.saveFolder = saveFolder;
  request.fileName = fileName;
  // A file that appeared meanwhile is never recorded over: this one takes a free name beside it.
  request.replaceExisting = options->replace;
  if (!options->replace && recording::RecordingFileExists(saveFolder, fileName)) {
    request.fileName = freeNameBeside(saveFolder, fileName);
    std::fprintf(stderr, "ostrel record: %s appeared meanwhile; saving as %s\n",
                 recording::RecordingFilePath(saveFolder, fileName).c_str(),
                 recording::RecordingFilePath(saveFolder, request.fileName).c_str());
  }
  request.settings = settings;
  request.closeGrabber = [&grabber] { grabber.Close(); };
  request.freeSpace = disk.probe();
  request.takeSound = [&sound]() -> std::optional<std::vector<uint8_t>> {
    if (!sound.IsRecording()) return std::nullopt;
    sound.Stop();
    return sound.WaveFileBytes();
  };
  ConsolePackagingView view;
  const recording::PackageResult result = recording::PackageRecording(stream, request, view);
  if (result.ok) {
    if (diskShortage || !journalProblem.empty()) return kExitStoppedForDiskSpace;
    return screenLost.empty() ? 0 : kExitStoppedForLostScreen;
  }
  if (!stream.empty()) {
    // Packing could not even take the stream: leave it beside the output.
    constexpr std::string_view kRescueExtension = ".stream";
    const fs::path rescue =
        saveFolder / (recording::ShortenedToFit(saveFolder, fileName, kRescueExtension.size()) +
                      std::string(kRescueExtension));
    if (stream.moveToFile(rescue)) {
      std::fprintf(stderr, "ostrel record: the recorded stream is kept in %s\n", rescue.c_str());
    } else {
      std::fprintf(stderr, "ostrel record: the recorded stream could not be saved: %s\n",
                   stream.lastError().c_str());
    }
  }
  return 1;
}

}  // namespace ostrel::cli
