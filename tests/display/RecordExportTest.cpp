// What `ostrel record` records on a real X server, `ostrel export` gives back:
// exactly for PNG and BMP, within JPEG's loss.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/RecordedScene.h"
#include "support/CommandOutput.h"
#include "support/OstrelProcess.h"
#include "support/ScratchFolder.h"
#include "support/XvfbServer.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

using testing::runOstrel;

// Each kind is recorded for 2 s at 10 fps and exported at 320x240 to a PNG. PNG and BMP must match
// the painted scene exactly (largest and mean difference 0). JPEG may differ by up to 160 at worst
// and 3 on average.
TEST(RecordExport, ExportOfARecordingEqualsTheRecordedScreen) {
  struct Case {
    const char* kind;
    int maximum;
    double mean;
  };
  for (const Case& test : {Case{"png", 0, 0.0}, Case{"bmp", 0, 0.0}, Case{"jpeg", 160, 3.0}}) {
    SCOPED_TRACE(test.kind);
    // A new X server for each kind, sized to the scene, so no earlier case's picture is on the
    // screen.
    test::XvfbServer server({test::RecordedScene::kWidth, test::RecordedScene::kHeight});
    ASSERT_TRUE(server.running()) << server.error();
    test::RootPainter painter(server.display());
    ASSERT_TRUE(painter.connected());
    const std::vector<uint32_t> painted = test::RecordedScene::paint(painter, 128);

    testing::ScratchFolder folder;
    const fs::path recording = folder / "clip.ORec";
    // A cache folder inside the scratch folder keeps the runs apart from any other cache.
    ASSERT_EQ(runOstrel(server.display(), folder / "cache",
                        {"record", "--out", recording.string(), "--seconds", "2", "--fps", "10", "--kind",
                         test.kind}),
              0);
    const fs::path picture = folder / "last.png";
    ASSERT_EQ(runOstrel(server.display(), folder / "cache",
                        {"export", recording.string(), "--size", "320x240", "--out", picture.string()}),
              0);

    const test::PictureDifference difference = test::compareWithScene(picture, painted);
    ASSERT_EQ(difference.error, "");
    EXPECT_LE(difference.maximum, test.maximum);
    EXPECT_LE(difference.mean, test.mean) << "largest error " << difference.maximum;
  }
}

// The recorder sleeps through a still screen and writes the ticks that passed
// when it wakes: every tick is still in the file, and a change after the
// stillness lands, not before it.
TEST(RecordExport, AChangeAfterStillnessLandsAndNoTickIsLost) {
  test::XvfbServer server({test::RecordedScene::kWidth, test::RecordedScene::kHeight});
  ASSERT_TRUE(server.running()) << server.error();
  test::RootPainter painter(server.display());
  ASSERT_TRUE(painter.connected());
  const std::vector<uint32_t> before = test::RecordedScene::paint(painter, 128);

  testing::ScratchFolder folder;
  const fs::path recording = folder / "clip.ORec";
  int pipeFds[2];
  // The recorder's log comes through this pipe. O_CLOEXEC keeps these ends out of the child, and
  // the write end is closed here, so the read end reaches end of file only when the recorder is
  // done with it.
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  const pid_t recorder = testing::startOstrel(
      server.display(), folder / "cache",
      {"record", "--out", recording.string(), "--seconds", "3", "--fps", "10", "--kind", "bmp"}, pipeFds[1]);
  ::close(pipeFds[1]);
  FILE* log = fdopen(pipeFds[0], "r");
  ASSERT_NE(log, nullptr);
  char line[512];
  // Waits for the line that says recording began, so the stillness below is timed from the
  // recorder's start.
  while (std::fgets(line, sizeof line, log) && std::strstr(line, "ostrel record: recording ") == nullptr) {
  }
  // 1.2 s of still screen at 10 fps spans 12 ticks the recorder may sleep through; frame 5 falls
  // in them and must show the first scene.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  // The change comes after the stillness; frame 30, the last of 3 s at 10 fps, must show it.
  const std::vector<uint32_t> after = test::RecordedScene::paint(painter, 32);
  while (std::fgets(line, sizeof line, log)) {  // read to the end: the recorder never writes into a closed pipe
  }
  std::fclose(log);
  ASSERT_EQ(testing::waitForExit(recorder), 0);

  const std::string info = testing::commandOutput(testing::ostrelProgram() + " info '" + recording.string() + "'");
  // 3 s at 10 fps is 30 frames; a slept-through tick that was never written would leave fewer.
  EXPECT_NE(info.find("frames:    30 "), std::string::npos) << info;
  struct Expected {
    const char* frame;
    const std::vector<uint32_t>& picture;
  };
  for (const Expected& expected : {Expected{"5", before}, Expected{"30", after}}) {
    SCOPED_TRACE(expected.frame);
    const fs::path picture = folder / (std::string("frame") + expected.frame + ".png");
    ASSERT_EQ(runOstrel(server.display(), folder / "cache",
                        {"export", recording.string(), "--frame", expected.frame, "--out", picture.string()}),
              0);
    const test::PictureDifference difference = test::compareWithScene(picture, expected.picture);
    ASSERT_EQ(difference.error, "");
    // BMP frames are lossless, so both checked frames must match the painted pictures exactly.
    EXPECT_EQ(difference.maximum, 0);
  }
}

}  // namespace
}  // namespace ostrel
