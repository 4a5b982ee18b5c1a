#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The name a recording is to be saved under is checked when it starts, not
// when it is packed: a name that cannot be used then would cost the recording.
namespace ostrel::recording {

inline constexpr std::string_view kFileNameCaption = "无法使用文件名";

// Why `saveFolder`/`fileName`.ORec cannot take a new recording (no plain
// name, too long for the folder, or the name of another running recording),
// for the user; nothing when it can.
std::optional<std::string> UnusableFileName(const std::filesystem::path& saveFolder,
                                            std::string_view fileName);

}  // namespace ostrel::recording
