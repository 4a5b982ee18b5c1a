/*
 * Checks how a restore token is saved and loaded. Saving creates missing parent folders with mode
 * 0700 and writes the file with mode 0600. A later save replaces the earlier token without leaving
 * a temporary file beside it. Loading yields "" for a missing file or content that is not a token.
 * Saving an empty or multi-line token, or to an empty path, fails and keeps the stored token.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/portal/RestoreTokenFile.h"
#include "support/ScratchFolder.h"

namespace ostrel::platform::portal {
namespace {

using testing::ScratchFolder;

// Returns only the permission bits, or 0 when stat fails, so a missing path never matches 0600 or
// 0700.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

TEST(RestoreTokenFileTest, SavesTheNewestTokenPrivatelyInAFolderItMakes) {
  ScratchFolder scratch;
  const auto file = scratch / "state/ostrel/token";
  EXPECT_EQ(loadRestoreToken(file), "");

  ASSERT_TRUE(saveRestoreToken(file, "4b5c0a0e-first"));
  ASSERT_TRUE(saveRestoreToken(file, "9d1e7f22-second"));
  EXPECT_EQ(loadRestoreToken(file), "9d1e7f22-second");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(file.parent_path()), 0700u);
  // Only the token file is left: no temporary beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(RestoreTokenFileTest, AFileThatHoldsNoTokenGivesNone) {
  ScratchFolder scratch;
  const auto file = scratch / "token";
  // An empty file, a lone newline, a space, an embedded NUL (length 7 keeps it) and 300 characters
  // must each load as "".
  for (const std::string& content : {std::string(), std::string("\n"), std::string("two words\n"),
                                     std::string("bin\0ary", 7), std::string(300, 'a')}) {
    testing::writeFileBytes(file, content);
    EXPECT_EQ(loadRestoreToken(file), "") << content;
  }
}

TEST(RestoreTokenFileTest, RefusesToSaveWhatIsNoToken) {
  ScratchFolder scratch;
  const auto file = scratch / "token";
  ASSERT_TRUE(saveRestoreToken(file, "kept"));
  EXPECT_FALSE(saveRestoreToken(file, ""));
  EXPECT_FALSE(saveRestoreToken(file, "line\nbreak"));
  EXPECT_FALSE(saveRestoreToken({}, "token"));
  EXPECT_EQ(loadRestoreToken(file), "kept");
}

}  // namespace
}  // namespace ostrel::platform::portal
