/*
 * Captures sound from a platform input into fixed-size chunks in memory and turns them into a PCM
 * WAVE file. Start clears the chunk store and opens the input with a callback that reaches append
 * on the input's capture thread. While accepting_ is set, append fills CHUNK_BYTES chunks under
 * the mutex. Stop, or a later WaveFileBytes, ends the capture through endCapture, which clears
 * accepting_. WaveFileBytes also closes the device before it builds the header and copies whole
 * sample frames out of the chunks, and SaveToFile writes those bytes to disk.
 */
#include "recording/SoundRecorder.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "recording/WaveHeader.h"

namespace ostrel::recording {

namespace {

// Only these combinations pass: 2 channels at 44100 samples per second with 16 bits is taken,
// while 48000 samples per second or 24 bits is refused.
bool isAllowedFormat(int channels, int samplesPerSecond, int bitsPerSample) {
  const bool channelsOk = channels == 1 || channels == 2;
  const bool rateOk = samplesPerSecond == 8000 || samplesPerSecond == 11025 || samplesPerSecond == 22050 ||
                      samplesPerSecond == 44100;
  const bool bitsOk = bitsPerSample == 8 || bitsPerSample == 16;
  return channelsOk && rateOk && bitsOk;
}

}  // namespace

SoundRecorder::SoundRecorder(std::unique_ptr<platform::AudioInput> input) : input_(std::move(input)) {}

SoundRecorder::~SoundRecorder() {
  // The capture thread must be gone before the chunks and the lock are.
  if (input_) input_->close();
}

bool SoundRecorder::SetFormat(int channels, int samplesPerSecond, int bitsPerSample) {
  if (!isAllowedFormat(channels, samplesPerSecond, bitsPerSample)) return false;
  format_ = platform::AudioFormat{channels, samplesPerSecond, bitsPerSample};
  return true;
}

bool SoundRecorder::Start() {
  // A device left open by an earlier capture, whether stopped or not, is finished and closed
  // first, so the input never holds two captures.
  if (deviceOpen_) {
    endCapture();
    input_->close();
    deviceOpen_ = false;
  }
  recording_ = false;
  {
    std::lock_guard lock(mutex_);
    chunks_.clear();
    capturedBytes_ = 0;
    // accepting_ is set before the device opens, so bytes the capture thread hands over at once
    // are kept rather than dropped.
    accepting_ = true;
  }
  // The format is fixed for this capture here, so a SetFormat while it runs changes only the next
  // Start and not how these bytes are described.
  captureFormat_ = format_;
  if (!input_) return false;

  deviceOpen_ = input_->open(format_, [this](std::span<const uint8_t> bytes) { append(bytes); });
  if (deviceOpen_ && input_->start()) {
    recording_ = true;
    return true;
  }
  // A device that opened but would not start is given up at once, so that a
  // failed Start leaves nothing running.
  input_->close();
  deviceOpen_ = false;
  std::lock_guard lock(mutex_);
  accepting_ = false;
  return false;
}

bool SoundRecorder::Pause() {
  // Without an open, started capture there is nothing to pause, and that counts as success.
  if (!deviceOpen_ || !recording_) return true;
  return input_->pause();
}

bool SoundRecorder::Resume() {
  if (!deviceOpen_ || !recording_) return true;
  return input_->start();
}

bool SoundRecorder::IsRecording() const { return recording_; }

bool SoundRecorder::Stop() {
  // Stop without an open device reports failure but still clears recording_.
  if (!deviceOpen_) {
    recording_ = false;
    return false;
  }
  return endCapture();
}

bool SoundRecorder::endCapture() {
  bool ok = true;
  if (recording_) {
    // Never call into the input while holding the lock: its capture thread
    // takes the same lock to hand over what it has.
    ok = input_->finish();
    recording_ = false;
  }
  std::lock_guard lock(mutex_);
  // Once this is cleared, bytes the capture thread hands over later are dropped, so the chunks
  // hold only what arrived before the call.
  accepting_ = false;
  return ok;
}

std::vector<uint8_t> SoundRecorder::WaveFileBytes() {
  if (deviceOpen_) {
    endCapture();
    input_->close();
    deviceOpen_ = false;
  }

  // Nothing appends any more; the lock only keeps capturedBytes() honest.
  std::lock_guard lock(mutex_);
  const auto blockAlign = static_cast<uint64_t>(captureFormat_.blockAlign());
  // The size is cut to the WAVE data limit and then down to whole frames: with a block alignment
  // of 4, 10001 captured bytes give 10000 data bytes.
  const uint64_t whole = std::min<uint64_t>(capturedBytes_, WAVE_MAX_DATA_SIZE) / blockAlign * blockAlign;
  const auto dataSize = static_cast<uint32_t>(whole);

  const auto header = makeWaveHeader(captureFormat_, dataSize);
  std::vector<uint8_t> wave(header.begin(), header.end());
  wave.reserve(header.size() + dataSize);
  uint64_t left = dataSize;
  // Chunks are copied in order until dataSize bytes are taken, so the last one used may be copied
  // only in part.
  for (const auto& chunk : chunks_) {
    if (left == 0) break;
    const auto take = static_cast<std::ptrdiff_t>(std::min<uint64_t>(left, chunk.size()));
    wave.insert(wave.end(), chunk.begin(), chunk.begin() + take);
    left -= static_cast<uint64_t>(take);
  }
  return wave;
}

bool SoundRecorder::SaveToFile(const std::filesystem::path& path, bool replace) {
  std::error_code error;
  // If exists fails through `error`, the file counts as absent and the write goes ahead.
  if (!replace && std::filesystem::exists(path, error)) return false;
  const std::vector<uint8_t> wave = WaveFileBytes();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
  out.close();
  if (!out) {
    // A half-written sound file must not end up in a recording.
    std::filesystem::remove(path, error);
    return false;
  }
  return true;
}

uint64_t SoundRecorder::capturedBytes() const {
  std::lock_guard lock(mutex_);
  return capturedBytes_;
}

void SoundRecorder::append(std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  if (!accepting_) return;
  while (!bytes.empty()) {
    // A new chunk starts when there is none or the last is full; reserving the full size keeps the
    // insert below from reallocating.
    if (chunks_.empty() || chunks_.back().size() == CHUNK_BYTES) {
      chunks_.emplace_back().reserve(CHUNK_BYTES);
    }
    auto& chunk = chunks_.back();
    // Input larger than the free room is split: 5000 bytes into an empty store fill one 4096-byte
    // chunk and put 904 bytes in the next.
    const std::size_t take = std::min(CHUNK_BYTES - chunk.size(), bytes.size());
    chunk.insert(chunk.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    capturedBytes_ += take;
    bytes = bytes.subspan(take);
  }
}

}  // namespace ostrel::recording
