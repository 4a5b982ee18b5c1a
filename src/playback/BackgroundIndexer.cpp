#include "playback/BackgroundIndexer.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "playback/FrameDecoder.h"
#include "playback/FrameRecordReader.h"
#include "playback/PictureDeflater.h"

namespace ostrel::playback {

namespace {

// The thread that plays must win the cores whenever it needs them.
constexpr int kIndexerNiceness = 10;

// What this thread has spent on the processor: the decode cost of a stretch
// of records, however often the thread was put aside for other work.
double threadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

BackgroundIndexer::BackgroundIndexer(std::unique_ptr<platform::ByteSource> data,
                                     std::shared_ptr<const FrameIndex> index,
                                     std::shared_ptr<CheckpointStore> checkpoints, int frameWidth,
                                     int frameHeight)
    : data_(std::move(data)),
      index_(std::move(index)),
      checkpoints_(std::move(checkpoints)),
      frameWidth_(frameWidth),
      frameHeight_(frameHeight),
      thread_([this](std::stop_token stop) { run(stop); }) {}

std::vector<int64_t> BackgroundIndexer::damagedFrames() const {
  const std::lock_guard lock(mutex_);
  return damaged_;
}

void BackgroundIndexer::noteDamaged(int64_t frame) {
  const std::lock_guard lock(mutex_);
  damaged_.push_back(frame);
}

void BackgroundIndexer::run(std::stop_token stop) {
  // Linux gives each thread its own niceness; failing that, it runs as is.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kIndexerNiceness);
  FrameDecoder decoder;
  if (!data_ || !decoder.Init(frameWidth_, frameHeight_, false, 0)) {
    finished_ = true;
    return;
  }
  FrameRecordReader reader(std::move(data_), {});
  PictureDeflater deflater;
  std::vector<uint8_t> record;
  double decodeMilliseconds = 0;
  for (int64_t frame = 1; frame <= index_->frames(); ++frame) {
    const double started = threadMilliseconds();
    if (reader.next(&record) != FrameRecordReader::Result::Record) break;
    const AppliedFrame applied = decoder.ApplyFrame(record, stop);
    if (stop.stop_requested()) return;
    decodeMilliseconds += threadMilliseconds() - started;
    if (applied.regionsSkipped > 0 || reader.lastRecordOversized()) noteDamaged(frame);
    if (checkpoints_->due(frame, decodeMilliseconds))
      checkpoints_->add(frame, decodeMilliseconds, deflater.deflate(decoder.backBuffer()));
    indexed_ = frame;
  }
  finished_ = true;
}

}  // namespace ostrel::playback
