#include "playback/BackgroundFrameDecoder.h"

#include <algorithm>
#include <utility>

namespace ostrel::playback {

namespace {

// Records up to this size keep their memory for the next one.
constexpr std::size_t kKeptRecordBytes = std::size_t{4} << 20;

}  // namespace

BackgroundFrameDecoder::BackgroundFrameDecoder() : thread_([this](std::stop_token stop) { run(stop); }) {}

BackgroundFrameDecoder::~BackgroundFrameDecoder() { Close(); }

bool BackgroundFrameDecoder::Init(int frameWidth, int frameHeight, bool stretch, int interpolationMode) {
  const std::lock_guard lock(mutex_);
  if (closed_ || decoding_ || hasPending_) return false;
  if (!decoder_.Init(frameWidth, frameHeight, stretch, interpolationMode)) return false;
  if (!shown_.create(frameWidth, frameHeight)) {
    decoder_.Close();
    return false;
  }
  return true;
}

void BackgroundFrameDecoder::ApplyFrame(codec::Bytes record) {
  std::vector<uint8_t> copy(record.begin(), record.end());
  handOver(copy);
}

void BackgroundFrameDecoder::TakeFrame(std::vector<uint8_t>& record) { handOver(record); }

bool BackgroundFrameDecoder::waitUntilFree(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return closed_ || (!hasPending_ && !decoding_); });
  return !closed_;
}

void BackgroundFrameDecoder::handOver(std::vector<uint8_t>& record) {
  std::unique_lock lock(mutex_);
  if (!waitUntilFree(lock)) return;
  // The reader gets back the memory of a record before to read the next into.
  pending_.swap(record);
  hasPending_ = true;
  lock.unlock();
  changed_.notify_all();
}

void BackgroundFrameDecoder::RunJob(DecoderJob job) {
  std::unique_lock lock(mutex_);
  if (!waitUntilFree(lock)) return;
  pendingJob_ = std::move(job);
  jobStop_ = {};
  hasPending_ = true;
  lock.unlock();
  changed_.notify_all();
}

void BackgroundFrameDecoder::CancelJob() {
  const std::lock_guard lock(mutex_);
  // A job not yet started then returns at once; one that is done ignores it.
  jobStop_.request_stop();
}

bool BackgroundFrameDecoder::readyForFrame() const {
  const std::lock_guard lock(mutex_);
  return closed_ || (!hasPending_ && !decoding_ && !done_);
}

std::optional<AppliedFrame> BackgroundFrameDecoder::collect() {
  std::optional<AppliedFrame> applied;
  {
    const std::lock_guard lock(mutex_);
    if (closed_ || hasPending_ || decoding_ || !done_) return std::nullopt;
    applied.swap(done_);
  }
  // The decoding thread is idle until the next record, which comes from this
  // thread: the back buffer holds still while it is copied.
  shown_.copyArea(decoder_.backBuffer(), applied->changed);
  return applied;
}

void BackgroundFrameDecoder::run(std::stop_token stop) {
  std::vector<uint8_t> record;
  for (;;) {
    DecoderJob job;
    std::stop_source jobStop;
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait(lock, stop, [this] { return hasPending_; })) return;
      if (pendingJob_) {
        job = std::exchange(pendingJob_, nullptr);
        jobStop = jobStop_;
      } else {
        record.swap(pending_);
      }
      hasPending_ = false;
      decoding_ = true;
    }
    AppliedFrame applied;
    if (job) {
      // Closing stops the job as well as its own cancel does.
      const std::stop_callback onClose(stop, [&jobStop] { jobStop.request_stop(); });
      applied = job(decoder_, jobStop.get_token());
    } else {
      applied = decoder_.ApplyFrame(record, stop);
    }
    // A long record's memory goes now rather than travel on between the reader and here.
    if (record.capacity() > kKeptRecordBytes) std::vector<uint8_t>().swap(record);
    {
      const std::lock_guard lock(mutex_);
      decoding_ = false;
      if (done_)
        addApplied(*done_, applied);
      else
        done_ = applied;
    }
    changed_.notify_all();
    if (stop.stop_requested()) return;
    if (onDecoded_) onDecoded_();
  }
}

void BackgroundFrameDecoder::Close() {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
  }
  changed_.notify_all();
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  decoder_.Close();
  shown_.release();
  pending_.clear();
  pendingJob_ = nullptr;
  done_.reset();
}

}  // namespace ostrel::playback
