/*
 * Replays the recording's records through the player's decoder from the first one, keeping a
 * composed picture and the rectangle that changed since the last frame written, and hands frames
 * to a consumer at the times a FrameSchedule picks. run() first prepares the decoder, the composed
 * picture and the kept picture. Then, for each sample time, it plays the records due by then, lets
 * the schedule decide, and converts only the pending rectangle into the kept picture before
 * handing it on. Records are read strictly forward, so nextRecord_ and pending_ carry over from
 * one sample to the next.
 */
#include "export/FramePass.h"

#include <vector>

#include "export/ComposedPicture.h"
#include "export/KeptPicture.h"
#include "playback/FrameDecoder.h"

namespace ostrel::video {

namespace {

// The player's smooth-scaling mode; at 1:1 it changes nothing.
constexpr int kInterpolationMode = 6;

class Pass {
 public:
  Pass(ExportSource& source, const PassSetup& setup, FrameConsumer& consumer, const ProgressReport& progress,
       std::stop_token stop)
      : source_(source),
        setup_(setup),
        consumer_(consumer),
        progress_(progress),
        stop_(std::move(stop)),
        schedule_(setup.schedule) {}

  PassOutcome run(int64_t& framesWritten, std::string& error) {
    if (!prepare(error)) return PassOutcome::Failed;
    for (int64_t k = 0;; ++k) {
      const auto at = schedule_.sample(k);
      if (!at) break;
      // Inclusive: with periodMs 40, the sample at 80 ms shows records 0, 1 and 2, which are shown
      // at 0, 40 and 80.
      if (const auto outcome = playUntil(*at, true, error); outcome != PassOutcome::Done) return outcome;
      // A sample the schedule skips leaves pending_ as it is, so the next frame written converts
      // every change since the last one.
      if (schedule_.takes(*at, !isEmpty(pending_)) && !write(*at, error)) return PassOutcome::Failed;
      report(*at);
    }
    if (const auto end = schedule_.closingFrame()) {
      // Exclusive, as endMs is: a record shown exactly at the end stays out of the closing frame.
      if (const auto outcome = playUntil(setup_.schedule.endMs, false, error); outcome != PassOutcome::Done)
        return outcome;
      schedule_.takes(*end, true);
      if (!write(*end, error)) return PassOutcome::Failed;
    }
    framesWritten = written_;
    return PassOutcome::Done;
  }

 private:
  bool prepare(std::string& error) {
    source_.records().rewind();
    const int width = source_.width, height = source_.height;
    if (!decoder_.Init(width, height, false, kInterpolationMode) ||
        !composed_.create(width, height, setup_.overlay)) {
      error =
          "a picture of " + std::to_string(width) + "x" + std::to_string(height) + " is too large to export";
      return false;
    }
    if (!kept_.create(setup_.pixels, width, height, setup_.outWidth, setup_.outHeight, error)) return false;
    // The first write converts the whole composed picture, overlay included.
    pending_ = composed_.whole();
    return true;
  }

  // Applies the records shown at `at` or before (`inclusive`), or before it.
  PassOutcome playUntil(int64_t at, bool inclusive, std::string& error) {
    while (nextRecord_ < source_.frames) {
      const int64_t shownAt = nextRecord_ * source_.periodMs;
      if (shownAt > at || (!inclusive && shownAt == at)) break;
      if (stop_.stop_requested()) return PassOutcome::Cancelled;
      if (source_.records().next(&record_) != playback::FrameRecordReader::Result::Record) {
        error = "reading the recording data failed at frame " + std::to_string(nextRecord_ + 1);
        return PassOutcome::Failed;
      }
      const playback::AppliedFrame applied = decoder_.ApplyFrame(record_, stop_);
      pending_ = unionOf(pending_, composed_.update(decoder_.backBuffer(), applied.changed));
      ++nextRecord_;
    }
    // Checked here too, so a stop is seen at each sample even when no record was due.
    return stop_.stop_requested() ? PassOutcome::Cancelled : PassOutcome::Done;
  }

  bool write(int64_t at, std::string& error) {
    // Sound up to this frame's time goes out before its picture does.
    if (!consumer_.catchUp(at - setup_.schedule.fromMs, error)) return false;
    if (!kept_.update(composed_.view(), pending_, error)) return false;
    pending_ = {};
    AVFrame& picture = *kept_.frame();
    picture.pts = at - setup_.schedule.fromMs;
    if (!consumer_.take(picture, schedule_.keyFrameAt(at), error)) return false;
    ++written_;
    return true;
  }

  void report(int64_t at) {
    if (!progress_) return;
    ExportProgress state;
    state.pass = setup_.pass;
    state.passes = setup_.passes;
    state.mediaMs = at - setup_.schedule.fromMs;
    state.spanMs = setup_.schedule.endMs - setup_.schedule.fromMs;
    state.framesWritten = written_;
    progress_(state);
  }

  ExportSource& source_;
  const PassSetup& setup_;
  FrameConsumer& consumer_;
  const ProgressReport& progress_;
  std::stop_token stop_;
  FrameSchedule schedule_;
  playback::FrameDecoder decoder_;
  ComposedPicture composed_;
  KeptPicture kept_;
  std::vector<uint8_t> record_;
  ScreenRect pending_;  // changed since the last frame written
  int64_t nextRecord_ = 0;
  int64_t written_ = 0;
};

}  // namespace

PassOutcome runFramePass(ExportSource& source, const PassSetup& setup, FrameConsumer& consumer,
                         const ProgressReport& progress, std::stop_token stop, int64_t& framesWritten,
                         std::string& error) {
  Pass pass(source, setup, consumer, progress, std::move(stop));
  return pass.run(framesWritten, error);
}

}  // namespace ostrel::video
