/*
 * Checks that UnusableFolder creates each watched folder that is missing, parents included, and
 * returns no reason when every folder can be made. When a save path is relative, runs through a
 * file or sits where no folder can be made, it returns a reason naming that path. The cache folder
 * is listed first in every case and must exist afterward, whichever way the save folder ends.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "recording/FolderCheck.h"
#include "support/ScratchFolder.h"

namespace ostrel::recording {
namespace {

namespace fs = std::filesystem;

TEST(FolderCheck, MakesMissingFoldersAndSaysWhyOneCannotBeMade) {
  testing::ScratchFolder scratch;
  // A plain file, so any path that continues through it cannot become a folder.
  std::ofstream(scratch / "file") << "x";
  struct Case {
    const char* name;
    fs::path save;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {"there already", scratch.path(), std::nullopt},
      {"made with its parents", scratch / "a/b/", std::nullopt},
      {"below a file", scratch / "file/sub",
       "保存文件夹“" + (scratch / "file/sub").string() + "”无法创建：路径中有一部分是文件而不是文件夹。"},
      {"where no folder can be", "/proc/nope/", "保存文件夹“/proc/nope/”无法创建：该位置不能建立文件夹。"},
      {"relative", "videos", "保存文件夹“videos”不是完整的路径(应以 / 开头)。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WatchedFolder folders[] = {{kCacheFolderRole, scratch / "cache", 0}, {kSaveFolderRole, c.save, 0}};
    // An empty optional means the folders are usable; any text is compared whole, path and wording
    // both.
    EXPECT_EQ(UnusableFolder(folders), c.reason);
    EXPECT_TRUE(fs::is_directory(scratch / "cache"));
    if (!c.reason) {
      EXPECT_TRUE(fs::is_directory(c.save));
    }
  }
}

}  // namespace
}  // namespace ostrel::recording
