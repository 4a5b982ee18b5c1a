// Ctrl+C or SIGTERM while `ostrel info` or `ostrel export` reads a long
// recording: there is nothing to clean up, because nothing is written while
// the data member is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/GbkText.h"
#include "support/HandMadeZip.h"
#include "support/OstrelProcess.h"
#include "support/ScratchFolder.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Starts `ostrel args...` with its temporary and cache folders in `home`.
pid_t start(const fs::path& home, std::vector<std::string> args) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    setenv("TMPDIR", (home / "tmp").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    testing::execOstrel(std::move(args));
  }
  return pid;
}

// Bytes the process has read so far, by its own count.
uint64_t bytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

bool emptyFolder(const fs::path& folder) { return !fs::exists(folder) || fs::is_empty(folder); }

TEST(InterruptedRead, NothingIsLeftBehindBecauseNothingIsWritten) {
  testing::ScratchFolder home;
  fs::create_directories(home / "tmp");
  fs::create_directories(home / "cache");
  // Two GiB of data member in two megabytes: seconds of reading.
  testing::HandMadeZip zip;
  zip.add(testing::zeroMember(platform::utf8ToGbk("录制文件Temp"), 2048));
  const std::string archive = (home / "long.ORec").string();
  testing::writeFileBytes(archive, zip.finish());

  const std::vector<std::string> commands[] = {{"info", archive},
                                               {"export", archive, "--out", (home / "x.png").string()}};
  for (const auto& command : commands) {
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(command[0] + " stopped by signal " + std::to_string(signal));
      const pid_t pid = start(home.path(), command);
      ASSERT_GT(pid, 0);
      // Wait until it has read more than it takes to start (some 60 KB) and
      // the first block of the data member: it is inflating.
      int status = 0;
      bool ended = false;
      while (bytesRead(pid) < (std::size_t{300} << 10)) {
        if ((ended = waitpid(pid, &status, WNOHANG) == pid)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_FALSE(ended) << "it ended before it read much: the archive is too small to catch it reading";
      EXPECT_TRUE(emptyFolder(home / "tmp")) << "nothing is written while it reads";
      EXPECT_TRUE(emptyFolder(home / "cache"));
      kill(pid, signal);
      EXPECT_EQ(testing::waitForExit(pid), 128 + signal) << "the signal came while it was reading";
      EXPECT_TRUE(emptyFolder(home / "tmp"));
      EXPECT_TRUE(emptyFolder(home / "cache"));
      EXPECT_FALSE(fs::exists(home / "x.png"));
    }
  }
}

}  // namespace
}  // namespace ostrel
