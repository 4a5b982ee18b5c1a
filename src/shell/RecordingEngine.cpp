#include "shell/RecordingEngine.h"

#include <chrono>

#include "platform/pulse/DefaultAudioInput.h"
#include "platform/screens/ScreenSourceFactory.h"
#include "recording/FrameRate.h"
#include "recording/RecordingJournal.h"
#include "shell/ScreenProblemText.h"

namespace ostrel::shell {

RecordingEngine::RecordingEngine(JournalPlanner planJournal, JournalProblem reportProblem)
    : planJournal_(std::move(planJournal)),
      reportProblem_(std::move(reportProblem)),
      screenChoice_(platform::chooseScreen({}, &screenError_)),
      sharedScreen_(screenChoice_ && screenChoice_->kind == platform::ScreenChoice::Kind::Portal),
      sound_(platform::openDefaultAudioInput()) {
  if (!sharedScreen_) openScreen(nullptr);
}

void RecordingEngine::openScreen(platform::ScreenFailure* failure) {
  grabber_.reset();
  screen_.reset();
  if (!screenChoice_) return;
  // The share stays open from one recording to the next, whose rate the form
  // may change: producers are held to the fastest rate the form allows.
  screen_ = platform::openScreenSource(*screenChoice_,
                                       {.framesPerSecond = recording::kMaxFrameRate, .interrupted = {}},
                                       &screenError_, failure);
  if (screen_) grabber_ = std::make_unique<codec::FrameGrabber>(*screen_);
}

std::optional<std::string> RecordingEngine::screenProblem() {
  // The X11 screen was opened at launch; without it a recording of empty frames runs, as ever.
  if (!sharedScreen_) return std::nullopt;
  if (screen_ && screen_->lostReason().empty()) return std::nullopt;
  platform::ScreenFailure failure = platform::ScreenFailure::Unavailable;
  openScreen(&failure);
  if (screen_) return std::nullopt;
  return screenProblemText(failure, screenError_);
}

platform::ScreenSource* RecordingEngine::sharedScreen(bool mayOpen, std::optional<std::string>& problem) {
  if (!sharedScreen_) return nullptr;
  if (screen_) {
    // A share the desktop ended is opened again by the next start only: a
    // recording may still be on its way to stop with the grabber it has.
    const std::string lost = screen_->lostReason();
    if (lost.empty()) return screen_.get();
    problem = screenLostText(lost);
    return nullptr;
  }
  if (!mayOpen) return nullptr;
  if ((problem = screenProblem())) return nullptr;
  // Just shared: its first picture may still be on its way.
  screen_->sleepWhileStill(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  return screen_.get();
}

std::optional<std::string> RecordingEngine::screenLost() {
  if (!screen_) return std::nullopt;
  const std::string reason = screen_->lostReason();
  if (reason.empty()) return std::nullopt;
  return screenLostText(reason);
}

RecordingEngine::~RecordingEngine() = default;

bool RecordingEngine::Init(const recording::CaptureSettings& settings) {
  beginJournal(settings.compressionKind);
  // Without a screen the recording still runs and stores empty frames.
  if (!grabber_) return false;
  return grabber_->Init(settings.bitsPerPixel, settings.lineStep, settings.layeredCapture,
                        settings.jpegQuality, settings.compressionKind);
}

void RecordingEngine::beginJournal(int compressionKind) {
  // A start always begins a new recording: the package step leaves the stream
  // empty, also when it fails (the journal then stays for recovery).
  if (!planJournal_ || stream_.journaling() || !stream_.empty()) return;
  const JournalPlan plan = planJournal_(compressionKind);
  // Held until packed, so no other recorder packs over this recording.
  claim_ = recording::RecordingClaim::take(plan.description.saveFolder, plan.description.fileName);
  const recording::JournalStart started =
      recording::BeginJournal(stream_, plan.cacheFolder, plan.description);
  if (!started.ok && reportProblem_) reportProblem_(started.error);
}

std::span<const uint8_t> RecordingEngine::CaptureFrame() {
  if (!grabber_) return {};
  return grabber_->CaptureFrameInPlace();
}

void RecordingEngine::Close() {
  if (grabber_) grabber_->Close();
}

void RecordingEngine::appendTick(std::span<const uint8_t> record) { stream_.appendTick(record); }

std::optional<std::string> RecordingEngine::writeProblem() const {
  return recording::JournalWriteProblem(stream_);
}

}  // namespace ostrel::shell
