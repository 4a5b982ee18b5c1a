#include "recording/FileNameCheck.h"

#include "recording/RecordingClaim.h"
#include "recording/RecordingNameCheck.h"
#include "recording/RecordingNames.h"

namespace ostrel::recording {

std::optional<std::string> UnusableFileName(const std::filesystem::path& saveFolder,
                                            std::string_view fileName) {
  if (!IsPlainFileName(fileName)) return std::string(kNameInvalidText);
  const std::string name(fileName);
  if (const std::size_t longest = MaxRecordingNameBytes(saveFolder); name.size() > longest) {
    return "文件名“" + name + "”有 " + std::to_string(name.size()) + " 字节，保存文件夹中的文件名最多 " +
           std::to_string(longest) + " 字节（不含“" + std::string(kRecordingExtension) + "”）。";
  }
  if (IsRecordingNameClaimed(saveFolder, name)) {
    return "另一个正在进行的录制将保存为“" + RecordingFilePath(saveFolder, name).string() +
           "”，请换一个文件名。";
  }
  return std::nullopt;
}

}  // namespace ostrel::recording
