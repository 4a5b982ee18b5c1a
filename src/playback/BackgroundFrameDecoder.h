#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "playback/BackBuffer.h"
#include "playback/FrameDecoder.h"
#include "playback/PlayerInterfaces.h"

namespace ostrel::playback {

// A frame sink that decodes on a thread of its own, so that the thread that
// shows the picture never waits for a decode, however costly a record is.
// It takes one record (or a job such as a seek) at a time and draws it on its
// back buffer; the showing thread then collects what changed into the
// picture it shows. Until then the sink is not ready, and the player's ticks
// pass over.
//
// All calls but the notification come from one thread, the showing one.
class BackgroundFrameDecoder : public FrameSink {
 public:
  BackgroundFrameDecoder();
  ~BackgroundFrameDecoder() override;
  BackgroundFrameDecoder(const BackgroundFrameDecoder&) = delete;
  BackgroundFrameDecoder& operator=(const BackgroundFrameDecoder&) = delete;

  // As FrameDecoder::Init, for the back buffer and the shown picture alike;
  // before any record.
  bool Init(int frameWidth, int frameHeight, bool stretch, int interpolationMode);
  // Called on the decoding thread each time a record is done, for the
  // showing thread to collect it; set before any record.
  void setOnDecoded(std::function<void()> onDecoded) { onDecoded_ = std::move(onDecoded); }

  // FrameSink. Called while not ready, these wait for the record before (the
  // player never does that); nothing is ever dropped.
  void ApplyFrame(codec::Bytes record) override;
  void TakeFrame(std::vector<uint8_t>& record) override;
  bool readyForFrame() const override;
  void RunJob(DecoderJob job) override;
  void CancelJob() override;

  // When the records handed over are done, copies what they changed into the
  // shown picture and says what that was; nothing while one is still being
  // decoded, or when all were collected already.
  std::optional<AppliedFrame> collect();

  // The picture to show: changed only by collect().
  const BackBuffer& shown() const { return shown_; }

  // Stops the thread, giving up the record in hand at its next region, and
  // frees both pictures; later records are dropped.
  void Close();

 private:
  void run(std::stop_token stop);
  // Waits until the decoding thread is free for more work; false once closed.
  bool waitUntilFree(std::unique_lock<std::mutex>& lock);
  void handOver(std::vector<uint8_t>& record);

  FrameDecoder decoder_;  // the decoding thread's while a record is in hand
  BackBuffer shown_;
  std::function<void()> onDecoded_;

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<uint8_t> pending_;  // a record handed over, not yet taken up
  DecoderJob pendingJob_;         // or a job in its place
  std::stop_source jobStop_;      // the latest job's
  bool hasPending_ = false;
  bool decoding_ = false;
  bool closed_ = false;
  std::optional<AppliedFrame> done_;  // decoded, not yet collected (merged when several)

  std::jthread thread_;  // last: stops and joins before the rest goes
};

}  // namespace ostrel::playback
