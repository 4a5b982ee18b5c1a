// Ctrl+C or SIGTERM while `ostrel play` unpacks a long recording into its
// cache: the data member goes into a file without a name, whose folder is gone
// before the first byte is written, so nothing is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/text/GbkText.h"
#include "support/CommandOutput.h"
#include "support/HandMadeZip.h"
#include "support/OstrelProcess.h"
#include "support/ScratchFolder.h"
#include "support/XvfbServer.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Whether the program is writing unpacked data under `play`: it has a file
// there open that is no longer empty.
bool unpackingInto(pid_t pid, const fs::path& play) {
  std::error_code error;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
       it.increment(error)) {
    std::error_code linkError, sizeError;
    const std::string target = fs::read_symlink(it->path(), linkError).string();
    if (!linkError && target.rfind(play.string(), 0) == 0 && fs::file_size(it->path(), sizeError) > 0 &&
        !sizeError)
      return true;
  }
  return false;
}

std::string entriesUnder(const fs::path& folder) {
  std::string names;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names += it->path().lexically_relative(folder).string() + " ";
  return names;
}

TEST(PlayInterrupted, LeavesNothingInTheCache) {
  // The player's cache is TempFiles beside the program when that folder is
  // writable: a copy of the program in a folder of our own keeps it private.
  testing::ScratchFolder folder;
  fs::create_directories(folder / "bin");
  fs::copy_file(testing::ostrelProgram(), folder / "bin" / "ostrel");
  const std::string program = (folder / "bin" / "ostrel").string();
  if (testing::commandOutput("'" + program + "' play").find("unknown command") != std::string::npos)
    GTEST_SKIP() << "built without the desktop player";

  test::XvfbServer server({320, 240});
  ASSERT_TRUE(server.running()) << server.error();
  // Two GiB of data member in two megabytes: seconds of unpacking.
  testing::HandMadeZip zip;
  zip.add(testing::zeroMember(platform::utf8ToGbk("录制文件Temp"), 2048));
  testing::writeFileBytes(folder / "long.ORec", zip.finish());
  const fs::path play = folder / "bin" / "TempFiles" / "Play";

  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("DISPLAY", server.display().c_str(), 1);
      setenv("XDG_CACHE_HOME", (folder / "xdg-cache").c_str(), 1);
      // A sanitized player reads keyboard strings that the strict string
      // checks misjudge; the test programs' suppressions cover it, so the
      // program gets them as well.
      const char* asan = std::getenv("ASAN_OPTIONS");
      const std::string options = std::string(asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                                  "suppressions=" OSTREL_TEST_DATA_DIR "/asan.supp";
      setenv("ASAN_OPTIONS", options.c_str(), 1);
      execl(program.c_str(), program.c_str(), "play", (folder / "long.ORec").c_str(), nullptr);
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    while (!unpackingInto(pid, play)) {
      if ((ended = waitpid(pid, &status, WNOHANG) == pid)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(ended) << "the player ended before it unpacked";
    EXPECT_EQ(entriesUnder(play), "") << "the unpacked data has no name in the cache";
    kill(pid, signal);
    EXPECT_EQ(testing::waitForExit(pid), 128 + signal) << "the signal came while it unpacked";
    EXPECT_EQ(entriesUnder(folder / "bin" / "TempFiles"), "Play ");
    EXPECT_FALSE(fs::exists(folder / "xdg-cache" / "ostrel"));
  }
}

}  // namespace
}  // namespace ostrel
