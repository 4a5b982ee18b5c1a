/*
 * Keeps a list file of journal paths in the program's XDG state folder: a header line, then one
 * escaped, absolute, normalised path per line. Additions, removals and pruning go through
 * updateList. updateList takes an exclusive flock on a ".lock" file beside the list, parses the
 * list and applies a change, and it rewrites the whole file only when the entries differ. Plain
 * reads take no lock. A list without the header is read as raw paths and is written in the escaped
 * form at its next change.
 */
#include "recording/UnfinishedJournalList.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>

#include "platform/files/FileIo.h"
#include "platform/files/XdgFolders.h"
#include "recording/EscapedLine.h"
#include "recording/JournalSettingsFile.h"

namespace ostrel::recording {

namespace {

namespace fs = std::filesystem;

// The size limit, 1 MiB, given to each read of the list.
constexpr uint64_t kMaxListBytes = 1 << 20;

// The first line of a list whose entries are escaped (EscapedLine.h); a list
// without it is an older one with one raw path per line.
constexpr std::string_view kEscapedListHeader = "ostrel unfinished journals 2";

std::vector<fs::path> parseList(std::string_view text) {
  // The header counts only when a newline follows it; a text that is the header alone is read as
  // an older list.
  const bool escaped = text.starts_with(std::string(kEscapedListHeader) + "\n");
  if (escaped) text.remove_prefix(kEscapedListHeader.size() + 1);
  std::vector<fs::path> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = escaped ? UnescapeLine(text.substr(start, end - start))
                                     : std::string(text.substr(start, end - start));
    // Steps past the newline; a last line without one ends at the end of the text.
    start = end + 1;
    // Empty and relative lines are dropped, and each path is normalised, so entries compare equal
    // with the normalised paths that add and remove use.
    if (!line.empty() && line.front() == '/') entries.emplace_back(fs::path(line).lexically_normal());
  }
  return entries;
}

std::string listText(const std::vector<fs::path>& entries) {
  std::string out(kEscapedListHeader);
  out += '\n';
  for (const fs::path& entry : entries) out.append(EscapeLine(entry.string())).append("\n");
  return out;
}

// Runs `change` on the list under the list's lock file and writes the result
// back when it differs; the list is rewritten whole, so it is never half-written.
bool updateList(const std::function<void(std::vector<fs::path>&)>& change,
                std::vector<fs::path>* after = nullptr) {
  const fs::path list = UnfinishedJournalListPath();
  // Without a state folder there is no list, and every update fails.
  if (list.empty()) return false;
  std::error_code ec;
  fs::create_directories(list.parent_path(), ec);
  const fs::path lockPath = list.string() + ".lock";
  // The lock sits on a separate file that is never rewritten, so every updater locks the same
  // file; flock waits for any other holder.
  platform::UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600));
  if (!lock || ::flock(lock.get(), LOCK_EX) != 0) return false;
  std::string text;
  std::vector<fs::path> entries;
  // A missing or unreadable list counts as empty, so the first addition creates it.
  if (platform::readWholeFile(list, text, kMaxListBytes)) entries = parseList(text);
  const std::vector<fs::path> before = entries;
  change(entries);
  // The caller gets the entries even when nothing changed.
  if (after) *after = entries;
  if (entries == before) return true;
  return WriteFileAtomically(list, listText(entries));
}

}  // namespace

fs::path UnfinishedJournalListPath() {
  const fs::path state = platform::xdgProgramFolder("XDG_STATE_HOME", ".local/state");
  return state.empty() ? state : state / "unfinished-journals";
}

std::vector<fs::path> ReadUnfinishedJournalList() {
  std::string text;
  const fs::path list = UnfinishedJournalListPath();
  if (list.empty() || !platform::readWholeFile(list, text, kMaxListBytes)) return {};
  return parseList(text);
}

bool AddUnfinishedJournal(const fs::path& journal) {
  // A relative path is resolved against the current folder and normalised, so it matches entries
  // as parseList returns them.
  const fs::path entry = fs::absolute(journal).lexically_normal();
  return updateList([&entry](std::vector<fs::path>& entries) {
    // A journal already listed is not added twice, and the file is then left unwritten.
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(entry);
  });
}

bool RemoveUnfinishedJournal(const fs::path& journal) {
  const fs::path entry = fs::absolute(journal).lexically_normal();
  return updateList([&entry](std::vector<fs::path>& entries) { std::erase(entries, entry); });
}

std::vector<fs::path> PruneUnfinishedJournalList() {
  std::vector<fs::path> left;
  if (!updateList(
          [](std::vector<fs::path>& entries) {
            std::erase_if(entries, [](const fs::path& entry) {
              struct stat st {};
              // Only entries whose path is known to be gone are dropped; lstat checks a link
              // itself, so a dangling link keeps its entry, as does a path that cannot be checked
              // for another reason.
              return ::lstat(entry.c_str(), &st) != 0 && errno == ENOENT;
            });
          },
          &left)) {
    // When the locked update fails, the list is returned as it stands, unpruned.
    return ReadUnfinishedJournalList();
  }
  return left;
}

}  // namespace ostrel::recording
