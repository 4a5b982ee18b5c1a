/*
 * Holds a recording's bytes as a prefix in a journal file (fileBytes_ long) followed by a list of
 * fixed-size memory chunks. Appends pass through writeInOrder: with a journal and nothing pending
 * they go to the file by pwritev, and whatever the file refuses goes into chunks_, which
 * writePending retries before any later write. After each write, writeThrough reports the new file
 * end to a JournalSyncer thread, which calls fdatasync on a timer. The readers (forEachBlock,
 * readAt, forEachRecord) read the file part with pread first and then walk the chunks. clear
 * deletes the journal, while releaseJournal and the destructor keep it on disk.
 */
#include "codec/RecordingStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/files/FileIo.h"

namespace ostrel::codec {

namespace {
// Files are read in blocks of 4 MiB.
constexpr std::size_t kReadBlock = std::size_t{4} << 20;

}  // namespace

// Makes the journal durable on its own thread, so a slow disk never holds up
// the capture tick: once per interval when bytes that show a change were
// written since the last time, once per kStillRounds intervals when only
// still ticks were.
class JournalSyncer {
 public:
  // This counts intervals in which only still-tick bytes arrived; at the default 500 ms, ten of
  // them make five seconds.
  static constexpr int kStillRounds = 10;

  JournalSyncer(int fd, std::chrono::milliseconds interval)
      : fd_(fd), thread_([this, interval](std::stop_token stop) { run(stop, interval); }) {}
  // request_stop ends the timed wait at once, and the join finishes before the members the thread
  // uses are destroyed.
  ~JournalSyncer() {
    thread_.request_stop();
    thread_.join();
  }
  JournalSyncer(const JournalSyncer&) = delete;
  JournalSyncer& operator=(const JournalSyncer&) = delete;

  // changeWritten_ is stored before the release store of written_. A thread that reads written_
  // with acquire therefore sees a changeWritten_ value at least as new.
  void noteWritten(uint64_t end, bool stillTickOnly) {
    if (!stillTickOnly) changeWritten_.store(end, std::memory_order_relaxed);
    written_.store(end, std::memory_order_release);
  }

 private:
  void run(const std::stop_token& stop, std::chrono::milliseconds interval) {
    uint64_t synced = 0;
    int stillRounds = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      // The predicate is always false, so the wait returns only on timeout or on a stop request.
      wake_.wait_for(lock, stop, interval, [] { return false; });
      if (stop.stop_requested()) return;
      const uint64_t written = written_.load(std::memory_order_acquire);
      // With nothing new written, there is no sync and stillRounds does not advance.
      if (written == synced) continue;
      // For example, with synced at 1000, a change ending at 1200 and written at 1300, this round
      // syncs at once.
      const bool change = changeWritten_.load(std::memory_order_relaxed) > synced;
      // Only still bytes are waiting, so the sync is skipped until the tenth such round.
      if (!change && ++stillRounds < kStillRounds) continue;
      // A failed sync leaves synced and stillRounds as they were, so the next round tries again.
      if (::fdatasync(fd_) == 0) {
        synced = written;
        stillRounds = 0;
      }
    }
  }

  const int fd_;
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> changeWritten_{0};  // end of the last write of more than a still tick
  // Only for the timed wait that a stop request cuts short; built here, not
  // on the thread, so that the thread allocates nothing.
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: it starts once everything above exists
};

// Chunks are at least 16 bytes.
RecordingStream::RecordingStream(std::size_t chunkSize) : chunkSize_(std::max<std::size_t>(chunkSize, 16)) {}

RecordingStream::~RecordingStream() { releaseJournal(); }

std::size_t RecordingStream::memoryBytes() const {
  // Counts the full chunks, adds the used part of the last one and takes off what was already
  // written from the front. With chunkSize 16, three chunks, lastChunkUsed_ 5 and firstChunkStart_
  // 4, that gives 32 + 5 - 4 = 33.
  return chunks_.empty() ? 0 : (chunks_.size() - 1) * chunkSize_ + lastChunkUsed_ - firstChunkStart_;
}

bool RecordingStream::startJournal(const std::filesystem::path& path, int syncIntervalMs) {
  if (journaling()) {
    lastError_ = "the stream already has the journal " + journalPath_.string();
    return false;
  }
  // O_EXCL fails if the path exists, O_NOFOLLOW refuses a symlink as the last part of the path,
  // and only the owner may read the file.
  platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    lastError_ = "cannot create the journal " + path.string() + ": " + platform::errnoText();
    return false;
  }
  // Blocking: a process looking for unfinished journals may hold it for a moment.
  if (::flock(fd.get(), LOCK_EX) != 0) {
    lastError_ = "cannot lock the journal " + path.string() + ": " + platform::errnoText();
    ::unlink(path.c_str());
    return false;
  }
  journalFd_ = std::move(fd);
  journalPath_ = path;
  fileBytes_ = 0;
  // The name must survive a power cut too, not only the bytes.
  platform::syncToDisk(path.parent_path());
  // Moves the bytes already held into the file. Whatever the file refuses stays in chunks_ for
  // later appends to retry.
  writePending();
  syncer_ = std::make_unique<JournalSyncer>(journalFd_.get(), std::chrono::milliseconds(syncIntervalMs));
  // Reported as a change, so the first interval makes the pre-existing content durable.
  syncer_->noteWritten(fileBytes_, false);
  return true;
}

bool RecordingStream::adoptJournal(const std::filesystem::path& path) {
  // The file becomes the whole stream through fileBytes_, so no bytes may sit ahead of it.
  if (journaling() || !empty()) {
    lastError_ = "only an empty stream can take over a journal";
    return false;
  }
  platform::UniqueFd fd = platform::openRegularFile(path, O_RDWR | O_NOFOLLOW);
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    lastError_ = "cannot open the journal " + path.string() + ": " + platform::errnoText();
    return false;
  }
  // A non-blocking lock: a holder means a live recording, and on failure the descriptor closes and
  // the file stays.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    lastError_ = "the journal " + path.string() + " belongs to a recording that is still running";
    return false;
  }
  journalFd_ = std::move(fd);
  journalPath_ = path;
  // No syncer is started here, so later appends reach the disk durably only through flushJournal.
  fileBytes_ = static_cast<uint64_t>(st.st_size);
  return true;
}

std::size_t RecordingStream::writeThrough(Bytes bytes, Bytes more) {
  const std::size_t total = bytes.size() + more.size();
  std::size_t done = 0;
  while (done < total) {
    iovec parts[2];
    int count = 0;
    if (done < bytes.size()) parts[count++] = {const_cast<uint8_t*>(bytes.data() + done), bytes.size() - done};
    // The iovecs cover what is still unwritten: with 10 bytes, 4 in more and done at 12, only
    // more[2..4) is left.
    const std::size_t intoMore = done > bytes.size() ? done - bytes.size() : 0;
    if (intoMore < more.size())
      parts[count++] = {const_cast<uint8_t*>(more.data() + intoMore), more.size() - intoMore};
    // Writes at fileBytes_, so the descriptor's file position plays no part.
    const ssize_t n = ::pwritev(journalFd_.get(), parts, count, static_cast<off_t>(fileBytes_));
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written is treated as an error, which keeps the loop from spinning.
    if (n <= 0) {
      lastError_ = "cannot write the journal " + journalPath_.string() + ": " +
                   (n == 0 ? std::string("nothing written") : platform::errnoText());
      break;
    }
    done += static_cast<std::size_t>(n);
    fileBytes_ += static_cast<uint64_t>(n);
  }
  // The syncer is told the new end once per call, with the still flag that appendTick set.
  if (syncer_ && done > 0) syncer_->noteWritten(fileBytes_, writingStillTick_);
  return done;
}

bool RecordingStream::writePending() {
  while (!chunks_.empty()) {
    const bool last = chunks_.size() == 1;
    const std::size_t end = last ? lastChunkUsed_ : chunkSize_;
    const Bytes pending(chunks_.front().get() + firstChunkStart_, end - firstChunkStart_);
    const std::size_t written = writeThrough(pending);
    // After a partial write, the start moves forward so the next try resumes mid-chunk.
    firstChunkStart_ += written;
    if (written < pending.size()) return false;
    chunks_.erase(chunks_.begin());
    firstChunkStart_ = 0;
    // Once the last chunk is gone, memoryBytes drops to 0.
    if (last) lastChunkUsed_ = 0;
  }
  return true;
}

void RecordingStream::keepInMemory(Bytes bytes) {
  while (!bytes.empty()) {
    if (chunks_.empty() || lastChunkUsed_ == chunkSize_) {
      // The chunk is left uninitialised; only bytes below lastChunkUsed_ are ever read.
      chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(chunkSize_));
      lastChunkUsed_ = 0;
    }
    // Fills the current chunk before starting a new one: with chunkSize 16, 10 bytes used and 20
    // to add, 6 go here and 14 into a new chunk.
    const std::size_t n = std::min(bytes.size(), chunkSize_ - lastChunkUsed_);
    std::memcpy(chunks_.back().get() + lastChunkUsed_, bytes.data(), n);
    lastChunkUsed_ += n;
    bytes = bytes.subspan(n);
  }
}

void RecordingStream::append(Bytes bytes) { writeInOrder(bytes, {}); }

void RecordingStream::appendTick(Bytes record) {
  // Bytes that wait after a failure may show a change.
  writingStillTick_ = record.empty() && chunks_.empty();
  writeInOrder(record, FRAME_SEPARATOR);
  writingStillTick_ = false;
}

void RecordingStream::writeInOrder(Bytes bytes, Bytes more) {
  // Bytes held back by an earlier failure go first: the file stays a prefix.
  if (!journaling() || (!chunks_.empty() && !writePending())) {
    keepInMemory(bytes);
    keepInMemory(more);
    return;
  }
  const std::size_t written = writeThrough(bytes, more);
  // For example, with 100 bytes and 8 in more: writing 60 keeps the other 40 and all 8, and
  // writing 104 keeps the last 4 of more.
  if (written < bytes.size()) {
    keepInMemory(bytes.subspan(written));
    keepInMemory(more);
  } else {
    keepInMemory(more.subspan(written - bytes.size()));
  }
}

bool RecordingStream::flushJournal() {
  if (!journaling()) return true;
  if (!writePending()) return false;
  // Runs on the calling thread, apart from the syncer's timer.
  if (::fdatasync(journalFd_.get()) != 0) {
    lastError_ = "cannot flush the journal " + journalPath_.string() + ": " + platform::errnoText();
    return false;
  }
  return true;
}

void RecordingStream::stopJournal() {
  // The syncer goes first: its destructor joins the thread before the descriptor closes.
  syncer_.reset();
  journalFd_.reset();
  journalPath_.clear();
  fileBytes_ = 0;
}

uint64_t RecordingStream::releaseJournal() {
  if (!journaling()) return 0;
  flushJournal();
  // What flushJournal could not write is still in memory and is lost here.
  const uint64_t lost = memoryBytes();
  stopJournal();
  dropMemory();
  return lost;
}

bool RecordingStream::forEachBlock(const std::function<bool(Bytes)>& sink) const {
  if (fileBytes_ > 0) {
    // The buffer is never larger than the file part.
    std::vector<uint8_t> buffer(static_cast<std::size_t>(std::min<uint64_t>(fileBytes_, kReadBlock)));
    for (uint64_t offset = 0; offset < fileBytes_;) {
      const auto n = static_cast<std::size_t>(std::min<uint64_t>(fileBytes_ - offset, buffer.size()));
      if (!platform::preadAll(journalFd_.get(), std::span(buffer).first(n), offset)) return false;
      if (!sink(Bytes(buffer).first(n))) return false;
      offset += n;
    }
  }
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    // The first chunk starts after the bytes already written, and the last ends at lastChunkUsed_;
    // empty spans are skipped.
    const std::size_t begin = i == 0 ? firstChunkStart_ : 0;
    const std::size_t end = i + 1 == chunks_.size() ? lastChunkUsed_ : chunkSize_;
    if (end > begin && !sink(Bytes(chunks_[i].get() + begin, end - begin))) return false;
  }
  return true;
}

bool RecordingStream::readAt(uint64_t offset, std::span<uint8_t> into) const {
  // Comparing against size() - offset avoids the overflow that offset + size could cause.
  if (offset > size() || into.size() > size() - offset) return false;
  if (offset < fileBytes_) {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(fileBytes_ - offset, into.size()));
    if (!platform::preadAll(journalFd_.get(), into.first(n), offset)) return false;
    into = into.subspan(n);
    offset += n;
  }
  // All chunks but the last are full, so a position among the memory bytes
  // (counted from the front of the first chunk) names its chunk directly.
  uint64_t position = offset - fileBytes_ + firstChunkStart_;
  while (!into.empty()) {
    const auto chunk = static_cast<std::size_t>(position / chunkSize_);
    const auto at = static_cast<std::size_t>(position % chunkSize_);
    const std::size_t end = chunk + 1 == chunks_.size() ? lastChunkUsed_ : chunkSize_;
    const std::size_t n = std::min(into.size(), end - at);
    std::memcpy(into.data(), chunks_[chunk].get() + at, n);
    into = into.subspan(n);
    position += n;
  }
  return true;
}

std::vector<uint8_t> RecordingStream::bytes() const {
  std::vector<uint8_t> out;
  out.reserve(static_cast<std::size_t>(size()));
  forEachBlock([&out](Bytes block) {
    out.insert(out.end(), block.begin(), block.end());
    return true;
  });
  return out;
}

void RecordingStream::dropMemory() {
  chunks_.clear();
  lastChunkUsed_ = 0;
  firstChunkStart_ = 0;
}

void RecordingStream::clear() {
  dropMemory();
  if (journaling()) {
    // The path is copied because stopJournal clears journalPath_.
    const std::filesystem::path path = journalPath_;
    // Deleted while still locked, so nobody takes it for an unfinished one.
    ::unlink(path.c_str());
    stopJournal();
  }
}

bool RecordingStream::loadFromFile(const std::filesystem::path& path) {
  // Clearing first deletes any journal, so the loaded bytes go to memory only.
  clear();
  platform::UniqueFd fd = platform::openRegularFile(path, O_RDONLY);
  if (!fd) return false;
  std::vector<uint8_t> buffer(kReadBlock);
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    // A read cut short by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      clear();
      return false;
    }
    if (n == 0) return true;
    append(Bytes(buffer).first(static_cast<std::size_t>(n)));
  }
}

bool RecordingStream::moveToFile(const std::filesystem::path& path) {
  if (!writeNewFile(path, [this](int fd) {
        return forEachBlock([fd](Bytes block) { return platform::writeAll(fd, block); });
      }))
    return false;
  // The stream is emptied only once the copy is complete and closed, which also deletes a journal.
  clear();
  return true;
}

bool RecordingStream::writeNewFile(const std::filesystem::path& path,
                                   const std::function<bool(int fd)>& fill) {
  // An existing file at the path is truncated and overwritten.
  platform::UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  bool ok = static_cast<bool>(out) && fill(out.get());
  // The result of close counts too, since a write error may only show up there.
  ok = out.close() && ok;
  if (ok) return true;
  lastError_ = "cannot write " + path.string() + ": " + platform::errnoText();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return false;
}

bool RecordingStream::forEachRecord(Bytes separator, const std::function<bool(Bytes)>& sink) const {
  std::vector<uint8_t> carry;  // bytes of the record in progress
  std::size_t searchFrom = 0;
  bool stopped = false;
  const bool read = forEachBlock([&](Bytes block) {
    carry.insert(carry.end(), block.begin(), block.end());
    // With an empty separator the whole stream gathers in carry and goes out as one record at the
    // end.
    if (separator.empty()) return true;
    std::size_t start = 0;
    for (;;) {
      const std::size_t at = findSequence(carry, separator, searchFrom);
      // findSequence returns carry.size() when no separator is found. Each record handed out is a
      // view into carry, used before carry changes.
      if (at == carry.size()) break;
      if (!sink(Bytes(carry).subspan(start, at - start))) {
        stopped = true;
        return false;
      }
      start = searchFrom = at + separator.size();
    }
    // Drops the records already handed out, keeping only the unfinished tail.
    carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(start));
    // A separator may straddle this block and the next one.
    searchFrom = carry.size() >= separator.size() ? carry.size() - separator.size() + 1 : 0;
    return true;
  });
  if (!read || stopped) return false;
  // Bytes after the last separator form a final record; a stream that ends with a separator gives
  // no empty last record.
  if (!carry.empty()) return sink(carry);
  return true;
}

std::vector<std::vector<uint8_t>> RecordingStream::split(Bytes separator) const {
  std::vector<std::vector<uint8_t>> records;
  forEachRecord(separator, [&records](Bytes record) {
    records.emplace_back(record.begin(), record.end());
    return true;
  });
  return records;
}

}  // namespace ostrel::codec
