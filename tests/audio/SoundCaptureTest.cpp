/*
 * Tests the sound recorder against a private sound server that plays a steady 440 Hz tone.
 * Recorded WAVE files are parsed back by hand, and their length is checked against wall-clock
 * bounds taken around each start, pause, resume and stop call. Their content is checked by its
 * strongest frequency and by its quietest 50 ms. The fixture's tests share one server and tone,
 * set up once and checked again in each test's SetUp, while the server-loss and no-server tests
 * make or bypass their own. awaitTone runs before any measured recording, so a tone that never
 * reaches the capture source fails on its own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>

#include "audio/PrivateSoundServer.h"
#include "platform/pulse/DefaultAudioInput.h"
#include "platform/pulse/PulseAudioInput.h"
#include "recording/SoundRecorder.h"

namespace ostrel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr double kToneHz = 440.0;

// Only the first channel's samples are kept, one per block, so seconds() is the frame count
// divided by the rate.
struct Wave {
  int channels = 0;
  int rate = 0;
  int bits = 0;
  int blockAlign = 0;
  uint32_t dataSize = 0;
  std::vector<double> firstChannel;  // samples scaled to -1..1
  double seconds() const { return rate == 0 ? 0 : static_cast<double>(firstChannel.size()) / rate; }
};

// Reads `size` bytes at `at` as a little-endian unsigned number by shifting in from the last byte.
// For example, bytes 0x40 0x1F read with size 2 give 0x1F40, which is 8000.
uint32_t little(const std::vector<uint8_t>& bytes, std::size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
  return value;
}

// Reads a WAVE file as the recorder writes it; dataSize stays 0 when the
// header is not the 44-byte PCM layout or disagrees with the file's size.
Wave readWave(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  Wave wave;
  // The RIFF size at offset 4 must equal the file size minus 8, and the data size at 40 must equal
  // the file size minus 44. The format code at 20 must be 1, which is PCM. Any trailing chunk or
  // extra header therefore fails.
  if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
      std::string(bytes.begin() + 8, bytes.begin() + 16) != "WAVEfmt " || little(bytes, 20, 2) != 1 ||
      std::string(bytes.begin() + 36, bytes.begin() + 40) != "data" ||
      little(bytes, 40, 4) != bytes.size() - 44 || little(bytes, 4, 4) != bytes.size() - 8) {
    return wave;
  }
  wave.channels = static_cast<int>(little(bytes, 22, 2));
  wave.rate = static_cast<int>(little(bytes, 24, 4));
  wave.blockAlign = static_cast<int>(little(bytes, 32, 2));
  wave.bits = static_cast<int>(little(bytes, 34, 2));
  wave.dataSize = little(bytes, 40, 4);
  // The block size must match channels × bits / 8, and the byte rate at offset 28 must be rate ×
  // block size. For example, 2 channels at 8 bits and 22050 Hz need a block of 2 and 44100 bytes a
  // second. The `1u` makes the product unsigned to match the 32-bit field.
  if (wave.blockAlign != wave.channels * wave.bits / 8 ||
      little(bytes, 28, 4) != wave.rate * 1u * wave.blockAlign) {
    wave.dataSize = 0;
    return wave;
  }
  for (std::size_t at = 44; at + wave.blockAlign <= bytes.size(); at += wave.blockAlign) {
    // 8-bit PCM is unsigned around 128, so byte 0 maps to -1. 16-bit PCM is signed, so it is
    // divided by 32768.
    wave.firstChannel.push_back(wave.bits == 8 ? (bytes[at] - 128) / 128.0
                                               : static_cast<int16_t>(little(bytes, at, 2)) / 32768.0);
  }
  return wave;
}

// The strongest frequency between 100 and 2000 Hz, to 5 Hz (Goertzel).
double dominantFrequency(const std::vector<double>& samples, int rate) {
  double best = 0;
  double bestPower = -1;
  // One Goertzel filter per 5 Hz step gives 381 candidate frequencies. Each filter runs over the
  // whole sample list.
  for (double hz = 100; hz <= 2000; hz += 5) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / rate);
    double s1 = 0, s2 = 0;
    for (double x : samples) {
      const double s0 = x + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // The strict comparison keeps the lower frequency on a tie. With no samples every power is 0,
    // and 100 is returned.
    if (power > bestPower) {
      bestPower = power;
      best = hz;
    }
  }
  return best;
}

// The quietest 50 ms of the recording, as root mean square.
double quietestStretch(const std::vector<double>& samples, int rate) {
  // Windows are rate / 20 samples, for example 400 at 8000 Hz. They don't overlap, and a trailing
  // partial window is skipped.
  const std::size_t window = static_cast<std::size_t>(rate) / 20;
  // Stays 1e9 when the recording is shorter than one window.
  double quietest = 1e9;
  for (std::size_t at = 0; at + window <= samples.size(); at += window) {
    double sum = 0;
    for (std::size_t i = at; i < at + window; ++i) sum += samples[i] * samples[i];
    quietest = std::min(quietest, std::sqrt(sum / window));
  }
  return quietest;
}

// Waits until a short capture of the default source is complete, so a
// failing test says the server's tone never arrived rather than a wrong figure.
bool awaitTone() {
  // Up to 20 probes of 250 ms each, which is some five seconds of waiting in all.
  for (int attempt = 0; attempt < 20; ++attempt) {
    recording::SoundRecorder probe(platform::openDefaultAudioInput());
    probe.Start();
    std::this_thread::sleep_for(milliseconds(250));
    probe.Stop();
    // 16000 / 5 is 3200 bytes.
    if (probe.capturedBytes() >= 16000 / 5) return true;  // 200 ms at the start-up format
  }
  return false;
}

// One server and one endless tone for the whole suite.
class SoundCaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<testing::PrivateSoundServer>();
    // The && chain stops at the first failure, so the tone is not probed when the server or the
    // tone could not start.
    toneArrives_ = server_->ok() && server_->playTone(static_cast<int>(kToneHz)) && awaitTone();
  }
  static void TearDownTestSuite() { server_.reset(); }
  // The suite-level result is asserted in each test, so every test reports why it could not run.
  void SetUp() override {
    ASSERT_TRUE(server_->ok()) << server_->error();
    ASSERT_TRUE(toneArrives_) << "the tone does not reach the monitor";
  }

  struct Recorded {
    Wave wave;
    // Sound is captured from some moment inside the call that starts or
    // resumes capture to some moment inside the one that pauses or stops it;
    // these bound its length however long the server takes to answer.
    double leastSeconds = 0;
    double mostSeconds = 0;
  };

  // Records with the given pattern of (capture, pause) stretches.
  Recorded record(int channels, int rate, int bits, const std::vector<milliseconds>& stretches) {
    recording::SoundRecorder recorder(platform::openDefaultAudioInput());
    EXPECT_TRUE(recorder.SetFormat(channels, rate, bits));
    Recorded result;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    // Taken before Start returns, so it bounds the most sound the capture can hold.
    auto beganStarting = Clock::now();
    EXPECT_TRUE(recorder.Start());
    auto started = Clock::now();
    EXPECT_TRUE(recorder.IsRecording());
    for (std::size_t i = 0; i < stretches.size(); ++i) {
      std::this_thread::sleep_for(stretches[i]);
      const auto beganSwitching = Clock::now();
      if (i % 2 == 1) {
        EXPECT_TRUE(recorder.Resume());
        beganStarting = beganSwitching;
        started = Clock::now();
        continue;
      }
      EXPECT_TRUE(i + 1 < stretches.size() ? recorder.Pause() : recorder.Stop());
      // The least bound runs from the end of the start or resume call to the start of the pause or
      // stop call. The most bound runs from the start of one to the end of the other. Paused time
      // is added to neither.
      result.leastSeconds += seconds(beganSwitching - started);
      result.mostSeconds += seconds(Clock::now() - beganStarting);
    }
    EXPECT_FALSE(recorder.IsRecording());
    const auto music = server_->folder() / "Music";
    // The file goes into the server's folder, so each call overwrites the last recording.
    EXPECT_TRUE(recorder.SaveToFile(music, true));
    result.wave = readWave(music);
    return result;
  }

  // No sound lost or made up: the length lies within the bounds, give or take
  // one capture fragment (20 ms) at each end.
  static void expectLengthWithin(const Recorded& r) {
    // 0.04 is one 20 ms fragment at each end.
    EXPECT_GE(r.wave.seconds(), r.leastSeconds - 0.04) << "sound lost";
    EXPECT_LE(r.wave.seconds(), r.mostSeconds + 0.04) << "sound made up";
  }

  static inline std::unique_ptr<testing::PrivateSoundServer> server_;
  static inline bool toneArrives_ = false;
};

TEST_F(SoundCaptureTest, RecordsTheToneInTheChosenFormat) {
  struct Case {
    int channels, rate, bits;
  };
  // The second case, 2 channels at 8 bits, checks unsigned 8-bit samples and a two-byte block.
  for (const Case c : {Case{1, 8000, 16}, Case{2, 22050, 8}}) {
    SCOPED_TRACE(::testing::Message() << c.channels << " " << c.rate << " " << c.bits);
    const Recorded recorded = record(c.channels, c.rate, c.bits, {milliseconds(2000)});
    const Wave& wave = recorded.wave;
    // readWave leaves dataSize 0 for any malformed header, so asserting on it stops the test
    // before the figures below are read from a bad file.
    ASSERT_GT(wave.dataSize, 0u) << "not a well-formed WAVE file";
    EXPECT_EQ(wave.channels, c.channels);
    EXPECT_EQ(wave.rate, c.rate);
    EXPECT_EQ(wave.bits, c.bits);
    EXPECT_EQ(wave.dataSize % wave.blockAlign, 0u);
    expectLengthWithin(recorded);
    // The tolerance of 5 matches the search step in dominantFrequency.
    EXPECT_NEAR(dominantFrequency(wave.firstChannel, wave.rate), kToneHz, 5);
    // A gap or a silent tail would show as a quiet stretch (the tone's RMS is 0.35).
    EXPECT_GT(quietestStretch(wave.firstChannel, wave.rate), 0.2);
  }
}

TEST_F(SoundCaptureTest, PausedTimeAddsNoSound) {
  // One second of capture, one of pause, one of capture. The bounds add up to about 2 s, so a file
  // near 3 s would show the pause was recorded. The quiet-stretch check shows the join left no
  // silent gap.
  const Recorded recorded =
      record(1, 11025, 16, {milliseconds(1000), milliseconds(1000), milliseconds(1000)});
  ASSERT_GT(recorded.wave.dataSize, 0u);
  expectLengthWithin(recorded);
  EXPECT_GT(quietestStretch(recorded.wave.firstChannel, recorded.wave.rate), 0.2);
}

TEST_F(SoundCaptureTest, AMissingSourceOrRefusedFormatFailsToStart) {
  platform::PulseAudioInput::Options options;
  options.source = "no_such_source";
  // A source name the server does not have must make Start fail, not record silence.
  recording::SoundRecorder missing(std::make_unique<platform::PulseAudioInput>(options));
  EXPECT_FALSE(missing.Start());
  EXPECT_FALSE(missing.IsRecording());

  platform::PulseAudioInput input;
  // Three channels are refused at open, and start on the unopened input must then fail too.
  EXPECT_FALSE(input.open({3, 8000, 16}, [](std::span<const uint8_t>) {}));
  EXPECT_FALSE(input.start());
}

// Run by hand (--gtest_also_run_disabled_tests) for the figure it prints.
TEST_F(SoundCaptureTest, DISABLED_TenSecondsWithAPauseInTheMiddle) {
  // 5 s of capture, 3 s of pause, then 5 s more, so the figure printed should be about 10 s.
  const Recorded recorded = record(1, 8000, 16, {milliseconds(5000), milliseconds(3000), milliseconds(5000)});
  ASSERT_GT(recorded.wave.dataSize, 0u);
  std::printf("captured %.3f s of sound in %.3f to %.3f s of capture\n", recorded.wave.seconds(),
              recorded.leastSeconds, recorded.mostSeconds);
  expectLengthWithin(recorded);
}

TEST(SoundCaptureServerLossTest, AServerThatDiesOrFreezesCostsNoCapturedSoundAndNoHang) {
  // SIGKILL ends the server and SIGSTOP freezes it. Both must leave the recorder able to stop and
  // save within the time checked below.
  for (const int signal : {SIGKILL, SIGSTOP}) {
    SCOPED_TRACE(signal == SIGKILL ? "killed" : "frozen");
    testing::PrivateSoundServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    ASSERT_TRUE(server.playTone(static_cast<int>(kToneHz)) && awaitTone());
    platform::PulseAudioInput::Options options;
    // The 500 ms limit keeps each call to a dead or frozen server short. Stop and save together
    // are allowed 2 s.
    options.timeoutMilliseconds = 500;
    recording::SoundRecorder recorder(std::make_unique<platform::PulseAudioInput>(options));
    ASSERT_TRUE(recorder.Start());
    std::this_thread::sleep_for(milliseconds(300));
    // The count is taken before the signal, so the saved file must hold at least these bytes plus
    // the 44-byte header.
    const uint64_t before = recorder.capturedBytes();
    EXPECT_GT(before, 0u);
    server.signalServer(signal);
    std::this_thread::sleep_for(milliseconds(100));

    const auto stopping = Clock::now();
    recorder.Stop();
    const auto music = server.folder() / "Music";
    EXPECT_TRUE(recorder.SaveToFile(music, true));
    EXPECT_LT(Clock::now() - stopping, milliseconds(2000));
    EXPECT_GE(std::filesystem::file_size(music), 44 + before);
    // The frozen server is resumed before it goes out of scope.
    if (signal == SIGSTOP) server.signalServer(SIGCONT);
  }
}

TEST(SoundCaptureWithoutServerTest, StartFailsAndNothingIsRecorded) {
  const char* old = std::getenv("PULSE_SERVER");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  // PULSE_SERVER points at a socket path that doesn't exist, so the connection fails at once
  // rather than reaching a running server.
  setenv("PULSE_SERVER", "unix:/nonexistent/ostrel-test/native", 1);
  recording::SoundRecorder recorder(platform::openDefaultAudioInput());
  const auto began = Clock::now();
  EXPECT_FALSE(recorder.Start());
  EXPECT_LT(Clock::now() - began, milliseconds(2000));
  EXPECT_FALSE(recorder.IsRecording());
  // With nothing started, Pause and Resume still report true, while Stop reports false.
  EXPECT_TRUE(recorder.Pause());
  EXPECT_TRUE(recorder.Resume());
  EXPECT_FALSE(recorder.Stop());
  EXPECT_EQ(recorder.capturedBytes(), 0u);
  // The variable is restored as it was, and unset if it had no value before.
  if (saved) {
    setenv("PULSE_SERVER", saved->c_str(), 1);
  } else {
    unsetenv("PULSE_SERVER");
  }
}

}  // namespace
}  // namespace ostrel
