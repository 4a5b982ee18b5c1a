/*
 * Runs `ostrel export` to a GIF in a child process, waits until its temporary file appears, sends
 * SIGINT, and checks the exit code and that the output folder is left empty.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "export/ExportFixtures.h"
#include "support/OstrelProcess.h"

namespace ostrel::video {
namespace {

using namespace testing;

// True while any `.clip.gif.part-` temporary file is in the folder.
bool holdsTemporary(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".clip.gif.part-")) return true;
  return false;
}

// Ctrl+C while `ostrel export` writes: it stops, says so, exits 1 and leaves
// neither the file nor its temporary.
TEST(InterruptedExport, CtrlCLeavesNothing) {
  const ostrel::testing::ScratchFolder folder;
  DesktopScene scene;
  // 3000 ticks keep the export busy long enough for the signal to land mid-write.
  scene.frames = 3000;
  const fs::path recording = writeScene(folder.path(), scene);
  fs::create_directories(folder / "out");
  const pid_t pid = ostrel::testing::startOstrel(
      "", folder.path(), {"export", recording.string(), "--out", (folder / "out" / "clip.gif").string()});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every 5 ms, giving up after 30 s.
  while (!holdsTemporary(folder / "out") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(holdsTemporary(folder / "out")) << "the export never started writing";
  kill(pid, SIGINT);
  EXPECT_EQ(ostrel::testing::waitForExit(pid), 1);
  // An empty folder shows that neither the GIF nor its temporary file is left behind.
  EXPECT_TRUE(fs::is_empty(folder / "out"));
}

}  // namespace
}  // namespace ostrel::video
