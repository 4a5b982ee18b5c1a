// Seeking: the picture after any frame, reached through checkpoints and
// replay, is byte for byte the picture that playing from the start gives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "playback/BackgroundFrameDecoder.h"
#include "playback/FrameDecoderSink.h"
#include "playback/PlaybackFixtures.h"
#include "playback/Player.h"
#include "playback/ZipRecordingUnpacker.h"
#include "support/VariedRecording.h"

namespace ostrel::playback {
namespace {

using Bytes = std::vector<uint8_t>;
using test::PayloadKind;

constexpr int kWidth = 64;  // the screen of testing::QuietView
constexpr int kHeight = 48;
constexpr int kFrames = 60;
constexpr int kDamaged = 23;

// The picture after each record, played from the start: [0] is black.
std::vector<Bytes> playedPictures(const std::vector<Bytes>& records) {
  FrameDecoder decoder;
  EXPECT_TRUE(decoder.Init(kWidth, kHeight, false, 6));
  std::vector<Bytes> pictures = {{decoder.backBuffer().bytes().begin(), decoder.backBuffer().bytes().end()}};
  for (const Bytes& record : records) {
    decoder.ApplyFrame(record);
    pictures.emplace_back(decoder.backBuffer().bytes().begin(), decoder.backBuffer().bytes().end());
  }
  return pictures;
}

bool waitUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The player over the real unpacker and a decoder of the view's screen size.
struct SeekingPlayer {
  testing::TempFolder folder;
  std::vector<Bytes> records;
  std::vector<Bytes> pictures;
  testing::QuietView view;
  testing::ManualTimer timer;
  FrameDecoder decoder;
  FrameDecoderSink sink{decoder};
  ZipRecordingUnpacker unpacker;
  Player player;

  SeekingPlayer(PayloadKind kind, SeekOptions options)
      : records(test::variedRecords(kind, kFrames, kWidth, kHeight, kDamaged)),
        pictures(playedPictures(records)),
        player(view, timer, sink, unpacker, options) {
    EXPECT_TRUE(testing::writeRecording(folder.path() / "a.ORec", test::joinedStream(records)));
    view.cache = folder.path() / "cache";
    EXPECT_TRUE(decoder.Init(kWidth, kHeight, true, 6));
    player.state().recordingPath = folder.path() / "a.ORec";
    player.PlayRecording();
  }

  bool shows(int64_t frame) const {
    const auto shown = decoder.backBuffer().bytes();
    return std::equal(shown.begin(), shown.end(), pictures[static_cast<std::size_t>(frame)].begin(),
                      pictures[static_cast<std::size_t>(frame)].end());
  }
};

struct ExactnessCase {
  PayloadKind kind;
  std::size_t checkpointBytes;
  bool thinned;
};

TEST(Seeking, EveryTargetShowsThePicturePlayingFromTheStartShows) {
  const ExactnessCase cases[] = {
      {PayloadKind::Png, std::size_t{64} << 20, false},
      {PayloadKind::Jpeg, std::size_t{64} << 20, false},
      {PayloadKind::Bmp, std::size_t{64} << 20, false},
      // Room for a few pictures only: the checkpoints are thinned to fit.
      {PayloadKind::Png, 4 * 9000, true},
  };
  for (const ExactnessCase& test : cases) {
    SCOPED_TRACE(std::string(test::kindName(test.kind)) + ", cap " + std::to_string(test.checkpointBytes));
    SeekingPlayer p(test.kind, {test.checkpointBytes, {.decodeMilliseconds = 1e9, .frames = 4}});
    ASSERT_TRUE(p.view.errors.empty()) << p.view.errors.front();
    ASSERT_NE(p.player.seekable(), nullptr);
    const auto& indexer = p.player.seekable()->indexer();
    ASSERT_TRUE(waitUntil([&] { return indexer.finished(); }));
    EXPECT_EQ(indexer.indexedFrames(), kFrames);
    EXPECT_EQ(indexer.damagedFrames(), std::vector<int64_t>{kDamaged});
    const CheckpointStore& checkpoints = p.player.seekable()->checkpoints();
    EXPECT_LE(checkpoints.bytes(), test.checkpointBytes);
    EXPECT_EQ(checkpoints.spacing().frames > 4, test.thinned) << checkpoints.frames().size() << " kept";
    EXPECT_FALSE(checkpoints.frames().empty());

    // Backwards, forwards from the picture shown, across the damaged record,
    // and past both ends.
    for (const int64_t target : {int64_t{kFrames}, int64_t{1}, int64_t{30}, int64_t{31}, int64_t{38},
                                 int64_t{kDamaged - 1}, int64_t{kDamaged}, int64_t{kDamaged + 1}, int64_t{3},
                                 int64_t{kFrames - 1}, int64_t{0}, int64_t{kFrames + 9}}) {
      p.player.Seek(target);
      const int64_t frame = std::clamp<int64_t>(target, 1, kFrames);
      EXPECT_EQ(p.player.state().currentFrame, frame);
      EXPECT_EQ(p.view.captions.back(), playerCaption(frame, kFrames));
      EXPECT_TRUE(p.shows(frame)) << "after a seek to " << target;
    }
    // Playing on after a seek applies the records that follow it.
    p.player.Seek(kDamaged - 2);
    for (int64_t frame = kDamaged - 1; frame <= kDamaged + 2; ++frame) {
      p.player.OnFrameTick();
      EXPECT_TRUE(p.shows(frame)) << "played on to " << frame;
    }
  }
}

TEST(Seeking, BeforeIndexingGetsThereStartsFromTheBestPictureKnown) {
  const auto records = test::variedRecords(PayloadKind::Png, 20, kWidth, kHeight);
  const auto pictures = playedPictures(records);
  testing::TempFolder folder;
  testing::writeFile(folder.path() / "stream", test::joinedStream(records));
  auto reader = FrameRecordReader::open(folder.path() / "stream");
  auto index = std::make_shared<const FrameIndex>(*reader->indexRecords());
  auto checkpoints = std::make_shared<CheckpointStore>(std::size_t{1} << 20);
  PictureDeflater deflater;
  {
    FrameDecoder atEight;
    ASSERT_TRUE(atEight.Init(kWidth, kHeight, false, 6));
    for (int i = 0; i < 8; ++i) atEight.ApplyFrame(records[static_cast<std::size_t>(i)]);
    checkpoints->add(8, 1, deflater.deflate(atEight.backBuffer()));
  }
  FrameRebuilder rebuilder(reader->source().another(), index, checkpoints);
  FrameDecoder decoder;
  ASSERT_TRUE(decoder.Init(kWidth, kHeight, false, 6));
  const auto shows = [&](int64_t frame) {
    const auto shown = decoder.backBuffer().bytes();
    return std::equal(shown.begin(), shown.end(), pictures[static_cast<std::size_t>(frame)].begin(),
                      pictures[static_cast<std::size_t>(frame)].end());
  };
  // Indexing has kept only the picture after frame 8 so far.
  struct Step {
    int64_t target;
    std::optional<int64_t> current;  // the picture shown, when it is exact
  };
  for (const Step step : {Step{15, std::nullopt}, Step{17, 15}, Step{5, 17}, Step{9, 5}, Step{0, 9}}) {
    const AppliedFrame applied = rebuilder.rebuild(decoder, step.target, step.current);
    EXPECT_TRUE(rebuilder.lastComplete());
    EXPECT_TRUE(shows(step.target)) << "to " << step.target;
    EXPECT_GT(applied.changed.width(), 0);
  }
  // A checkpoint of another screen size is passed over for the black start.
  FrameDecoder larger;
  ASSERT_TRUE(larger.Init(kWidth * 2, kHeight, false, 6));
  rebuilder.rebuild(larger, 12, std::nullopt);
  FrameDecoder largerPlayed;
  ASSERT_TRUE(largerPlayed.Init(kWidth * 2, kHeight, false, 6));
  for (int i = 0; i < 12; ++i) largerPlayed.ApplyFrame(records[static_cast<std::size_t>(i)]);
  EXPECT_TRUE(std::ranges::equal(larger.backBuffer().bytes(), largerPlayed.backBuffer().bytes()));
  // A stop asked for in advance leaves the job incomplete.
  std::stop_source stop;
  stop.request_stop();
  rebuilder.rebuild(decoder, 19, std::nullopt, stop.get_token());
  EXPECT_FALSE(rebuilder.lastComplete());
}

// The picture after each of `records`, rebuilt from the black picture by a
// rebuilder with no checkpoints, and what the rebuild drew on the way.
struct Rebuilt {
  AppliedFrame applied;
  bool sameAsPlayed = false;
};

Rebuilt rebuildFromBlack(const std::vector<Bytes>& records) {
  testing::TempFolder folder;
  testing::writeFile(folder.path() / "stream", test::joinedStream(records));
  auto reader = FrameRecordReader::open(folder.path() / "stream");
  FrameRebuilder rebuilder(reader->source().another(),
                           std::make_shared<const FrameIndex>(*reader->indexRecords()),
                           std::make_shared<CheckpointStore>(0));
  FrameDecoder decoder;
  EXPECT_TRUE(decoder.Init(kWidth, kHeight, false, 6));
  Rebuilt rebuilt{rebuilder.rebuild(decoder, static_cast<int64_t>(records.size()), std::nullopt)};
  EXPECT_TRUE(rebuilder.lastComplete());
  rebuilt.sameAsPlayed = std::ranges::equal(decoder.backBuffer().bytes(), playedPictures(records).back());
  return rebuilt;
}

TEST(Seeking, LeavesOutRegionsThatLaterOnesPaintOverUnlessAPictureLies) {
  // Five full pictures, then a small region: only the last full one and the
  // small one need decoding.
  std::vector<Bytes> records(6);
  for (int i = 0; i < 5; ++i)
    codec::appendRegionRecord(records[static_cast<std::size_t>(i)], 0, 0,
                              test::regionPayload(PayloadKind::Png, kWidth, kHeight, i + 1));
  codec::appendRegionRecord(records[5], 10, 10, test::regionPayload(PayloadKind::Png, 8, 8, 9));
  const Rebuilt whole = rebuildFromBlack(records);
  EXPECT_TRUE(whole.sameAsPlayed);
  EXPECT_EQ(whole.applied.regionsDrawn, 2);

  // The last full picture is cut short: its header still says it covers the
  // rest, but it draws nothing, so the one before it shows. The rebuild must
  // notice and replay everything.
  Bytes cut = test::regionPayload(PayloadKind::Png, kWidth, kHeight, 5);
  cut.resize(cut.size() / 2);
  records[4].clear();
  codec::appendRegionRecord(records[4], 0, 0, cut);
  const Rebuilt lied = rebuildFromBlack(records);
  EXPECT_TRUE(lied.sameAsPlayed);
  EXPECT_EQ(lied.applied.regionsDrawn, 5);
  EXPECT_EQ(lied.applied.regionsSkipped, 1);
}

TEST(Seeking, KeysMoveByTimeAndFramesAndAStoppedOrEndedRecordingWaitsThere) {
  SeekingPlayer p(PayloadKind::Png, {});
  Player& player = p.player;
  ASSERT_NE(player.seekable(), nullptr);
  EXPECT_TRUE(player.running());
  player.OnFrameTick();

  // The frame period is 40 ms: 1 s is 25 frames.
  player.SeekBy(1000);
  EXPECT_EQ(player.state().currentFrame, 26);
  player.SeekBy(-400);
  EXPECT_EQ(player.state().currentFrame, 16);
  player.SeekToTime(59);
  EXPECT_EQ(player.state().currentFrame, 2) << "frame 2 shows from 40 ms to 80 ms";
  player.SeekBy(-5000);
  EXPECT_EQ(player.state().currentFrame, 1);
  EXPECT_TRUE(player.running()) << "seeking keeps playing";

  player.StepFrames(1);
  EXPECT_FALSE(player.running()) << "a step pauses";
  EXPECT_EQ(p.timer.period, 0);
  EXPECT_EQ(player.state().currentFrame, 2);
  player.StepFrames(-1);
  EXPECT_TRUE(p.shows(1));
  player.TogglePause();
  EXPECT_EQ(p.timer.period, 40);
  player.OnFrameTick();
  EXPECT_EQ(player.state().currentFrame, 2) << "resumes where it stood";

  // Stopped, a seek leaves the recording paused at its target; playing on
  // does not load it again.
  player.StopPlayback();
  player.Seek(10);
  EXPECT_EQ(player.state().isPlaying, 1);
  EXPECT_FALSE(player.running());
  player.TogglePause();
  player.OnFrameTick();
  EXPECT_EQ(player.state().currentFrame, 11);
  EXPECT_TRUE(p.shows(11));

  // After the end the recording can still be sought.
  player.Seek(kFrames);
  player.OnFrameTick();
  EXPECT_EQ(player.state().isPlaying, 0);
  EXPECT_FALSE(player.running());
  player.Seek(1);
  EXPECT_TRUE(p.shows(1));
  player.TogglePause();
  player.OnFrameTick();
  EXPECT_EQ(player.state().currentFrame, 2);
}

TEST(Seeking, FasterThanOnceTicksApplyEveryRecordAndShowTheLast) {
  SeekingPlayer p(PayloadKind::Jpeg, {});
  Player& player = p.player;
  player.SetSpeed(8);
  EXPECT_EQ(p.timer.period, 20) << "a display's pace, not 5 ms";
  for (int64_t frame = 4; frame <= kFrames; frame += 4) {
    player.OnFrameTick();
    ASSERT_EQ(player.state().currentFrame, frame);
    EXPECT_TRUE(p.shows(frame)) << frame;
    EXPECT_EQ(p.view.captions.back(), playerCaption(frame, kFrames));
  }
  player.OnFrameTick();
  EXPECT_EQ(player.state().isPlaying, 0) << "the tick after the last frame ends playback";
  player.SetSpeed(100);
  EXPECT_EQ(player.speed(), 8);
  player.SetSpeed(0.1);
  EXPECT_EQ(player.speed(), 0.25);
  player.PlayRecording();
  EXPECT_EQ(p.timer.period, 160);
  player.OnFrameTick();
  EXPECT_EQ(player.state().currentFrame, 1);
}

TEST(Seeking, ANewSeekCallsOffTheJobInHandOfTheBackgroundDecoder) {
  BackgroundFrameDecoder decoder;
  ASSERT_TRUE(decoder.Init(kWidth, kHeight, false, 6));
  std::atomic<bool> started = false;
  decoder.RunJob([&](FrameDecoder&, std::stop_token stop) {
    started = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stop.stop_requested() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    AppliedFrame applied;
    applied.regionsSkipped = stop.stop_requested() ? 1 : 0;
    return applied;
  });
  EXPECT_FALSE(decoder.readyForFrame());
  ASSERT_TRUE(waitUntil([&] { return started.load(); }));
  decoder.CancelJob();
  std::optional<AppliedFrame> done;
  ASSERT_TRUE(waitUntil([&] { return (done = decoder.collect()).has_value(); }));
  EXPECT_EQ(done->regionsSkipped, 1) << "stopped by the cancel, not the time limit";
  EXPECT_TRUE(decoder.readyForFrame());

  // The next job runs on the decoding thread and its picture is shown.
  std::thread::id ranOn;
  decoder.RunJob([&](FrameDecoder& onThread, std::stop_token) {
    ranOn = std::this_thread::get_id();
    onThread.backBuffer().clear();
    AppliedFrame applied;
    applied.changed = {1, 2, 3, 4};
    return applied;
  });
  ASSERT_TRUE(waitUntil([&] { return (done = decoder.collect()).has_value(); }));
  EXPECT_EQ(done->changed, (ScreenRect{1, 2, 3, 4}));
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(CheckpointStore, ThinsEvenlyToItsCapAndFindsTheNearestBelow) {
  CheckpointStore store(10'000, {.decodeMilliseconds = 10, .frames = 1000});
  int added = 0;
  for (int64_t frame = 1; frame <= 400; ++frame) {
    const double spent = static_cast<double>(frame);  // one millisecond a record
    if (!store.due(frame, spent)) continue;
    store.add(frame, spent, Bytes(500, static_cast<uint8_t>(frame)));
    ++added;
    ASSERT_LE(store.bytes(), 10'000u);
  }
  // Every 10 ms up to 210, which passed the cap: from then on every 20 ms.
  EXPECT_EQ(added, 21 + 10);
  EXPECT_EQ(store.spacing().decodeMilliseconds, 20);
  const std::vector<int64_t> kept = store.frames();
  std::vector<int64_t> evenly;
  for (int64_t frame = 20; frame <= 400; frame += 20) evenly.push_back(frame);
  EXPECT_EQ(kept, evenly);
  EXPECT_FALSE(store.atOrBefore(kept.front() - 1));
  EXPECT_EQ(store.atOrBefore(kept[3] + 1)->frame, kept[3]);
  EXPECT_EQ(store.atOrBefore(1'000'000)->frame, kept.back());
  EXPECT_EQ(*store.atOrBefore(kept[2])->picture, Bytes(500, static_cast<uint8_t>(kept[2])));

  // A picture larger than the whole cap is never kept.
  CheckpointStore tiny(100);
  tiny.add(5, 1, Bytes(101, 1));
  EXPECT_EQ(tiny.bytes(), 0u);
  EXPECT_FALSE(tiny.atOrBefore(10));
}

}  // namespace
}  // namespace ostrel::playback
