/*
 * Drives Player through a fake view, timer, frame sink and unpacker to check loading, ticking,
 * pausing, stopping, ending and the errors it reports, plus the helpers for file titles, unpack
 * folders and settings numbers. The fixture's unpacker hands out an in-memory data member of five
 * records and a settings member built by config(). Each OnFrameTick passes one record to
 * RecordingSink and updates the caption, progress and overlay on FakeView. Tests read FakeTimer's
 * period to see whether Player left the timer running: it is 0 after suspend, stop, the end or a
 * failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "codec/StreamFormat.h"
#include "playback/FileTitle.h"
#include "playback/PlaybackFixtures.h"
#include "playback/Player.h"

namespace ostrel::playback {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::writeFile;

// The separator's bytes as a string, for building the fixture's data member.
const std::string SEP(codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());

// GBK bytes of the settings file's section and key names.
std::string gbk(std::string_view utf8) {
  // Covers only the four names that config() and SettingsDefaults use; at() throws for any other
  // text, which fails the test.
  static const std::map<std::string_view, std::string> table = {
      {"视频设置", "\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3"},
      {"周期", "\xD6\xDC\xC6\xDA"},
      {"自设信息", "\xD7\xD4\xC9\xE8\xD0\xC5\xCF\xA2"},
      {"内容", "\xC4\xDA\xC8\xDD"},
  };
  return table.at(utf8);
}

// Logs every call the player makes on its view, so tests can compare captions, progress
// percentages, overlays and errors in order; clearing controlWindow makes the control window
// disappear.
struct FakeView : PlayerView {
  fs::path cache;
  bool controlWindow = true;
  std::vector<std::string> captions, errors;
  std::vector<PlaybackProblem> problems;
  std::vector<int> progress;
  std::vector<Overlay> overlays;
  // Counts destroyPlayerWindow calls.
  int destroyed = 0;

  fs::path cacheFolder() const override { return cache; }
  ScreenSize screenSize() const override { return {1920, 1080}; }
  void setCaption(const std::string& text) override { captions.push_back(text); }
  bool controlWindowExists() const override { return controlWindow; }
  void drawProgress(int percent) override { progress.push_back(percent); }
  void drawOverlay(const Overlay& overlay) override { overlays.push_back(overlay); }
  void showError(const PlaybackError& error) override {
    errors.push_back(error.detail);
    problems.push_back(error.problem);
  }
  void destroyPlayerWindow() override { ++destroyed; }
};

struct FakeTimer : FrameTimer {
  int period = 0;
  void setPeriod(int milliseconds) override { period = milliseconds; }
};

// Keeps each applied record as a string, empty ones included, in the order the player applied
// them.
struct RecordingSink : FrameSink {
  std::vector<std::string> records;
  void ApplyFrame(codec::Bytes record) override { records.emplace_back(record.begin(), record.end()); }
};

// Bytes held in memory.
struct MemorySource : platform::ByteSource {
  // read copies at most the space given and returns 0 once at reaches the end; rewind starts over,
  // and the source never reports a failure or damage.
  std::string bytes;
  std::size_t at = 0;
  explicit MemorySource(std::string b) : bytes(std::move(b)) {}
  std::optional<std::size_t> read(std::span<uint8_t> into) override {
    const std::size_t n = std::min(into.size(), bytes.size() - at);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
    at += n;
    return n;
  }
  void rewind() override { at = 0; }
  std::string failure() const override { return {}; }
  bool damaged() const override { return false; }
};

// Hands out the given members, and leaves a file in the folder as a careless
// unpacker might.
struct FakeUnpacker : RecordingUnpacker {
  // Member name to bytes; erasing an entry drops that member from the unpack result.
  std::map<std::string, std::string> members;
  std::string failure;
  PlaybackProblem problem = PlaybackProblem::NotARecording;
  std::vector<fs::path> folders;
  // Logs every folder asked for, even on failure, so tests can count load attempts. A nonempty
  // failure gives a failed result naming the archive with `problem`. Otherwise it lists each
  // member's name and size, and turns the data and settings members, when present, into a
  // MemorySource and the settings text.
  UnpackResult unpack(const fs::path& archive, const fs::path& folder) override {
    folders.push_back(folder);
    if (!failure.empty())
      return UnpackResult::failed(archive.string() + " is not a recording file (" + failure + ")", problem);
    // The stray file checks that the player removes the unpack folder even when it is not empty.
    if (!folder.empty()) writeFile(folder / "left behind", "x");
    UnpackResult result;
    result.ok = true;
    for (const auto& [name, bytes] : members) result.members.push_back({name, bytes.size()});
    if (members.contains(kRecordingDataMember))
      result.data = std::make_unique<MemorySource>(members.at(kRecordingDataMember));
    if (members.contains(kSettingsMember)) result.settings = members.at(kSettingsMember);
    return result;
  }
};

// Settings text with the period under one section and the overlay's X=10, Y=20 and text under
// another, with CRLF line endings.
std::string config(int period) {
  return "[" + gbk("视频设置") + "]\r\n" + gbk("周期") + "=" + std::to_string(period) + "\r\n[" +
         gbk("自设信息") + "]\r\nX=10\r\nY=20\r\n" + gbk("内容") + "=\xC4\xE3\xBA\xC3 hi\r\n";
}

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() {
    view.cache = cache.path();
    // The title is a.b, since only the last extension is stripped, which names the unpack folder
    // a.bTemp.
    player.state().recordingPath = "/recordings/a.b.ORec";
    // Five records, the 2nd and 4th empty.
    unpacker.members = {{kRecordingDataMember, "r1" + SEP + SEP + "r3" + SEP + SEP + "r5" + SEP},
                        {kSettingsMember, config(100)}};
  }

  void tick(int times) {
    for (int i = 0; i < times; ++i) player.OnFrameTick();
  }

  TempFolder cache;
  FakeView view;
  FakeTimer timer;
  RecordingSink sink;
  FakeUnpacker unpacker;
  // Declared last, so the fakes it refers to are built before it and destroyed after it.
  Player player{view, timer, sink, unpacker};
};

TEST_F(PlayerTest, FiveRecordsPlayOnePerTickWithCaptionAndProgress) {
  player.PlayRecording();
  // The period comes from config(100); the recording counts as playing with 5 frames before any
  // tick.
  EXPECT_EQ(timer.period, 100);
  EXPECT_EQ(player.state().isPlaying, 1);
  EXPECT_EQ(player.state().totalFrames, 5);
  tick(5);
  EXPECT_EQ(sink.records, (std::vector<std::string>{"r1", "", "r3", "", "r5"}));
  std::vector<std::string> captions;
  for (int n = 1; n <= 5; ++n) captions.push_back("播放窗口 当前帧:" + std::to_string(n) + " 总帧数:5");
  EXPECT_EQ(view.captions, captions);
  // Frame n of 5 gives n × 20 percent.
  EXPECT_EQ(view.progress, (std::vector<int>{20, 40, 60, 80, 100}));
  ASSERT_EQ(view.overlays.size(), 5u);
  // The overlay is redrawn on every tick with the position and text read from the settings.
  EXPECT_EQ(view.overlays[0].x, 10);
  EXPECT_EQ(view.overlays[0].y, 20);
  EXPECT_EQ(view.overlays[0].text, "你好 hi");

  tick(1);  // the end: caption stays, bar full, timer stopped, ready to play again
  EXPECT_EQ(view.captions.size(), 5u);
  // The sixth tick passes the end and draws progress once more with 120, one step past 100, while
  // no caption is added.
  EXPECT_EQ(view.progress.back(), 120);
  EXPECT_EQ(timer.period, 0);
  EXPECT_EQ(player.state().isPlaying, 0);
  // The control window still exists, so the player window is kept.
  EXPECT_EQ(view.destroyed, 0);
  // Playing again after the end starts over from the first record.
  player.PlayRecording();
  tick(1);
  EXPECT_EQ(sink.records.back(), "r1");
  EXPECT_TRUE(view.errors.empty());
}

TEST_F(PlayerTest, SuspendContinuesAndStopStartsOver) {
  player.PlayRecording();
  tick(2);
  // Suspending after two records stops the timer but keeps the position, so resuming applies r3
  // without unpacking again.
  player.SuspendPlayback();
  EXPECT_EQ(timer.period, 0);
  player.PlayRecording();
  EXPECT_EQ(timer.period, 100);
  tick(1);
  EXPECT_EQ(sink.records.back(), "r3");
  EXPECT_EQ(player.state().currentFrame, 3);
  EXPECT_EQ(unpacker.folders.size(), 1u) << "resuming does not load again";

  // Stopping drops the loaded recording: playing again unpacks a second time and starts at frame
  // 1.
  player.StopPlayback();
  EXPECT_EQ(timer.period, 0);
  player.PlayRecording();
  EXPECT_EQ(unpacker.folders.size(), 2u);
  tick(1);
  EXPECT_EQ(sink.records.back(), "r1");
  EXPECT_EQ(view.captions.back(), "播放窗口 当前帧:1 总帧数:5");
}

// With no control window, progress is never drawn, and the tick past the end destroys the player
// window instead of drawing an overlay.
TEST_F(PlayerTest, EndWithoutControlWindowClosesThePlayer) {
  player.PlayRecording();
  view.controlWindow = false;
  tick(6);
  EXPECT_EQ(view.destroyed, 1);
  EXPECT_EQ(view.progress.size(), 0u);
  EXPECT_EQ(view.overlays.size(), 5u) << "nothing is drawn after the closing tick";
}

// A stale title folder is cleared before unpacking, and the unpack folder is gone again once
// loading is done; the first tick still yields r1, so reading does not use that folder.
TEST_F(PlayerTest, UnpacksIntoTitleTempAndRemovesItBeforePlaying) {
  const fs::path stale = cache.path() / "Play" / "a.bTemp" / "leftover";
  writeFile(stale, "old");
  player.PlayRecording();
  ASSERT_EQ(unpacker.folders.size(), 1u);
  EXPECT_EQ(unpacker.folders[0], cache.path() / "Play" / "a.bTemp");
  // Removed even though the unpacker left a file in it.
  EXPECT_FALSE(fs::exists(unpacker.folders[0]));
  tick(1);
  EXPECT_EQ(sink.records.back(), "r1") << "records are read after the folder is gone";
}

TEST_F(PlayerTest, ListsTheMembersTheUnpackerFound) {
  unpacker.members["Music"] = "RIFF";
  // With the empty third argument the unpacker is given an empty folder, as the last check shows;
  // the listing keeps all three members the unpacker reported.
  const OpenedRecording opened = openRecording(unpacker, "/recordings/a.b.ORec", {}, {1920, 1080});
  ASSERT_TRUE(opened.error.empty()) << opened.error;
  ASSERT_EQ(opened.members.size(), 3u);
  EXPECT_EQ(opened.members[2].name, "录制文件Temp");
  EXPECT_EQ(opened.totalFrames, 5);
  EXPECT_EQ(unpacker.folders.back(), fs::path()) << "no folder: nothing is to be written";
}

// Missing settings, a missing key or a period that is not a number give period 0, which leaves the
// timer stopped; a missing overlay section gives 1930, 1090 and empty text. Loading still succeeds
// with 5 frames and no error.
TEST_F(PlayerTest, SettingsDefaults) {
  struct Case {
    const char* name;
    std::string config;
    bool present;
    int period, x, y;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"no settings file", "", false, 0, 1930, 1090, ""},
      {"no period", "[" + gbk("自设信息") + "]\nX=1\nY=2\n", true, 0, 1, 2, ""},
      {"no overlay section", "[" + gbk("视频设置") + "]\n" + gbk("周期") + "=125\n", true, 125, 1930, 1090,
       ""},
      {"period not a number", "[" + gbk("视频设置") + "]\n" + gbk("周期") + "=fast\n", true, 0, 1930, 1090,
       ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    unpacker.members.erase(kSettingsMember);
    if (test.present) unpacker.members[kSettingsMember] = test.config;
    // Stopping before each case forces a fresh load, so the changed settings are read.
    player.StopPlayback();
    player.PlayRecording();
    EXPECT_EQ(player.state().framePeriod, test.period);
    EXPECT_EQ(timer.period, test.period) << "period 0 leaves the timer stopped";
    EXPECT_EQ(player.state().overlay.x, test.x);
    EXPECT_EQ(player.state().overlay.y, test.y);
    EXPECT_EQ(player.state().overlay.text, test.text);
    EXPECT_EQ(player.state().totalFrames, 5);
  }
  EXPECT_TRUE(view.errors.empty());
}

// Each failure is shown once, names the recording's file, leaves playback off and the timer
// stopped, and leaves no unpack folder. The unpacker's problem is passed through, but a successful
// unpack without the data member is shown as NotARecording.
TEST_F(PlayerTest, NotARecordingSaysWhyAndPlaysNothing) {
  struct Case {
    const char* name;
    std::string failure;
    PlaybackProblem unpackProblem;
    bool withData;
    const char* mentions;
    PlaybackProblem shown;
  };
  const std::vector<Case> cases = {
      {"not a ZIP", "not a ZIP archive", PlaybackProblem::NotARecording, true, "not a ZIP archive",
       PlaybackProblem::NotARecording},
      {"member escapes the folder", "member name leaves the folder", PlaybackProblem::Damaged, true,
       "leaves the folder", PlaybackProblem::Damaged},
      {"no data member", "", PlaybackProblem::None, false, "录制文件Temp", PlaybackProblem::NotARecording},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    unpacker.failure = test.failure;
    unpacker.problem = test.unpackProblem;
    if (!test.withData) unpacker.members.erase(kRecordingDataMember);
    view.errors.clear();
    view.problems.clear();
    player.PlayRecording();
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.problems[0], test.shown);
    EXPECT_NE(view.errors[0].find(test.mentions), std::string::npos) << view.errors[0];
    EXPECT_NE(view.errors[0].find("a.b.ORec"), std::string::npos);
    EXPECT_EQ(player.state().isPlaying, 0);
    EXPECT_EQ(timer.period, 0);
    EXPECT_FALSE(fs::exists(cache.path() / "Play" / "a.bTemp"));
  }
  // An empty path fails with NoFileChosen, and a relative cache folder fails with CacheUnusable
  // naming it; neither reaches the unpacker, so its log stays at the three calls made by the
  // cases.
  player.state().recordingPath.clear();
  player.PlayRecording();
  EXPECT_EQ(view.errors.size(), 2u);
  EXPECT_EQ(view.problems[1], PlaybackProblem::NoFileChosen);
  player.state().recordingPath = "/recordings/a.b.ORec";
  view.cache = "relative/cache";
  player.PlayRecording();
  ASSERT_EQ(view.errors.size(), 3u);
  EXPECT_NE(view.errors[2].find("relative/cache"), std::string::npos) << view.errors[2];
  EXPECT_EQ(view.problems[2], PlaybackProblem::CacheUnusable);
  EXPECT_EQ(unpacker.folders.size(), 3u) << "nothing is unpacked";
}

// Only the last extension is removed, so a.b.ORec keeps a.b; the unpack folder is the cache
// folder, then Play, then the title with Temp appended.
TEST(FileTitle, StripsFolderAndLastExtension) {
  EXPECT_EQ(FileTitle("/rec/录像1.ORec"), "录像1");
  EXPECT_EQ(FileTitle("a.b.ORec"), "a.b");
  EXPECT_EQ(FileTitle("/rec/plain"), "plain");
  EXPECT_EQ(unpackFolderFor("/cache", "/x/a.b.ORec"), fs::path("/cache/Play/a.bTemp"));
}

// Leading spaces and a sign are accepted, reading stops at the first non-digit, text with no
// digits gives 0, and values beyond int clamp to 2147483647.
TEST(PlaybackSettings, IntegerTextReadsLikeTheRecorderWroteIt) {
  const std::vector<std::pair<std::string_view, int>> numbers = {
      {"125", 125}, {"  -40", -40}, {"+7x", 7}, {"abc", 0}, {"", 0}, {"99999999999", 2147483647}};
  for (const auto& [text, value] : numbers) EXPECT_EQ(settingInteger(text), value) << text;
}

}  // namespace
}  // namespace ostrel::playback
