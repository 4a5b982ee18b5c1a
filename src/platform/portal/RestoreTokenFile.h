#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel::platform::portal {

// The portal's restore token between runs. A token is good for one session
// only and the portal hands out a new one each time, so the file always
// holds the newest.

// The saved token; empty when there is none or the file does not hold one
// (too long, or bytes a token never has).
std::string loadRestoreToken(const std::filesystem::path& file);

// Replaces the saved token, so that a crash leaves either the old file or the
// new one: written beside it, readable only by the user, then renamed over.
// The folder is made (0700) when missing. False when the token does not look
// like one or the file cannot be written.
bool saveRestoreToken(const std::filesystem::path& file, std::string_view token);

}  // namespace ostrel::platform::portal
