#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "export/ExportFixtures.h"
#include "export/RecordingExporter.h"
#include "platform/text/GbkText.h"
#include "support/FileSizeLimit.h"
#include "support/HandMadeZip.h"

namespace ostrel::video {
namespace {

using namespace testing;

class ExportFailure : public ::testing::Test {
 protected:
  // Whatever went wrong, the folder holds what it held before: no half file, no temporary.
  void expectNothingWritten(const fs::path& folder, std::size_t entriesBefore) {
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, entriesBefore);
  }
  std::size_t entriesIn(const fs::path& folder) {
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
    return entries;
  }
  ExportResult run(const fs::path& recording, const fs::path& out, const ProgressReport& progress = {},
                   std::stop_token stop = {}, bool replace = false) {
    ExportRequest request;
    request.recording = recording;
    request.output = out;
    request.replaceExisting = replace;
    return exportRecording(request, {}, progress, stop);
  }

  ostrel::testing::ScratchFolder folder_;
  DesktopScene scene_;
};

TEST_F(ExportFailure, BadInputIsRefusedWithAReasonAndLeavesNothing) {
  const fs::path recording = writeScene(folder_.path(), scene_);
  writeBytes(folder_ / "notes.txt", "not a recording");
  writeBytes(folder_ / "file", "x");
  struct Case {
    fs::path recording, out;
    const char* reason;
  };
  const Case cases[] = {
      {folder_ / "notes.txt", folder_ / "a.mp4", "notes.txt"},
      {folder_ / "missing.ORec", folder_ / "a.mp4", "does not exist"},
      {recording, folder_ / "a.avi", ".mp4, .mkv, .webm, .gif or .webp"},
      {recording, folder_ / "no-such-folder" / "a.mp4", "does not exist"},
      {recording, folder_ / "file" / "a.mp4", "is not a folder"},
  };
  const std::size_t before = entriesIn(folder_.path());
  for (const Case& c : cases) {
    const ExportResult result = run(c.recording, c.out);
    EXPECT_EQ(result.outcome, ExportResult::Outcome::Failed) << c.out;
    EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
  }
  expectNothingWritten(folder_.path(), before);
}

// A stop half way, and a disk that fills up, leave no file and no temporary.
TEST_F(ExportFailure, StopOrFullDiskLeavesNothing) {
  DesktopScene longer = scene_;
  longer.frames = 200;
  const fs::path recording = writeScene(folder_.path(), longer);
  const std::size_t before = entriesIn(folder_.path());
  for (const char* name : {"s.mp4", "s.gif"}) {
    std::stop_source stop;
    const ExportResult stopped = run(
        recording, folder_ / name,
        [&](const ExportProgress& progress) {
          if (progress.share() > 0.5) stop.request_stop();
        },
        stop.get_token());
    EXPECT_EQ(stopped.outcome, ExportResult::Outcome::Cancelled) << name;
    expectNothingWritten(folder_.path(), before);
  }
  {
    const ostrel::testing::FileSizeLimit fullDisk(4096);
    const ExportResult full = run(recording, folder_ / "f.mp4");
    EXPECT_EQ(full.outcome, ExportResult::Outcome::Failed);
    EXPECT_NE(full.error.find("f.mp4"), std::string::npos) << full.error;
  }
  expectNothingWritten(folder_.path(), before);
}

// An existing file is written over only when asked, also one that appears
// while the export runs; a name as long as the folder takes still gets its
// temporary beside it.
TEST_F(ExportFailure, AnExistingFileIsWrittenOverOnlyWhenAsked) {
  const fs::path recording = writeScene(folder_.path(), scene_);
  const fs::path old = folder_ / "old.mp4";
  writeBytes(old, "kept");
  const ExportResult refused = run(recording, old);
  EXPECT_EQ(refused.problem, ExportResult::Problem::TargetExists) << refused.error;
  EXPECT_EQ(ostrel::testing::readFileBytes(old), "kept");

  const fs::path late = folder_ / "late.mp4";
  const std::size_t before = entriesIn(folder_.path());
  const ExportResult overtaken = run(recording, late, [&](const ExportProgress&) {
    if (!fs::exists(late)) writeBytes(late, "theirs");
  });
  EXPECT_EQ(overtaken.outcome, ExportResult::Outcome::Failed);
  EXPECT_NE(overtaken.error.find("appeared while exporting"), std::string::npos) << overtaken.error;
  EXPECT_EQ(ostrel::testing::readFileBytes(late), "theirs");
  expectNothingWritten(folder_.path(), before + 1);

  const ExportResult replaced = run(recording, old, {}, {}, true);
  ASSERT_EQ(replaced.outcome, ExportResult::Outcome::Written) << replaced.error;
  EXPECT_NE(ostrel::testing::readFileBytes(old).find("ftyp"), std::string::npos);

  const fs::path longest = folder_ / (std::string(251, 'n') + ".gif");
  const ExportResult longName = run(recording, longest);
  EXPECT_EQ(longName.outcome, ExportResult::Outcome::Written) << longName.error;
  EXPECT_TRUE(fs::exists(longest));
}

// A recording whose data breaks off exports the frames before the break and says so.
TEST_F(ExportFailure, DamagedDataExportsWhatCanBeReadAndSaysWhatCouldNot) {
  // The data member's deflated bytes end three quarters in (the reader takes
  // a MiB at a time, so the data must be longer than that for frames to come before the break).
  DesktopScene longer = scene_;
  longer.frames = 600;
  const std::string stream = sceneStream(longer);
  ostrel::testing::HandMadeMember data =
      ostrel::testing::deflatedMember(platform::utf8ToGbk("录制文件Temp"), stream);
  data.data.resize(data.data.size() * 3 / 4);
  ostrel::testing::HandMadeZip zip;
  zip.add(data);
  zip.add(ostrel::testing::deflatedMember("Config",
                                          "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=100\r\n"));
  writeBytes(folder_ / "damaged.ORec", zip.finish());
  const ExportResult result = run(folder_ / "damaged.ORec", folder_ / "d.mp4");
  ASSERT_EQ(result.outcome, ExportResult::Outcome::Written) << result.error;
  EXPECT_NE(result.warning.find("breaks off"), std::string::npos) << result.warning;
  EXPECT_TRUE(fs::exists(folder_ / "d.mp4"));
}

}  // namespace
}  // namespace ostrel::video
