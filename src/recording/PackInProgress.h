#pragma once

#include <filesystem>

#include "platform/files/UniqueFd.h"

// A pack that is killed leaves its hidden temporary archive in the folder it
// was writing to, which may be any folder. While an archive is written, a
// note naming that folder stays locked in the program's state folder; the
// notes of packs that died tell the next start (and `ostrel recover`) where
// to clean up.
namespace ostrel::recording {

class PackInProgress {
 public:
  // Notes that a pack writes into `folder`; nothing is noted when the state
  // folder cannot be had (packing goes on all the same).
  explicit PackInProgress(const std::filesystem::path& folder);
  ~PackInProgress();
  PackInProgress(const PackInProgress&) = delete;
  PackInProgress& operator=(const PackInProgress&) = delete;

 private:
  platform::UniqueFd note_;
  std::filesystem::path path_;
};

// Removes the temporary archives of packs that were killed, in every folder
// one was noted for, and their notes; returns how many archives went.
int RemoveLeftoversOfKilledPacks();

// Where the notes live: the state folder's "packing" folder; empty when none.
std::filesystem::path PackNotesFolder();

}  // namespace ostrel::recording
