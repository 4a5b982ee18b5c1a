#include "recording/FolderCheck.h"

#include <cerrno>
#include <cstring>

#include "recording/RecordingNames.h"

namespace ostrel::recording {

namespace {

// Why creating a folder failed, for the user, from the errno value it left.
std::string folderErrorText(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "没有在该位置建立文件夹的权限";
    case EROFS:
      return "该位置所在的文件系统是只读的";
    case ENOSPC:
    case EDQUOT:
      return "磁盘已满";
    case ENOTDIR:
    case EEXIST:
      return "路径中有一部分是文件而不是文件夹";
    case ENOENT:
      return "该位置不能建立文件夹";
    case ENAMETOOLONG:
      return "路径太长";
    default:
      return std::strerror(error);
  }
}

}  // namespace

std::optional<std::string> UnusableFolder(std::span<const WatchedFolder> folders) {
  for (const WatchedFolder& folder : folders) {
    const std::string path = folder.path.string();
    if (FolderExists(path)) continue;
    if (!folder.path.is_absolute()) {
      return std::string(folder.role) + "“" + path + "”不是完整的路径(应以 / 开头)。";
    }
    errno = 0;
    if (CreateFolderPath(path)) continue;
    const int error = errno != 0 ? errno : ENOENT;
    return std::string(folder.role) + "“" + path + "”无法创建：" + folderErrorText(error) + "。";
  }
  return std::nullopt;
}

}  // namespace ostrel::recording
