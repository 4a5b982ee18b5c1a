/*
 * Chooses and checks recording file names and creates save folders. NextFreeRecordingName reads a
 * folder for files named by the prefix and a number with the recording extension in any letter
 * case and returns the lowest number neither present nor claimed by a running recording. The other
 * helpers read a folder's file-name limit, shorten names to it without splitting a UTF-8
 * character, test for one plain path component and build an absolute folder path one directory at
 * a time.
 */
#include "recording/RecordingNames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <set>
#include <vector>

#include "recording/RecordingClaim.h"

namespace ostrel::recording {

namespace {

constexpr std::string_view kNamePrefix = "录像";

bool endsWithExtension(std::string_view name, std::string_view& stem) {
  if (name.size() < kRecordingExtension.size()) return false;
  const std::string_view tail = name.substr(name.size() - kRecordingExtension.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    // Only ASCII letters are folded, so the extension matches in any letter case.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(tail[i]) != lower(kRecordingExtension[i])) return false;
  }
  stem = name.substr(0, name.size() - kRecordingExtension.size());
  return true;
}

// N of a stem "录像N" written the way the name rule writes it (no leading zero), else 0.
unsigned long recordingNumber(std::string_view stem) {
  // "录像12" gives 12; "录像", "录像012", "录像1a" and a number too large for unsigned long all give 0,
  // which callers read as no number.
  if (!stem.starts_with(kNamePrefix)) return 0;
  const std::string_view digits = stem.substr(kNamePrefix.size());
  if (digits.empty() || digits.front() == '0') return 0;
  unsigned long n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return ec == std::errc() && end == digits.data() + digits.size() ? n : 0;
}

std::vector<std::string_view> splitComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  // Assumes a leading "/": "/a//b/" splits into "a", "", "b", and the empty middle part is what
  // CreateFolderPath then rejects.
  std::size_t start = 1;  // past the leading "/"
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (!parts.empty() && parts.back().empty()) parts.pop_back();  // a trailing "/" adds nothing
  return parts;
}

}  // namespace

std::string NextFreeRecordingName(const std::filesystem::path& folder) {
  std::set<unsigned long> taken;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // Directories are skipped, but any other entry, links included, can take a number.
    if (it->is_directory(typeError)) continue;
    const std::string name = it->path().filename().string();
    std::string_view stem;
    if (endsWithExtension(name, stem)) {
      if (const unsigned long n = recordingNumber(stem)) taken.insert(n);
    }
  }
  // A name a running recording has claimed is taken as well: its file comes later.
  const auto nameOf = [](unsigned long n) { return std::string(kNamePrefix) + std::to_string(n); };
  unsigned long n = 1;
  while (taken.count(n) || IsRecordingNameClaimed(folder, nameOf(n))) ++n;
  return nameOf(n);
}

bool IsProposedRecordingName(std::string_view name) { return recordingNumber(name) != 0; }

std::size_t MaxFileNameBytes(const std::filesystem::path& folder) {
  constexpr long kUsual = 255;
  // pathconf gives -1 on error or when there is no limit; both fall back to 255.
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return static_cast<std::size_t>(limit > 0 ? limit : kUsual);
}

std::size_t MaxRecordingNameBytes(const std::filesystem::path& saveFolder) {
  const std::size_t limit = MaxFileNameBytes(saveFolder);
  // Zero when the limit leaves no room beyond the extension.
  return limit > kRecordingExtension.size() ? limit - kRecordingExtension.size() : 0;
}

std::string ShortenedToFit(const std::filesystem::path& folder, std::string_view name,
                           std::size_t otherBytes) {
  const std::size_t limit = MaxFileNameBytes(folder);
  // When the other parts fill the whole limit, no bytes are left for the name and it comes back
  // empty.
  return ShortenedName(name, limit > otherBytes ? limit - otherBytes : 0);
}

std::string ShortenedName(std::string_view name, std::size_t maxBytes) {
  if (name.size() <= maxBytes) return std::string(name);
  std::size_t end = maxBytes;
  // Back up over continuation bytes (10xxxxxx) to the start of a character.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end));
}

bool FolderExists(std::string_view path) {
  // A trailing slash counts as not a folder; stat follows links, so a link to a folder counts as
  // one.
  if (path.empty() || path.back() == '/') return false;
  struct stat st {};
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolderPath(std::string_view path) {
  // Only absolute paths whose parts are all real names are built; ".", ".." and empty parts refuse
  // the whole path before any folder is made.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return false;
  const std::vector<std::string_view> parts = splitComponents(path);
  if (parts.empty()) return false;
  for (std::string_view part : parts) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  std::string current;
  for (std::string_view part : parts) {
    current += '/';
    current += part;
    struct stat st {};
    if (::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // EEXIST is tolerated when another process makes the folder first; the stat after it still
    // demands a directory there.
    if (::mkdir(current.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (::stat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::filesystem::path RecordingFilePath(const std::filesystem::path& saveFolder, std::string_view fileName) {
  return saveFolder / (std::string(fileName) + std::string(kRecordingExtension));
}

// A listing instead of a stat, so a file whose extension differs only in letter case still counts;
// the stem must match exactly.
bool RecordingFileExists(const std::filesystem::path& saveFolder, std::string_view fileName) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(saveFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string_view stem;
    if (endsWithExtension(name, stem) && stem == fileName) return true;
  }
  return false;
}

}  // namespace ostrel::recording
