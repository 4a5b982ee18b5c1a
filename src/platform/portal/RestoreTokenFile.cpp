/*
 * Keeps the screen cast restore token in a file under the user's state folder. Both loading and
 * saving check that the text has the shape of a token, so malformed text neither reaches the
 * portal nor gets written. Saving writes a temporary file beside the target and renames it over
 * the target. An empty path makes both operations do nothing.
 */
#include "platform/portal/RestoreTokenFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <system_error>

#include "platform/files/FileIo.h"
#include "platform/files/XdgFolders.h"
#include "platform/portal/ScreenCastPortal.h"

namespace ostrel::platform::portal {

namespace {

// Portals hand out UUIDs; anything far longer or with other bytes is not a
// token of theirs, and passing it on would only make the portal fail.
constexpr std::size_t kLongestToken = 256;

// Accepts only bytes 0x21 through 0x7e. A byte of 0x80 or above fails whether char is signed (it
// is negative, so not above ' ') or unsigned (it is not below 0x7f).
bool looksLikeToken(std::string_view text) {
  return !text.empty() && text.size() <= kLongestToken &&
         std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace

// An empty folder yields an empty path, which load and save both refuse.
std::filesystem::path defaultRestoreTokenFile() {
  const std::filesystem::path folder = xdgProgramFolder("XDG_STATE_HOME", ".local/state");
  return folder.empty() ? folder : folder / "screencast-restore-token";
}

std::string loadRestoreToken(const std::filesystem::path& file) {
  std::string text;
  // The bound leaves room for a token of the longest length plus its newline.
  if (file.empty() || !readWholeFile(file, text, kLongestToken + 2)) return {};
  // Only one trailing newline is dropped; a "\r\n" ending leaves '\r', which looksLikeToken
  // rejects.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return looksLikeToken(text) ? text : std::string();
}

bool saveRestoreToken(const std::filesystem::path& file, std::string_view token) {
  if (file.empty() || !looksLikeToken(token)) return false;
  const std::filesystem::path folder = file.parent_path();
  std::error_code error;
  if (!folder.empty() && !std::filesystem::exists(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) return false;
    // Only a folder made here gets 0700; an existing folder keeps its mode, and a failure to set
    // it is ignored.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  }
  // mkostemp replaces the six X's. The temporary sits in the same folder, so rename stays within
  // one filesystem and replaces the file in one step.
  std::string temporary = file.string() + ".XXXXXX";
  // mkstemp makes the file 0600.
  UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) return false;
  std::string text(token);
  text += '\n';
  // fsync comes before rename so the renamed file already holds its bytes, and a failed close also
  // counts as not written.
  const bool written =
      writeAll(fd.get(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())) &&
      ::fsync(fd.get()) == 0 && fd.close();
  // On any failure the temporary is removed and the old file stays as it was.
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace ostrel::platform::portal
