#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "recording/DiskSpaceGuard.h"

// A recording writes into its cache and save folders; both are made before
// it starts, so a folder that cannot exist is said at once and in its own
// words, not as a full disk, and not only when the recording is packed.
namespace ostrel::recording {

inline constexpr std::string_view kFolderCaption = "无法使用文件夹";

// Creates each folder that is missing. The reason, for the user, when one
// cannot be made or is no folder (which folder, and why); nothing when all are there.
std::optional<std::string> UnusableFolder(std::span<const WatchedFolder> folders);

}  // namespace ostrel::recording
