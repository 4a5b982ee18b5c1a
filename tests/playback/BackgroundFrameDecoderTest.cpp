// Decoding off the showing thread: the same pictures as the decoder on its
// own, each record shown only once it is done, and ticks that come while
// it is not passing over without losing a record.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "codec/StreamFormat.h"
#include "platform/image/ImageCodec.h"
#include "platform/zip/ZipWriter.h"
#include "playback/BackgroundFrameDecoder.h"
#include "playback/PlaybackFixtures.h"
#include "playback/Player.h"
#include "playback/ZipRecordingUnpacker.h"

namespace ostrel::playback {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Each pixel is four bytes: blue, green, red and a zero. The row stride is width × 4. A failed
// encode is reported as a test failure, but the function still returns.
Bytes solidPng(int width, int height, uint8_t blue, uint8_t green, uint8_t red) {
  Bytes bgrx;
  for (int i = 0; i < width * height; ++i) bgrx.insert(bgrx.end(), {blue, green, red, 0});
  Bytes png;
  EXPECT_TRUE(platform::encodePng({bgrx.data(), width, height, width * 4}, png));
  return png;
}

// Five records: three paint, two are empty.
std::vector<Bytes> fiveRecords() {
  // Records 1 and 3 stay empty. Record 4 holds two regions; the second starts at x = -5, so part
  // of it lies left of the picture and its 9 rows run past the bottom.
  std::vector<Bytes> records(5);
  codec::appendRegionRecord(records[0], 0, 0, solidPng(40, 30, 255, 0, 0));
  codec::appendRegionRecord(records[2], 20, 10, solidPng(30, 20, 0, 255, 0));
  codec::appendRegionRecord(records[4], 50, 40, solidPng(14, 8, 0, 0, 255));
  codec::appendRegionRecord(records[4], -5, 44, solidPng(9, 9, 9, 9, 9));
  return records;
}

// The decoding thread's notices, waited for on this one.
struct Notices {
  std::mutex mutex;
  std::condition_variable arrived;
  int count = 0;
  std::thread::id thread;

  // The count and thread are updated under the lock, and the waiters are woken after it is
  // released. thread holds whichever thread made the last notice.
  void notify() {
    {
      const std::lock_guard lock(mutex);
      ++count;
      thread = std::this_thread::get_id();
    }
    arrived.notify_all();
  }
  // The predicate covers notices that arrive before the wait starts and also spurious wake-ups.
  void waitFor(int n) {
    std::unique_lock lock(mutex);
    arrived.wait(lock, [&] { return count >= n; });
  }
};

TEST(BackgroundFrameDecoder, ShowsWhatTheDecoderAloneDrawsOnceEachRecordIsDone) {
  const auto records = fiveRecords();
  FrameDecoder alone;
  ASSERT_TRUE(alone.Init(64, 48, true, 6));
  BackgroundFrameDecoder background;
  ASSERT_TRUE(background.Init(64, 48, true, 6));
  Notices notices;
  background.setOnDecoded([&] { notices.notify(); });
  EXPECT_TRUE(background.readyForFrame());
  EXPECT_FALSE(background.collect());

  for (std::size_t i = 0; i < records.size(); ++i) {
    const AppliedFrame expected = alone.ApplyFrame(records[i]);
    // TakeFrame takes a mutable buffer, so it gets a copy and records stays intact.
    Bytes handed = records[i];
    background.TakeFrame(handed);
    EXPECT_FALSE(background.readyForFrame()) << "busy until collected";
    // Waiting for the (i + 1)-th notice ensures that this record's decode, not an earlier one, has
    // finished.
    notices.waitFor(static_cast<int>(i) + 1);
    EXPECT_NE(notices.thread, std::this_thread::get_id());
    EXPECT_FALSE(background.readyForFrame()) << "done, not yet shown";
    const auto applied = background.collect();
    ASSERT_TRUE(applied) << i;
    EXPECT_EQ(applied->changed, expected.changed) << i;
    EXPECT_EQ(applied->regionsDrawn, expected.regionsDrawn) << i;
    EXPECT_TRUE(background.readyForFrame());
    EXPECT_FALSE(background.collect()) << "nothing twice";
    ASSERT_TRUE(std::equal(background.shown().bytes().begin(), background.shown().bytes().end(),
                           alone.backBuffer().bytes().begin(), alone.backBuffer().bytes().end()))
        << "after record " << i + 1;
  }
  // After Close the decoder reports ready, and a record handed to it leaves nothing to collect.
  background.Close();
  EXPECT_TRUE(background.readyForFrame());
  Bytes late = records[0];
  background.TakeFrame(late);  // dropped, without waiting
  EXPECT_FALSE(background.collect());
}

TEST(BackgroundFrameDecoder, RecordsHandedOverUncollectedAreAllShownTogether) {
  const auto records = fiveRecords();
  FrameDecoder alone;
  ASSERT_TRUE(alone.Init(64, 48, true, 6));
  BackgroundFrameDecoder background;
  ASSERT_TRUE(background.Init(64, 48, true, 6));
  Notices notices;
  background.setOnDecoded([&] { notices.notify(); });
  // A caller that does not wait for readiness loses nothing: each record
  // waits for the one before, and one collect shows them all.
  for (const Bytes& record : records) {
    alone.ApplyFrame(record);
    // ApplyFrame is called five times with no collect between the calls.
    background.ApplyFrame(record);
  }
  notices.waitFor(static_cast<int>(records.size()));
  const auto applied = background.collect();
  ASSERT_TRUE(applied);
  // The union of the four regions covers the whole picture: 0,0–40,30, then 20,10–50,30, then
  // 50,40–64,48, then -5,44–4,53 clipped to 0,44–4,48.
  EXPECT_EQ(applied->changed, (ScreenRect{0, 0, 64, 48}));
  EXPECT_EQ(applied->regionsDrawn, 4);
  EXPECT_TRUE(std::equal(background.shown().bytes().begin(), background.shown().bytes().end(),
                         alone.backBuffer().bytes().begin(), alone.backBuffer().bytes().end()));
}

TEST(BackgroundFrameDecoder, TicksWhileARecordIsBeingDecodedPassOverAndLoseNothing) {
  testing::TempFolder folder;
  const auto records = fiveRecords();
  std::string stream;
  // Each record is followed by the frame separator, making a five-frame recording.
  for (const Bytes& record : records) {
    stream.append(record.begin(), record.end());
    stream.append(codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  }
  ASSERT_TRUE(testing::writeRecording(folder.path() / "a.ORec", stream));

  testing::QuietView view;
  view.cache = folder.path() / "cache";
  testing::ManualTimer timer;
  BackgroundFrameDecoder decoder;
  ASSERT_TRUE(decoder.Init(64, 48, true, 6));
  Notices notices;
  decoder.setOnDecoded([&] { notices.notify(); });
  ZipRecordingUnpacker unpacker;
  Player player(view, timer, decoder, unpacker);
  player.state().recordingPath = folder.path() / "a.ORec";
  player.PlayRecording();
  ASSERT_TRUE(view.errors.empty()) << view.errors.front();

  for (int frame = 1; frame <= 5; ++frame) {
    // The first tick starts the next record and advances the frame count. The three ticks after
    // it, and a tick after the notice but before collect, all leave the frame and the caption
    // count unchanged.
    player.OnFrameTick();
    EXPECT_EQ(player.state().currentFrame, frame);
    // Until this thread has shown the record, every tick passes over.
    for (int i = 0; i < 3; ++i) player.OnFrameTick();
    EXPECT_EQ(player.state().currentFrame, frame);
    EXPECT_EQ(view.captions.size(), static_cast<std::size_t>(frame));
    notices.waitFor(frame);
    player.OnFrameTick();
    EXPECT_EQ(player.state().currentFrame, frame) << "done, but not shown yet";
    ASSERT_TRUE(decoder.collect());
  }
  // After the fifth collect, the next tick ends playback: playing stops, the timer period is 0,
  // and the caption shows frame 5 of 5.
  player.OnFrameTick();  // the end
  EXPECT_EQ(player.state().isPlaying, 0);
  EXPECT_EQ(timer.period, 0);
  EXPECT_EQ(view.captions.back(), "播放窗口 当前帧:5 总帧数:5");

  // The picture shown after playback must match, byte for byte, a plain decoder given the same
  // five records.
  FrameDecoder alone;
  ASSERT_TRUE(alone.Init(64, 48, true, 6));
  for (const Bytes& record : records) alone.ApplyFrame(record);
  EXPECT_TRUE(std::equal(decoder.shown().bytes().begin(), decoder.shown().bytes().end(),
                         alone.backBuffer().bytes().begin(), alone.backBuffer().bytes().end()));
}

}  // namespace
}  // namespace ostrel::playback
