#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "codec/FrameGrabber.h"
#include "codec/RecordingStream.h"
#include "platform/screens/ScreenSourceFactory.h"
#include "recording/RecordingClaim.h"
#include "recording/RecordingPorts.h"
#include "recording/SoundRecorder.h"
#include "shell/FormRecordingSettings.h"

namespace ostrel::shell {

// The program-wide capture objects: the screen, the frame grabber, the
// stream of the current recording and the sound recorder, in the shapes the
// recording controller uses them.
class RecordingEngine : public recording::FrameCapture,
                        public recording::StreamSink,
                        public recording::SoundControl {
 public:
  // Asked at every start, with the compression kind chosen, where the new
  // recording's journal goes and what it belongs to.
  using JournalPlanner = std::function<JournalPlan(int compressionKind)>;
  // Told when a recording runs without a journal (it then lives in memory only).
  using JournalProblem = std::function<void(const std::string& reason)>;
  RecordingEngine(JournalPlanner planJournal, JournalProblem reportProblem);
  ~RecordingEngine() override;

  // FrameCapture
  bool Init(const recording::CaptureSettings& settings) override;
  std::span<const uint8_t> CaptureFrame() override;
  std::optional<std::string> screenProblem() override;
  std::optional<std::string> screenLost() override;
  void Close();

  // StreamSink
  void appendTick(std::span<const uint8_t> record) override;
  std::optional<std::string> writeProblem() const override;

  // Lets go of the name the recording claimed at Init, once it is packed.
  void releaseClaim() { claim_.reset(); }

  // SoundControl
  bool Start() override { return sound_.Start(); }
  bool Pause() override { return sound_.Pause(); }
  bool Resume() override { return sound_.Resume(); }

  codec::RecordingStream& stream() { return stream_; }
  recording::SoundRecorder& soundRecorder() { return sound_; }
  // Whether the screen is one the desktop shares (a Wayland session).
  bool sharesScreen() const { return sharedScreen_; }
  // The shared screen, opened first when `mayOpen` (the share dialog, the
  // first time). nullptr when it is not open and not to be opened, or when
  // it cannot be or the desktop ended it: then `problem` says why.
  platform::ScreenSource* sharedScreen(bool mayOpen, std::optional<std::string>& problem);
  // The screen opened at launch (X11 or a fake one); nullptr where the
  // screen is shared, or could not be opened.
  platform::ScreenSource* launchScreen() { return sharedScreen_ ? nullptr : screen_.get(); }
  // Why there is no screen to record, when there is none.
  const std::string& screenError() const { return screenError_; }

 private:
  void beginJournal(int compressionKind);
  void openScreen(platform::ScreenFailure* failure);

  JournalPlanner planJournal_;
  JournalProblem reportProblem_;
  std::string screenError_;  // before the choice, which may fill it
  // Which screen; a shared one (Wayland) is opened at the first start, so
  // the share dialog comes when the user asks to record, not at launch.
  std::optional<platform::ScreenChoice> screenChoice_;
  bool sharedScreen_ = false;
  std::unique_ptr<platform::ScreenSource> screen_;
  std::unique_ptr<codec::FrameGrabber> grabber_;
  codec::RecordingStream stream_;
  std::optional<recording::RecordingClaim> claim_;
  recording::SoundRecorder sound_;
};

}  // namespace ostrel::shell
