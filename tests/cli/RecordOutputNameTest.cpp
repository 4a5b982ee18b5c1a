// `ostrel record` and the name it saves under: a name that cannot be saved is
// refused before the recording, a long one that can is saved whole, and no
// recording ever ends up packed over another one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/CommandOutput.h"
#include "support/OstrelProcess.h"
#include "support/ScratchFolder.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// The shell words that run `ostrel` in `folder` on a small fake screen, with
// cache, state and runtime folders of the test's own.
std::string ostrelIn(const testing::ScratchFolder& folder) {
  return "cd '" + folder.path().string() + "' || exit 9; export OSTREL_SCREEN=fake:64x48 XDG_CACHE_HOME='" +
         (folder / "cache").string() + "' XDG_STATE_HOME='" + (folder / "state").string() +
         "' XDG_RUNTIME_DIR='" + (folder / "run").string() + "'; o='" + testing::ostrelProgram() + "'; ";
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(RecordOutputName, ALongNameIsSavedWholeAndOneTooLongIsRefusedBeforeRecording) {
  testing::ScratchFolder folder;
  const std::string longest = repeated("字", 83);  // 249 bytes + ".ORec" = 254
  const std::string script = ostrelIn(folder) + "$o record --out " + longest +
                             ".ORec --seconds 1 --fps 5 2>/dev/null; echo \"fits $?\"; "
                             "$o record --out " +
                             longest + "字.ORec --seconds 1 2>&1; echo \"too long $?\"";
  const std::string output = testing::commandOutput(script);
  EXPECT_NE(output.find("fits 0\n"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(folder / (longest + ".ORec"))) << output;
  EXPECT_NE(output.find("the file name is 252 bytes long"), std::string::npos) << output;
  EXPECT_NE(output.find("too long 2\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("ostrel record: recording "), std::string::npos) << "refused before recording: " << output;
  EXPECT_TRUE(fs::is_empty(folder / "cache" / "ostrel" / "TempFiles")) << "no journal is left";
}

TEST(RecordOutputName, ARecordingIsNeverPackedOverAnother) {
  testing::ScratchFolder folder;
  // A first recorder takes 录像1 and runs until Ctrl+C; meanwhile a second one
  // without a name takes 录像2, one naming 录像1 is refused, and an existing
  // file is recorded over only with --replace.
  const std::string script =
      ostrelIn(folder) +
      "$o record 2>first & pid=$!; "
      "for i in $(seq 600); do grep -q 'until Ctrl+C' first && break; sleep 0.1; done; "
      "$o record --seconds 1 --fps 5 2>/dev/null; echo \"unnamed $?\"; "
      "$o record --out 录像1.ORec --seconds 1 2>&1; echo \"same name $?\"; "
      "kill -INT $pid; wait $pid; echo \"first $?\"; "
      "$o record --out 录像2.ORec --seconds 1 2>&1; echo \"existing $?\"; "
      "$o record --out 录像2.ORec --replace --seconds 1 --fps 5 2>/dev/null; echo \"replaced $?\"";
  const std::string output = testing::commandOutput(script);
  EXPECT_NE(output.find("unnamed 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("another recording is being saved to " + (folder / "录像1.ORec").string()),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("same name 1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("first 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("give --replace to record over it"), std::string::npos) << output;
  EXPECT_NE(output.find("existing 2\n"), std::string::npos) << output;
  EXPECT_NE(output.find("replaced 0\n"), std::string::npos) << output;
  for (const char* name : {"录像1.ORec", "录像2.ORec"}) EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_FALSE(fs::exists(folder / "录像3.ORec"));
}

}  // namespace
}  // namespace ostrel
