// What a new user types first: the version, the usage of each command, and
// a recording with no options at all.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "support/CommandOutput.h"
#include "support/OstrelProcess.h"
#include "support/ScratchFolder.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// exitStatus stays -1 when the program did not exit normally, for example when a signal killed it.
struct CommandRun {
  int exitStatus = -1;
  std::string output;
};

CommandRun ostrel(const std::string& arguments) {
  int status = 0;
  CommandRun run;
  // The program path is single-quoted for the shell, while `arguments` is passed to the shell as
  // written.
  run.output = testing::commandOutput("'" + testing::ostrelProgram() + "' " + arguments, &status);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(CommandLine, VersionAndTheUsageOfEachCommandAnswerWithoutDoingAnything) {
  const CommandRun version = ostrel("--version");
  EXPECT_EQ(version.exitStatus, 0);
  // rfind with position 0 only matches at the start, so this checks that the output begins with
  // "ostrel ".
  EXPECT_EQ(version.output.rfind("ostrel ", 0), 0u) << version.output;

  for (const std::string asked : {"--help", "-h", "help"}) {
    const CommandRun help = ostrel(asked);
    EXPECT_EQ(help.exitStatus, 0) << asked;
    EXPECT_EQ(help.output.rfind("usage: ostrel ", 0), 0u) << asked << ": " << help.output;
    EXPECT_NE(help.output.find("ostrel --version"), std::string::npos) << help.output;
  }
  // The usage only: no recording is made, no player window opens, no file is asked for.
  for (const std::string command : {"record", "recover", "info", "export", "play"}) {
    for (const std::string asked : {"--help", "-h"}) {
      // "--seconds 1" comes before the help flag, to show that the help flag wins over the other
      // options and no command runs.
      const CommandRun help = ostrel(command + " --seconds 1 " + asked);
      EXPECT_EQ(help.exitStatus, 0) << command << " " << asked;
      EXPECT_EQ(help.output.rfind("usage: ostrel " + command, 0), 0u) << help.output;
    }
  }
  const CommandRun unknown = ostrel("rekord");
  // An unknown command exits with 2, the status for misuse, not 1.
  EXPECT_EQ(unknown.exitStatus, 2);
  EXPECT_NE(unknown.output.find("unknown command 'rekord'"), std::string::npos) << unknown.output;
}

TEST(CommandLine, RecordWithoutOptionsRecordsUntilInterruptedIntoTheNextFreeName) {
  testing::ScratchFolder folder;
  testing::writeFileBytes(folder / "录像1.ORec", "someone's older recording");
  // Ctrl+C once the recorder says it records (its handlers are in place by then).
  const std::string script = "cd '" + folder.path().string() + "' || exit 9; OSTREL_SCREEN=fake:320x240 " +
                             "XDG_CACHE_HOME='" + (folder / "cache").string() + "' XDG_STATE_HOME='" +
                             (folder / "state").string() + "' '" + testing::ostrelProgram() +
                             "' record 2>log & pid=$!; "
                             "for i in $(seq 600); do grep -q 'until Ctrl+C' log && break; sleep 0.1; done; "
                             "sleep 0.5; kill -INT $pid; wait $pid; echo \"exit $?\"; cat log";
  const std::string output = testing::commandOutput(script);
  // 录像1.ORec already exists, so the next free name is 录像2.ORec.
  const fs::path made = folder / "录像2.ORec";
  EXPECT_NE(output.find("exit 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("recording a fake 320x240 screen to " + made.string() + " until Ctrl+C"), std::string::npos) << output;
  EXPECT_EQ(output.find("stopped early"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(made)) << output;
  // The earlier file must be left byte for byte as it was.
  EXPECT_EQ(testing::readFileBytes(folder / "录像1.ORec"), "someone's older recording");
}

}  // namespace
}  // namespace ostrel
