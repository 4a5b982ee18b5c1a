// `ostrel record` in a Wayland session: through the real desktop portal
// frontend (with a fake backend), a private PipeWire and a producer of our
// own, without any X display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pipewire/PipeWireStack.h"
#include "support/CommandOutput.h"
#include "support/ExportedFrame.h"
#include "support/OstrelProcess.h"
#include "support/PortalStack.h"
#include "support/ScratchFolder.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWidth = 160, kHeight = 120;

// `ostrel record` as a Wayland session's terminal starts it: the portal's
// bus and PipeWire folder, no X display; its standard error goes to a pipe.
class PortalRecorder {
 public:
  PortalRecorder(const test::PortalStack& stack, const fs::path& home, std::vector<std::string> args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    args.insert(args.begin(), {"record", "--screen", "portal"});
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDERR_FILENO);
      for (const std::string& entry : stack.pipeWire().environment()) putenv(strdup(entry.c_str()));
      unsetenv("DISPLAY");
      unsetenv("OSTREL_SCREEN");
      setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
      setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
      testing::execOstrel(std::move(args));
    }
    ::close(fds[1]);
    log_ = fdopen(fds[0], "r");
  }
  ~PortalRecorder() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (log_) std::fclose(log_);
  }

  // Reads standard error up to the line that says the recording runs; false when it ends first.
  bool waitUntilRecording() {
    char line[1024];
    while (log_ && std::fgets(line, sizeof line, log_)) {
      said_ += line;
      if (std::strstr(line, "ostrel record: recording ")) return true;
    }
    return false;
  }
  // The exit status once it ends (bounded), reading the rest of what it says.
  int finish(std::chrono::seconds bound = 30s) {
    std::thread reader([this] {
      char line[1024];
      while (log_ && std::fgets(line, sizeof line, log_)) said_ += line;
    });
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) kill(pid_, SIGKILL);
      std::this_thread::sleep_for(20ms);
    }
    exited_ = true;
    reader.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& said() const { return said_; }
  void interrupt() { kill(pid_, SIGINT); }

 private:
  pid_t pid_ = -1;
  FILE* log_ = nullptr;
  bool exited_ = false;
  std::string said_;
};

struct Scene {
  test::PortalStack stack;
  std::unique_ptr<test::TestVideoProducer> producer;
  testing::ScratchFolder home;

  explicit Scene(test::PortalStackOptions options = {}) : stack(options) {
    if (!stack.running()) return;
    producer = test::startProducer(stack.pipeWire(), {.width = kWidth, .height = kHeight, .frameRate = 25});
    producer->hideCursor();
    producer->show(test::pattern(kWidth, kHeight, 0));
    stack.setStreams({{producer->nodeId(), std::array{0, 0}, std::array{kWidth, kHeight}}});
  }
};

::testing::AssertionResult frameShows(const fs::path& recording, int frame,
                                      const std::vector<uint32_t>& want) {
  return testing::exportedFrameIs(recording, frame, kWidth, kHeight, want);
}

// Exactly the producer's pictures, every tick in the file, and a change after
// a still stretch (when the producer sends nothing) lands when it happened.
TEST(PortalRecording, RecordsWhatTheDesktopShowsAndAChangeAfterStillness) {
  Scene scene;
  ASSERT_TRUE(scene.stack.running()) << scene.stack.error();
  const fs::path recording = scene.home / "clip.ORec";
  PortalRecorder recorder(scene.stack, scene.home.path(),
                          {"--out", recording.string(), "--seconds", "3", "--fps", "10", "--kind", "png"});
  ASSERT_TRUE(recorder.waitUntilRecording()) << recorder.said();
  EXPECT_NE(recorder.said().find("desktop portal"), std::string::npos) << recorder.said();
  std::this_thread::sleep_for(1200ms);
  const std::vector<uint32_t> after = test::pattern(kWidth, kHeight, 77);
  scene.producer->show(after);
  ASSERT_EQ(recorder.finish(), 0) << recorder.said();

  const std::string info =
      testing::commandOutput(testing::ostrelProgram() + " info '" + recording.string() + "'");
  EXPECT_NE(info.find("frames:    30 "), std::string::npos) << info;
  EXPECT_TRUE(frameShows(recording, 5, test::pattern(kWidth, kHeight, 0)));
  EXPECT_TRUE(frameShows(recording, 30, after));
}

// The desktop ends the screen cast mid-recording: the recorder says so, stops
// and saves what it recorded.
TEST(PortalRecording, AScreenCastThatEndsStopsTheRecordingAndKeepsIt) {
  Scene scene;
  ASSERT_TRUE(scene.stack.running()) << scene.stack.error();
  const fs::path recording = scene.home / "clip.ORec";
  PortalRecorder recorder(scene.stack, scene.home.path(), {"--out", recording.string(), "--kind", "png"});
  ASSERT_TRUE(recorder.waitUntilRecording()) << recorder.said();
  std::this_thread::sleep_for(800ms);
  scene.producer->vanish();
  EXPECT_EQ(recorder.finish(15s), 4) << recorder.said();
  EXPECT_NE(recorder.said().find("the screen can no longer be read"), std::string::npos) << recorder.said();
  EXPECT_TRUE(frameShows(recording, 1, test::pattern(kWidth, kHeight, 0)));
}

// No for an answer, or no portal at all: a reason and nothing left behind.
TEST(PortalRecording, ARefusedShareRecordsNothing) {
  struct Case {
    test::PortalStackOptions options;
    const char* says;
  };
  const Case cases[] = {
      {{.answer = test::PortalStackOptions::Answer::Cancel}, "cancelled"},
      {{.frontend = false}, "portal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Scene scene(c.options);
    ASSERT_TRUE(scene.stack.running()) << scene.stack.error();
    PortalRecorder recorder(scene.stack, scene.home.path(), {"--out", (scene.home / "clip.ORec").string()});
    EXPECT_EQ(recorder.finish(), 1) << recorder.said();
    EXPECT_NE(recorder.said().find(c.says), std::string::npos) << recorder.said();
    EXPECT_FALSE(fs::exists(scene.home / "clip.ORec"));
    EXPECT_TRUE(!fs::exists(scene.home / "cache") || fs::is_empty(scene.home / "cache"));
  }
}

// Ctrl+C while the share dialog waits for an answer ends the command at
// once, with no file and no journal left behind.
TEST(PortalRecording, CtrlCWhileTheShareDialogIsOpenEndsCleanly) {
  Scene scene({.answer = test::PortalStackOptions::Answer::Never});
  ASSERT_TRUE(scene.stack.running()) << scene.stack.error();
  PortalRecorder recorder(scene.stack, scene.home.path(), {"--out", (scene.home / "clip.ORec").string()});
  const auto bound = std::chrono::steady_clock::now() + 20s;
  while (scene.stack.backendCalls("Start").empty() && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(20ms);
  ASSERT_FALSE(scene.stack.backendCalls("Start").empty()) << "the share dialog never opened";
  recorder.interrupt();
  EXPECT_EQ(recorder.finish(10s), 130) << recorder.said();
  EXPECT_NE(recorder.said().find("before the screen was shared"), std::string::npos) << recorder.said();
  EXPECT_FALSE(fs::exists(scene.home / "clip.ORec"));
  EXPECT_TRUE(!fs::exists(scene.home / "cache") || fs::is_empty(scene.home / "cache"));
}

}  // namespace
}  // namespace ostrel
