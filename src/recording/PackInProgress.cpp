#include "recording/PackInProgress.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/FileIo.h"
#include "platform/files/XdgFolders.h"
#include "recording/TemporaryArchive.h"

namespace ostrel::recording {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMaxNoteBytes = 64 * 1024;
constexpr std::string_view kNotePrefix = "pack-";
constexpr std::string_view kUnnamedPrefix = "new-";  // a note before it is complete

}  // namespace

fs::path PackNotesFolder() {
  const fs::path state = platform::xdgProgramFolder("XDG_STATE_HOME", ".local/state");
  return state.empty() ? state : state / "packing";
}

PackInProgress::PackInProgress(const fs::path& folder) {
  const fs::path notes = PackNotesFolder();
  std::error_code ec;
  if (notes.empty() || (fs::create_directories(notes, ec), ec)) return;
  // Written and locked under another name first: a cleanup only ever sees
  // whole notes, and never one that is not locked yet.
  std::string pattern = (notes / (std::string(kUnnamedPrefix) + "XXXXXX")).string();
  platform::UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd) return;
  const fs::path written = pattern;
  const fs::path named =
      notes / (std::string(kNotePrefix) + written.filename().string().substr(kUnnamedPrefix.size()));
  const std::string text = fs::absolute(folder, ec).string();
  if (::flock(fd.get(), LOCK_EX) != 0 ||
      !platform::writeAll(fd.get(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())) ||
      ::rename(written.c_str(), named.c_str()) != 0) {
    ::unlink(written.c_str());
    return;
  }
  note_ = std::move(fd);
  path_ = named;
}

PackInProgress::~PackInProgress() {
  if (!note_) return;
  ::unlink(path_.c_str());
}

int RemoveLeftoversOfKilledPacks() {
  const fs::path notes = PackNotesFolder();
  if (notes.empty()) return 0;
  std::vector<fs::path> stale;
  std::error_code ec;
  for (fs::directory_iterator it(notes, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(kNotePrefix) || name.starts_with(kUnnamedPrefix)) stale.push_back(it->path());
  }
  int removed = 0;
  for (const fs::path& note : stale) {
    platform::UniqueFd fd = platform::openRegularFile(note, O_RDONLY | O_NOFOLLOW);
    // A note still locked belongs to a pack that is running.
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::string folder;
    if (note.filename().string().starts_with(kNotePrefix) &&
        platform::readWholeFile(note, folder, kMaxNoteBytes) && !folder.empty() && folder.front() == '/') {
      removed += RemoveStaleTemporaryArchives(folder);
    }
    ::unlink(note.c_str());
  }
  return removed;
}

}  // namespace ostrel::recording
