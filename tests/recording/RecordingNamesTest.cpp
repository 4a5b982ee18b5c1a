/*
 * Tests how recordings are named and where they may be saved: NextFreeRecordingName picks the
 * lowest free number for "录像N", folder and file-name checks refuse unsafe paths, and
 * CheckRecordingName reports through a faked view and may switch to the free name. ShortenedName
 * cuts names on UTF-8 character boundaries. RecordingClaim tests show that a running recording
 * reserves its name under XDG_RUNTIME_DIR, which the fixture points at a scratch folder, until the
 * claim is released.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <string_view>
#include <vector>

#include "recording/FileNameCheck.h"
#include "recording/RecordingClaim.h"
#include "recording/RecordingNameCheck.h"
#include "recording/RecordingNames.h"
#include "support/ScratchFolder.h"

namespace ostrel::recording {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// Each case fills a fresh folder with the given files and folders and expects one proposed name.
TEST(NextFreeRecordingName, TakesTheFirstNumberWithoutARecordingFile) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{}, {}, "录像1"},
      {{"录像1.ORec", "录像2.ORec"}, {}, "录像3"},
      {{"录像1.ORec", "录像3.ORec"}, {}, "录像2"},                            // a gap is reused
      {{"录像1.orec", "录像2.OREC", "录像3.Orec"}, {}, "录像4"},              // the extension in any case
      {{"录像01.ORec", "录像1.ORec.bak", "录像1"}, {"录像2.ORec"}, "录像1"},  // other names, folders
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    // Every file holds one byte; only its name matters.
    for (const auto& f : c.files) testing::writeFileBytes(folder / f, "x");
    for (const auto& d : c.folders) fs::create_directory(folder / d);
    EXPECT_EQ(NextFreeRecordingName(folder.path()), c.expected) << ::testing::PrintToString(c.files);
  }
  // A folder that does not exist has no recordings, so numbering starts at 1.
  EXPECT_EQ(NextFreeRecordingName("/no/such/folder"), "录像1");

  // Only "录像" followed by a positive number with no leading zero counts as a proposed name.
  for (const std::string_view name : {"录像1", "录像27"}) EXPECT_TRUE(IsProposedRecordingName(name)) << name;
  for (const std::string_view name : {"录像", "录像01", "录像1a", "会议", ""})
    EXPECT_FALSE(IsProposedRecordingName(name)) << name;
}

// Cases run in order, so the second "/a/b/c" finds the folders the first one created.
TEST(FolderRules, CreateFolderPathOnPosixPaths) {
  ScratchFolder root;
  testing::writeFileBytes(root / "file", "x");
  const std::string base = root.path().string();
  struct Case {
    std::string path;
    bool created;
  };
  const std::vector<Case> cases = {
      {base + "/a/b/c", true},  // level by level
      {base + "/a/b/c", true},  // present already
      {base + "/d/", true},     // a trailing separator adds no component
      {"TempFiles/a", false},   // relative
      {"", false},
      {"/", false},
      {base + "/x/../y", false},
      {base + "/x/./y", false},
      {base + "//y", false},      // empty component
      {base + "/file/y", false},  // a file in the way
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CreateFolderPath(c.path), c.created) << c.path;
  }
  // The refused "x/../y" and "x/./y" paths must have created nothing, not even "x".
  EXPECT_TRUE(fs::is_directory(root / "a/b/c"));
  EXPECT_FALSE(fs::exists(root / "y"));
  EXPECT_FALSE(fs::exists(root / "x"));

  EXPECT_TRUE(FolderExists(base + "/a/b"));
  // A trailing separator means an empty last component, so the check fails even though the folder
  // exists.
  EXPECT_FALSE(FolderExists(base + "/a/b/"));  // empty last component
  EXPECT_FALSE(FolderExists(base + "/file"));
  EXPECT_FALSE(FolderExists(base + "/missing"));
}

TEST(FolderRules, FileNamesAreOnePlainComponent) {
  for (const char* good : {"录像1", "a.b", "..x", "with space"}) EXPECT_TRUE(IsPlainFileName(good)) << good;
  for (const char* bad : {"", ".", "..", "../x", "a/b", "/abs"}) EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  // An embedded NUL makes the name invalid even though it contains no separator.
  EXPECT_FALSE(IsPlainFileName(std::string("a\0b", 3)));
}

// Stands in for the naming form; every message is logged as caption plus ':' for information or
// '?' for a question, and questions are answered with `answer`.
class FakeNameView : public RecordingNameView {
 public:
  std::string folder, name;
  bool answer = false;
  std::vector<std::string> shown;
  std::string saveFolderText() override { return folder; }
  std::string fileNameText() override { return name; }
  void setFileNameText(const std::string& n) override { name = n; }
  void showInformation(std::string_view text, std::string_view caption) override {
    shown.push_back(std::string(caption) + ":" + std::string(text));
  }
  bool askYesNo(std::string_view text, std::string_view caption) override {
    shown.push_back(std::string(caption) + "?" + std::string(text));
    return answer;
  }
};

TEST(RecordingNameCheck, AnswersAndProposesTheNextFreeName) {
  ScratchFolder save;
  // The lowercase extension still counts, because matching ignores case.
  testing::writeFileBytes(save / "录像1.orec", "x");
  struct Case {
    std::string name;
    bool answer;
    std::string shown;
    std::string nameAfter;
  };
  // A free name gets a note, a taken one a question, and an answer of yes replaces it with the
  // next free name; an invalid name gets only the invalid-name note.
  const std::vector<Case> cases = {
      {"录像2", false, "提示:文件未存在，可以录制！", "录像2"},
      {"录像1", true, "提示?文件已存在,是否更新最新文件名？", "录像2"},
      {"录像1", false, "提示?文件已存在,是否更新最新文件名？", "录像1"},
      {"../录像1", true, "提示:" + std::string(kNameInvalidText), "../录像1"},
  };
  for (const auto& c : cases) {
    FakeNameView view;
    view.folder = save.path().string();
    view.name = c.name;
    view.answer = c.answer;
    CheckRecordingName(view);
    // Exactly one message is expected for each check.
    EXPECT_EQ(view.shown, std::vector<std::string>{c.shown}) << c.name;
    EXPECT_EQ(view.name, c.nameAfter);
  }
}

}  // namespace
}  // namespace ostrel::recording

namespace ostrel::recording {
namespace {

TEST(ShortenedName, CutsWholeCharactersOnly) {
  const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
      {"abc", 5, "abc"}, {"abc", 2, "ab"}, {"字字", 5, "字"}, {"字字", 4, "字"},
      {"字字", 3, "字"}, {"字字", 2, ""},   {"a😀", 4, "a"},  {"", 0, ""},
  };
  // Limits are in bytes: "字" takes three bytes in UTF-8, so "字字" under 5 keeps one; in "a😀" the
  // emoji takes four, so a limit of 4 keeps only "a".
  for (const auto& [name, limit, shortened] : cases) EXPECT_EQ(ShortenedName(name, limit), shortened) << name;
}

// Claims live in the runtime folder; each test has its own.
struct ClaimFixture : ::testing::Test {
  testing::ScratchFolder root;
  std::optional<std::string> saved;
  // Remembers any outer XDG_RUNTIME_DIR so TearDown can restore it, or unset it if there was none.
  void SetUp() override {
    if (const char* value = std::getenv("XDG_RUNTIME_DIR")) saved = value;
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  }
  void TearDown() override {
    if (saved)
      setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
};

TEST_F(ClaimFixture, ARunningRecordingsNameIsTakenUntilItLetsGo) {
  const std::filesystem::path save = root / "save";
  std::filesystem::create_directories(save);
  // The claim is held for as long as `first` holds a value.
  std::optional<RecordingClaim> first = RecordingClaim::take(save, "录像1");
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(IsRecordingNameClaimed(save, "录像1"));
  // The same folder by another path is the same name; another name is free.
  EXPECT_FALSE(RecordingClaim::take(root / "." / "save" / ".." / "save", "录像1").has_value());
  // A claim covers one name only.
  EXPECT_FALSE(IsRecordingNameClaimed(save, "录像2"));
  // A claimed name is skipped when proposing, although no file exists yet.
  EXPECT_EQ(NextFreeRecordingName(save), "录像2");
  EXPECT_EQ(UnusableFileName(save, "录像1"),
            "另一个正在进行的录制将保存为“" + (save / "录像1.ORec").string() + "”，请换一个文件名。");

  // Destroying the claim releases the name.
  first.reset();
  EXPECT_FALSE(IsRecordingNameClaimed(save, "录像1"));
  EXPECT_EQ(NextFreeRecordingName(save), "录像1");
  // The optional is a temporary, so this claim is released again at the end of the statement.
  EXPECT_TRUE(RecordingClaim::take(save, "录像1").has_value());
  // The claim folder is empty after release, so released claims leave no files.
  EXPECT_TRUE(std::filesystem::is_empty(RecordingClaimFolder())) << "a released claim leaves no file";
}

TEST_F(ClaimFixture, ANameThatCannotBeSavedIsSaidBeforeTheRecording) {
  const std::filesystem::path save = root.path();
  std::string longest;
  while (longest.size() < 250) longest += "a";
  // 250 bytes are accepted and 251 refused; with the five-byte ".ORec" the longest full name is
  // 255 bytes.
  EXPECT_EQ(UnusableFileName(save, longest), std::nullopt);
  EXPECT_NE(UnusableFileName(save, longest + "b"), std::nullopt);
  // A path in the name gets the same invalid-name text as the name check.
  EXPECT_EQ(UnusableFileName(save, "a/b"), std::string(kNameInvalidText));
}

}  // namespace
}  // namespace ostrel::recording
