#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/files/UniqueFd.h"

// A running recording claims the name of the file it will be packed into, so
// that a second recorder (another process, or the desktop program next to
// the command line) never packs over it. The claim is a file locked for the
// recording's lifetime in the user's runtime folder, named after a hash of
// the target path: a recorder that dies lets go of its lock with it.
namespace ostrel::recording {

class RecordingClaim {
 public:
  // Claims `saveFolder`/`fileName`.ORec; nothing when another running
  // recording holds it. A claim that cannot be made for want of a runtime
  // folder is granted unclaimed: it must not stop a recording.
  static std::optional<RecordingClaim> take(const std::filesystem::path& saveFolder,
                                            std::string_view fileName);

  RecordingClaim(RecordingClaim&&) = default;
  RecordingClaim& operator=(RecordingClaim&& other) noexcept;
  RecordingClaim(const RecordingClaim&) = delete;
  RecordingClaim& operator=(const RecordingClaim&) = delete;
  ~RecordingClaim() { release(); }

  void release();

 private:
  RecordingClaim() = default;
  platform::UniqueFd lock_;
  std::filesystem::path path_;
};

// True while a running recording holds a claim on that name.
bool IsRecordingNameClaimed(const std::filesystem::path& saveFolder, std::string_view fileName);

// Where claims live: $XDG_RUNTIME_DIR/ostrel/claims, else the program's state
// folder; empty when neither can be had.
std::filesystem::path RecordingClaimFolder();

}  // namespace ostrel::recording
