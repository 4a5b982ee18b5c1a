// Ostrel in a Wayland session: through the real desktop portal frontend
// (with a fake backend), a private PipeWire and a producer of our own,
// without any X display; the desktop program on a headless compositor.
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
#include "support/WestonServer.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWidth = 160, kHeight = 120;

// `ostrel ARGS` as a Wayland session starts it: the portal's bus and
// PipeWire folder, no X display; what it says goes to a pipe.
class SessionProgram {
 public:
  struct Run {
    std::vector<std::string> args;
    std::vector<std::string> environment = {};  // "NAME=value" on top of the session's
    std::string program = testing::ostrelProgram();
  };

  SessionProgram(const test::PortalStack& stack, const fs::path& home, Run run) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      dup2(fds[1], STDERR_FILENO);
      for (const std::string& entry : stack.pipeWire().environment()) putenv(strdup(entry.c_str()));
      unsetenv("DISPLAY");
      unsetenv("OSTREL_SCREEN");
      setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
      setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
      for (const std::string& entry : run.environment) putenv(strdup(entry.c_str()));
      testing::execOstrel(std::move(run.args), run.program);
    }
    ::close(fds[1]);
    log_ = fdopen(fds[0], "r");
  }
  ~SessionProgram() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (log_) std::fclose(log_);
  }

  // Reads what it says up to the line that says the recording runs; false when it ends first.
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
    if (pid_ <= 0) return -1;  // never started: nothing of anybody else's is waited for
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
  void interrupt() {
    if (pid_ > 0) kill(pid_, SIGINT);
  }

 private:
  pid_t pid_ = -1;
  FILE* log_ = nullptr;
  bool exited_ = false;
  std::string said_;
};

// `ostrel record --screen portal ARGS`.
SessionProgram portalRecorder(const test::PortalStack& stack, const fs::path& home,
                              std::vector<std::string> args) {
  args.insert(args.begin(), {"record", "--screen", "portal"});
  return SessionProgram(stack, home, {.args = std::move(args)});
}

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
  SessionProgram recorder =
      portalRecorder(scene.stack, scene.home.path(),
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
  SessionProgram recorder =
      portalRecorder(scene.stack, scene.home.path(), {"--out", recording.string(), "--kind", "png"});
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
    SessionProgram recorder =
        portalRecorder(scene.stack, scene.home.path(), {"--out", (scene.home / "clip.ORec").string()});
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
  SessionProgram recorder =
      portalRecorder(scene.stack, scene.home.path(), {"--out", (scene.home / "clip.ORec").string()});
  const auto bound = std::chrono::steady_clock::now() + 20s;
  while (scene.stack.backendCalls("Start").empty() && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(20ms);
  ASSERT_FALSE(scene.stack.backendCalls("Start").empty()) << "the share dialog never opened";
  recorder.interrupt();
  EXPECT_EQ(recorder.finish(10s), 130) << recorder.said();
  EXPECT_NE(recorder.said().find("before the recording began"), std::string::npos) << recorder.said();
  EXPECT_FALSE(fs::exists(scene.home / "clip.ORec"));
  EXPECT_TRUE(!fs::exists(scene.home / "cache") || fs::is_empty(scene.home / "cache"));
}

// The desktop program as a Wayland session runs it: a native client of the
// compositor with no X server anywhere, the screen from the
// portal. `ostrel demo` records a moment through its menu and packs it.
TEST(WaylandDesktop, RecordsAsANativeWaylandClient) {
  Scene scene;
  ASSERT_TRUE(scene.stack.running()) << scene.stack.error();
  test::WestonServer compositor(scene.stack.pipeWire().runtimeDir());
  ASSERT_TRUE(compositor.running()) << compositor.error();
  // A copy of its own, so that the program's default folders lie beside it in the scratch folder.
  const fs::path program = scene.home / "ostrel";
  std::error_code error;
  fs::create_hard_link(testing::ostrelProgram(), program, error);
  if (error) fs::copy_file(testing::ostrelProgram(), program, error);
  ASSERT_FALSE(error) << error.message();

  // The program draws with the processor alone: the GL buffer plugin stays
  // out, since its library leaks a little when it is unloaded at exit.
  SessionProgram demo(
      scene.stack, scene.home.path(),
      {.args = {"demo", "2"},
       .environment = {"WAYLAND_DISPLAY=" + compositor.socketName(), "QT_QPA_PLATFORM=wayland",
                       "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none", "HOME=" + scene.home.path().string()},
       .program = program.string()});
  ASSERT_EQ(demo.finish(90s), 0) << demo.said();
  EXPECT_NE(demo.said().find("recording 2 seconds of the desktop portal"), std::string::npos) << demo.said();
  const std::string written = "recording written to ";
  const std::size_t at = demo.said().find(written);
  ASSERT_NE(at, std::string::npos) << demo.said();
  const std::size_t end = demo.said().find('\n', at);
  const fs::path recording = demo.said().substr(at + written.size(), end - at - written.size());
  EXPECT_TRUE(frameShows(recording, 1, test::pattern(kWidth, kHeight, 0))) << recording;
  EXPECT_EQ(scene.stack.backendCalls("Start").size(), 1u);
}

}  // namespace
}  // namespace ostrel
