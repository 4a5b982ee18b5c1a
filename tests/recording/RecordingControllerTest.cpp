/*
 * Tests RecordingController through fakes for each interface it is given: the view, record timer,
 * tray blinker, frame capture, stream sink, sound recorder, packager and disk-space monitor.
 * Start, Pause, Resume and Stop, or the two toggle hotkeys, move it between the idle, recording
 * and paused rows of a state table that the view items, mode tabs and timer period show.
 * OnRecordTick captures a frame, appends it to the stream and checks free space about once a
 * second. A failed check, a journal write error or a lost screen stops the recording, packages
 * what was recorded and then reports the problem.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/StreamFormat.h"
#include "recording/RecordingController.h"

namespace ostrel::recording {
namespace {

// Whether an item is visible and whether it is enabled, compared as a pair.
struct ItemState {
  bool visible = true;
  bool enabled = true;
  bool operator==(const ItemState&) const = default;
};

// A main window with the form's start-up state.
struct FakeView : RecordingView {
  // The same values as kIdle, so the controller starts from the idle row without having touched
  // the view.
  std::map<ControlItem, ItemState> items = {{ControlItem::Start, {true, true}},
                                            {ControlItem::Stop, {false, true}},
                                            {ControlItem::Pause, {true, false}},
                                            {ControlItem::Resume, {false, true}}};
  bool tabsEnabled = true;
  std::string frameRate = "8";
  int kind = 2;
  bool layered = false;
  bool sound = false;

  bool isItemVisible(ControlItem item) const override { return items.at(item).visible; }
  void setItemVisible(ControlItem item, bool visible) override { items[item].visible = visible; }
  void setItemEnabled(ControlItem item, bool enabled) override { items[item].enabled = enabled; }
  void setModeTabsEnabled(bool enabled) override { tabsEnabled = enabled; }
  std::string frameRateText() const override { return frameRate; }
  int compressionKind() const override { return kind; }
  bool layeredCaptureChecked() const override { return layered; }
  bool recordSoundChecked() const override { return sound; }

  std::vector<std::pair<std::string, std::string>> problems;  // caption, text
  void reportProblem(std::string_view caption, std::string_view text) override {
    problems.emplace_back(caption, text);
  }
};

// The period is 0 while the timer is stopped and the tick interval in milliseconds while it runs.
struct FakeTimer : RecordTimer {
  int period = 0;
  void setPeriod(int ms) override { period = ms; }
};

// Logs each blink count passed: -1 and 0 are the two values the tests expect.
struct FakeBlinker : TrayBlinker {
  std::vector<int32_t> calls;
  void SetTrayBlinking(int32_t count) override { calls.push_back(count); }
};

struct FakeCapture : FrameCapture {
  std::vector<CaptureSettings> inits;
  std::vector<std::vector<uint8_t>> frames;  // handed out in turn, then empty records
  std::size_t next = 0;
  // Holds the frame last handed out, so the returned span stays valid until the next capture.
  std::vector<uint8_t> current;
  bool Init(const CaptureSettings& s) override {
    inits.push_back(s);
    return true;
  }
  std::span<const uint8_t> CaptureFrame() override {
    // Once the list runs out every capture gives an empty record.
    current = next < frames.size() ? frames[next++] : std::vector<uint8_t>{};
    return current;
  }
  std::optional<std::string> problem;  // set: the screen cannot be recorded
  std::optional<std::string> lost;     // set: the screen went away
  std::optional<std::string> screenProblem() override { return problem; }
  std::optional<std::string> screenLost() override { return lost; }
};

struct FakeStream : StreamSink {
  std::vector<std::vector<uint8_t>> appends;
  std::optional<std::string> problem;  // set: the journal refuses what is appended
  // Each tick as the stream holds it: record, then separator.
  void appendTick(std::span<const uint8_t> record) override {
    // The record and the separator are stored as one entry, so one entry per tick shows they
    // arrived in a single append.
    auto& tick = appends.emplace_back(record.begin(), record.end());
    tick.insert(tick.end(), codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  }
  std::optional<std::string> writeProblem() const override { return problem; }
};

struct FakeSound : SoundControl {
  std::vector<std::string> calls;
  // The comma operator logs the call and then returns true.
  bool Start() override { return calls.push_back("start"), true; }
  bool Pause() override { return calls.push_back("pause"), true; }
  bool Resume() override { return calls.push_back("resume"), true; }
};

struct FakePackager : RecordingPackager {
  int runs = 0;
  // Lets a test call back into the controller while packaging runs.
  std::function<void()> whilePacking;  // runs as the final message box would let a hotkey run
  void PackageRecording() override {
    ++runs;
    if (whilePacking) whilePacking();
  }
};

struct FakeDiskSpace : DiskSpaceMonitor {
  std::optional<std::string> reason;  // set: the disk is short
  // Counts calls to shortage, so a test can see how often free space was checked.
  int asked = 0;
  std::optional<std::string> unusable;  // set: a folder cannot be made
  std::optional<std::string> shortage() override {
    ++asked;
    return reason;
  }
  std::optional<std::string> unusableFolder() override { return unusable; }
  std::optional<std::string> badName;  // set: the file name cannot take the recording
  std::optional<std::string> unusableFileName() override { return badName; }
};

struct Rig {
  FakeView view;
  FakeTimer timer;
  FakeBlinker blinker;
  FakeCapture capture;
  FakeStream stream;
  FakeSound sound;
  FakePackager packager;
  FakeDiskSpace disk;
  // The fakes are declared first, so they already exist when the controller is built with
  // references to them.
  RecordingController controller{{view, timer, blinker, capture, stream, sound, packager, disk}};
};

// One row of the state table: Start, Stop, Pause, Resume items, mode tabs, timer period.
struct Row {
  ItemState start, stop, pause, resume;
  bool tabs;
  int period;
};
// Idle: Start shown, Stop hidden, Pause shown but disabled, Resume hidden, tabs enabled, timer
// stopped.
const Row kIdle{{true, true}, {false, true}, {true, false}, {false, true}, true, 0};
// Recording at the default "8" frames a second, so a 125 ms period; Start is hidden and Stop and
// an enabled Pause are shown.
const Row kRecording{{false, true}, {true, true}, {true, true}, {false, true}, false, 125};
// Paused swaps Pause for Resume and stops the timer, keeping the tabs disabled.
const Row kPaused{{false, true}, {true, true}, {false, true}, {true, true}, false, 0};

// Reports which item differs and after which step.
void expectRow(const Rig& rig, const Row& row, const std::string& where) {
  EXPECT_EQ(rig.view.items.at(ControlItem::Start), row.start) << where << ": start item";
  EXPECT_EQ(rig.view.items.at(ControlItem::Stop), row.stop) << where << ": stop item";
  EXPECT_EQ(rig.view.items.at(ControlItem::Pause), row.pause) << where << ": pause item";
  EXPECT_EQ(rig.view.items.at(ControlItem::Resume), row.resume) << where << ": resume item";
  EXPECT_EQ(rig.view.tabsEnabled, row.tabs) << where << ": mode tabs";
  EXPECT_EQ(rig.timer.period, row.period) << where << ": timer period";
}

TEST(RecordingController, FollowsTheStateTable) {
  using RC = RecordingController;
  using Op = void (RC::*)();
  // One command and the row and package count expected after it.
  struct Step {
    const char* name;
    Op op;
    const Row* after;
    // The count runs across the whole case, so a step that should not package repeats the previous
    // count.
    int packagesSoFar;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"start, pause, resume, stop",
       {{"start", &RC::StartRecording, &kRecording, 0},
        {"pause", &RC::PauseRecording, &kPaused, 0},
        {"resume", &RC::ResumeRecording, &kRecording, 0},
        {"stop", &RC::StopRecording, &kIdle, 1}}},
      {"stop while paused returns to the idle row",
       {{"start", &RC::StartRecording, &kRecording, 0},
        {"pause", &RC::PauseRecording, &kPaused, 0},
        {"stop", &RC::StopRecording, &kIdle, 1}}},
      {"hotkeys: pause/resume ignored while idle, start/stop while paused packages",
       {{"toggle pause while idle", &RC::TogglePauseResume, &kIdle, 0},
        {"toggle start", &RC::ToggleStartStop, &kRecording, 0},
        {"toggle pause", &RC::TogglePauseResume, &kPaused, 0},
        {"toggle resume", &RC::TogglePauseResume, &kRecording, 0},
        {"toggle pause again", &RC::TogglePauseResume, &kPaused, 0},
        {"toggle stop while paused", &RC::ToggleStartStop, &kIdle, 1}}},
      {"commands outside their row change nothing",
       {{"stop while idle", &RC::StopRecording, &kIdle, 0},
        {"resume while idle", &RC::ResumeRecording, &kIdle, 0},
        {"start", &RC::StartRecording, &kRecording, 0},
        {"start again", &RC::StartRecording, &kRecording, 0},
        {"resume while recording", &RC::ResumeRecording, &kRecording, 0},
        {"pause", &RC::PauseRecording, &kPaused, 0},
        {"pause again", &RC::PauseRecording, &kPaused, 0}}},
  };
  for (const auto& c : cases) {
    // A new rig per case, so each case starts idle with no packages.
    Rig rig;
    expectRow(rig, kIdle, std::string(c.name) + " / at start");
    for (const auto& step : c.steps) {
      (rig.controller.*step.op)();
      const std::string where = std::string(c.name) + " / after " + step.name;
      expectRow(rig, *step.after, where);
      EXPECT_EQ(rig.packager.runs, step.packagesSoFar) << where;
    }
  }
}

TEST(RecordingController, StartHandsTheFormSettingsToTheGrabberAndBlinks) {
  Rig rig;
  rig.view.kind = 1;
  rig.view.layered = true;
  rig.controller.StartRecording();
  ASSERT_EQ(rig.capture.inits.size(), 1u);
  const CaptureSettings& s = rig.capture.inits[0];
  // Bits per pixel, line step and JPEG quality are fixed values; only the compression kind and the
  // layered box come from the form.
  EXPECT_EQ(s.bitsPerPixel, 32);
  EXPECT_EQ(s.lineStep, 15);
  EXPECT_TRUE(s.layeredCapture);
  EXPECT_EQ(s.jpegQuality, 90);
  EXPECT_EQ(s.compressionKind, 1);

  rig.controller.PauseRecording();
  rig.controller.ResumeRecording();
  rig.controller.StopRecording();
  // Start and resume blink with -1, pause and stop with 0.
  EXPECT_EQ(rig.blinker.calls, (std::vector<int32_t>{-1, 0, -1, 0}));
  EXPECT_TRUE(rig.sound.calls.empty()) << "sound box unchecked: the recorder is never touched";
}

TEST(RecordingController, SoundRecorderFollowsTheCheckBoxReadAtEachStep) {
  Rig rig;
  rig.view.sound = true;
  rig.controller.StartRecording();
  rig.controller.PauseRecording();
  // The box is read again at resume, so clearing it means the recorder's Resume is never called.
  rig.view.sound = false;
  rig.controller.ResumeRecording();
  EXPECT_EQ(rig.sound.calls, (std::vector<std::string>{"start", "pause"}));
}

TEST(RecordingController, PeriodIsReadAfreshAtStartAndResume) {
  // Same rule as the profile: 3 gives 1000 / 3 = 333, and an empty text gives 1000 like "0".
  const std::vector<std::pair<std::string, int>> cases = {{"8", 125},  {"3", 333}, {"1", 1000}, {"25", 40},
                                                          {"0", 1000}, {"", 1000}, {"99", 40}};
  for (const auto& [text, period] : cases) {
    Rig rig;
    rig.view.frameRate = text;
    rig.controller.StartRecording();
    EXPECT_EQ(rig.timer.period, period) << "start at \"" << text << "\"";
    rig.controller.PauseRecording();
    // Resume reads the rate again, so the period follows the new text whatever start used.
    rig.view.frameRate = "3";
    rig.controller.ResumeRecording();
    EXPECT_EQ(rig.timer.period, 333) << "resume after \"" << text << "\"";
  }
}

TEST(RecordingController, EveryTickAppendsItsRecordAndOneSeparatorInOnePiece) {
  Rig rig;
  // One frame with data, one empty, and then empty records once the list runs out.
  rig.capture.frames = {{1, 2, 3}, {}};
  rig.controller.StartRecording();
  for (int i = 0; i < 3; ++i) rig.controller.OnRecordTick();

  const std::vector<uint8_t> sep(codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  std::vector<uint8_t> first = {1, 2, 3};
  first.insert(first.end(), sep.begin(), sep.end());
  ASSERT_EQ(rig.stream.appends.size(), 3u);
  EXPECT_EQ(rig.stream.appends[0], first);
  // The separator is appended even when the record is empty, so the frame count is kept.
  EXPECT_EQ(rig.stream.appends[1], sep) << "an empty record still appends the separator";
  EXPECT_EQ(rig.stream.appends[2], sep);
}

TEST(RecordingController, StartOrStopArrivingWhilePackagingIsIgnored) {
  Rig rig;
  // Every command issued during packaging must be ignored.
  rig.packager.whilePacking = [&] {
    rig.controller.ToggleStartStop();
    rig.controller.StartRecording();
    rig.controller.StopRecording();
    rig.controller.TogglePauseResume();
  };
  rig.controller.StartRecording();
  rig.controller.StopRecording();
  EXPECT_EQ(rig.packager.runs, 1);
  // A second Init would mean the start during packaging was carried out.
  EXPECT_EQ(rig.capture.inits.size(), 1u) << "no nested recording was started";
  expectRow(rig, kIdle, "after packaging");
  // The packing flag must be cleared after packaging, or the next start would also be ignored.
  EXPECT_FALSE(rig.controller.isPacking());

  rig.packager.whilePacking = nullptr;
  rig.controller.ToggleStartStop();
  expectRow(rig, kRecording, "a start after packaging works again");
}

TEST(RecordingController, FinishBeforeExitPackagesARunningOrPausedRecordingOnly) {
  Rig idle;
  // Nothing is recording, so exit packages nothing.
  idle.controller.FinishBeforeExit();
  EXPECT_EQ(idle.packager.runs, 0);

  Rig paused;
  paused.controller.StartRecording();
  paused.controller.PauseRecording();
  // A paused recording is packaged on exit as well, returning to idle.
  paused.controller.FinishBeforeExit();
  EXPECT_EQ(paused.packager.runs, 1);
  expectRow(paused, kIdle, "after exit while paused");
}

using Problems = std::vector<std::pair<std::string, std::string>>;

TEST(RecordingController, AShortDiskRefusesTheStartBeforeAnythingIsSetUp) {
  Rig rig;
  rig.disk.reason = "保存文件夹“/v”只剩 12 MB 可用空间，至少需要 200 MB。";
  rig.controller.StartRecording();
  // The hotkey goes through the same check and reports again, giving two identical problems.
  rig.controller.ToggleStartStop();
  EXPECT_TRUE(rig.capture.inits.empty());
  EXPECT_TRUE(rig.blinker.calls.empty());
  EXPECT_EQ(rig.packager.runs, 0);
  expectRow(rig, kIdle, "after a refused start");
  // The caption names the kind of problem, and the text is the monitor's reason after a fixed
  // prefix.
  const std::pair<std::string, std::string> refused = {"磁盘空间不足", "无法开始录制：" + *rig.disk.reason};
  EXPECT_EQ(rig.view.problems, (Problems{refused, refused}));

  // A folder that cannot be made is said as such, not as a full disk.
  rig.disk.reason.reset();
  rig.view.problems.clear();
  rig.disk.unusable = "保存文件夹“/proc/nope”无法创建：该位置不能建立文件夹。";
  rig.controller.StartRecording();
  // The unusable-folder check is reached only after the shortage check finds nothing.
  expectRow(rig, kIdle, "a start without a save folder");
  EXPECT_EQ(rig.view.problems, (Problems{{"无法使用文件夹", "无法开始录制：" + *rig.disk.unusable}}));

  rig.disk.unusable.reset();
  rig.view.problems.clear();
  rig.disk.badName = "另一个正在进行的录制将保存为“/v/录像1.ORec”，请换一个文件名。";
  rig.controller.StartRecording();
  expectRow(rig, kIdle, "a start under a name another recording holds");
  EXPECT_EQ(rig.view.problems, (Problems{{"无法使用文件名", "无法开始录制：" + *rig.disk.badName}}));

  rig.disk.badName.reset();
  // With every check clear the same rig starts normally.
  rig.controller.StartRecording();
  expectRow(rig, kRecording, "a start with room");
}

TEST(RecordingController, AJournalThatRefusesBytesStopsTheRecordingAtOnce) {
  Rig rig;
  rig.capture.frames = {{1}, {2}, {3}, {4}, {5}};
  rig.controller.StartRecording();
  rig.controller.OnRecordTick();
  rig.stream.problem = "缓存文件夹写不进录制数据（No space left on device）。";
  // Ticks stop once the timer period drops to 0, which shows the recording has stopped.
  for (int i = 0; i < 4 && rig.timer.period != 0; ++i) rig.controller.OnRecordTick();
  // The tick whose append hit the error still counts, and the recording stops inside it.
  EXPECT_EQ(rig.stream.appends.size(), 2u) << "stopped with the tick that failed, not a second later";
  EXPECT_EQ(rig.packager.runs, 1);
  expectRow(rig, kIdle, "after the journal failed");
  EXPECT_EQ(rig.view.problems, (Problems{{"无法写入录制数据", "录制已自动停止：" + *rig.stream.problem}}));
}

// A screen that cannot be shared refuses the start; one that goes away
// mid-recording stops it, and what was recorded is packed.
TEST(RecordingController, AScreenThatCannotBeReadRefusesTheStartOrStopsTheRecording) {
  Rig rig;
  rig.capture.problem = "屏幕共享已被取消。";
  // A screen problem is checked before Init, so nothing is set up.
  rig.controller.StartRecording();
  EXPECT_TRUE(rig.capture.inits.empty());
  expectRow(rig, kIdle, "after a refused share");
  EXPECT_EQ(rig.view.problems, (Problems{{"无法读取屏幕", "无法开始录制：屏幕共享已被取消。"}}));

  rig.capture.problem.reset();
  rig.view.problems.clear();
  rig.capture.frames = {{1}, {2}};
  rig.controller.StartRecording();
  rig.capture.lost = "桌面结束了屏幕共享。";
  rig.controller.OnRecordTick();  // a frame with pixels still counts
  rig.controller.OnRecordTick();
  // An empty frame with the screen gone is not appended and stops the recording; earlier frames
  // with data were kept.
  rig.controller.OnRecordTick();  // empty, and the screen is gone
  EXPECT_EQ(rig.stream.appends.size(), 2u);
  EXPECT_EQ(rig.packager.runs, 1);
  expectRow(rig, kIdle, "after the screen went away");
  EXPECT_EQ(rig.view.problems, (Problems{{"无法读取屏幕", "录制已自动停止：桌面结束了屏幕共享。"}}));
}

TEST(RecordingController, FreeSpaceIsAskedAboutOnceASecondOfRecording) {
  // Frame rate, and the ticks in one check interval (1000 ms gathered from the period).
  const std::vector<std::pair<std::string, int>> cases = {{"8", 8}, {"25", 25}, {"3", 4}, {"1", 1}, {"7", 8}};
  for (const auto& [rate, ticksPerCheck] : cases) {
    Rig rig;
    rig.view.frameRate = rate;
    rig.controller.StartRecording();
    EXPECT_EQ(rig.disk.asked, 1) << rate << ": once at the start";
    // One tick short of three intervals: the start check plus two interval checks.
    for (int i = 0; i < 3 * ticksPerCheck - 1; ++i) rig.controller.OnRecordTick();
    EXPECT_EQ(rig.disk.asked, 3) << rate;
    rig.controller.OnRecordTick();
    // The last tick of the third interval makes the fourth check.
    EXPECT_EQ(rig.disk.asked, 4) << rate;
  }
}

TEST(RecordingController, ARecordingWhoseDiskRunsShortStopsPackagesAndThenSaysWhy) {
  Rig rig;
  rig.capture.frames = {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}, {12}};
  std::size_t appendsWhenPackaged = 0;
  // Runs during packaging: records the append count and checks that no problem has been reported
  // yet.
  rig.packager.whilePacking = [&] {
    appendsWhenPackaged = rig.stream.appends.size();
    EXPECT_TRUE(rig.view.problems.empty()) << "the recording is saved before any message waits for the user";
  };
  rig.controller.StartRecording();
  for (int i = 0; i < 5; ++i) rig.controller.OnRecordTick();
  rig.disk.reason = "缓存文件夹“/c”只剩 150 MB 可用空间，至少需要 200 MB。";
  // Ticks go on only while the timer runs.
  for (int i = 0; i < 11 && rig.timer.period != 0; ++i) rig.controller.OnRecordTick();

  EXPECT_EQ(rig.packager.runs, 1);
  // At 8 frames a second the first interval check falls on tick 8. Frames 6 and 7 go on while the
  // check has not yet come, and tick 8 appends its frame before it stops.
  EXPECT_EQ(appendsWhenPackaged, 8u) << "stopped at the check one second in, with that tick's frame";
  EXPECT_EQ(rig.stream.appends[7][0], 8);
  expectRow(rig, kIdle, "after the disk ran short");
  // Stopping ends the blink as a manual stop would.
  EXPECT_EQ(rig.blinker.calls.back(), 0);
  EXPECT_EQ(rig.view.problems, (Problems{{"磁盘空间不足", "录制已自动停止：" + *rig.disk.reason}}));

  // A paused recording that finds the disk short on resuming is packaged the same way.
  Rig paused;
  paused.controller.StartRecording();
  paused.controller.PauseRecording();
  paused.disk.reason = "short";
  // Resume checks the disk before restarting, so a short disk packages the paused recording at
  // once.
  paused.controller.ResumeRecording();
  EXPECT_EQ(paused.packager.runs, 1);
  expectRow(paused, kIdle, "after resuming onto a short disk");
  EXPECT_EQ(paused.view.problems, (Problems{{"磁盘空间不足", "录制已自动停止：short"}}));
}

}  // namespace
}  // namespace ostrel::recording
