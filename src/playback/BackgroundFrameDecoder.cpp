#include "playback/BackgroundFrameDecoder.h"

#include <algorithm>

namespace ostrel::playback {

namespace {

// Records up to this size keep their memory for the next one.
constexpr std::size_t kKeptRecordBytes = std::size_t{4} << 20;

AppliedFrame merged(const AppliedFrame& a, const AppliedFrame& b) {
  AppliedFrame m;
  const bool aEmpty = a.changed.width() <= 0 || a.changed.height() <= 0;
  const bool bEmpty = b.changed.width() <= 0 || b.changed.height() <= 0;
  m.changed =
      aEmpty   ? b.changed
      : bEmpty ? a.changed
               : ScreenRect{std::min(a.changed.left, b.changed.left), std::min(a.changed.top, b.changed.top),
                            std::max(a.changed.right, b.changed.right),
                            std::max(a.changed.bottom, b.changed.bottom)};
  m.regionsDrawn = a.regionsDrawn + b.regionsDrawn;
  m.regionsSkipped = a.regionsSkipped + b.regionsSkipped;
  m.regionsOverBudget = a.regionsOverBudget + b.regionsOverBudget;
  m.work = a.work + b.work;
  return m;
}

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

void BackgroundFrameDecoder::handOver(std::vector<uint8_t>& record) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || (!hasPending_ && !decoding_); });
  if (closed_) return;
  // The reader gets back the memory of a record before to read the next into.
  pending_.swap(record);
  hasPending_ = true;
  lock.unlock();
  changed_.notify_all();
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
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait(lock, stop, [this] { return hasPending_; })) return;
      record.swap(pending_);
      hasPending_ = false;
      decoding_ = true;
    }
    const AppliedFrame applied = decoder_.ApplyFrame(record, stop);
    // A long record's memory goes now rather than travel on between the reader and here.
    if (record.capacity() > kKeptRecordBytes) std::vector<uint8_t>().swap(record);
    {
      const std::lock_guard lock(mutex_);
      decoding_ = false;
      done_ = done_ ? merged(*done_, applied) : applied;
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
  done_.reset();
}

}  // namespace ostrel::playback
