/*
 * Creates, finds, trims, recovers and deletes journals, the files in the cache folder that hold a
 * recording's bytes while it runs. BeginJournal builds a free name from the recording's name and
 * start stamp, has the stream open it, writes the settings file beside it and puts it on the list
 * of unfinished journals. FindUnfinishedJournals gathers candidates from that list and from the
 * cache folders, drops duplicates and journals another process holds locked, and counts frame
 * separators in each. RecoverJournal trims a journal to its last complete separator through
 * TrimJournal and hands it to PackageRecording. DiscardJournal and ForgetFinishedJournal remove
 * the journal, its settings file and its list entry together.
 */
#include "recording/RecordingJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "codec/StreamFormat.h"
#include "platform/files/FileIo.h"
#include "platform/text/LocalTimeText.h"
#include "recording/JournalSettingsFile.h"
#include "recording/PackInProgress.h"
#include "recording/RecordingClaim.h"
#include "recording/RecordingNames.h"
#include "recording/UnfinishedJournalList.h"

namespace ostrel::recording {

namespace {

namespace fs = std::filesystem;

// Scans read 4 MiB (4 << 20 = 4194304 bytes) at a time; the buffer has room for one separator
// more, because up to separator size minus one bytes are carried in front of each new block.
constexpr std::size_t kScanBlock = std::size_t{4} << 20;
constexpr std::size_t kStampLength = 15;  // yyyymmdd-HHMMSS

// Something must come before the extension, so a file named only by the extension is never taken
// for a journal.
bool hasJournalName(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.size() > kJournalExtension.size() && name.ends_with(kJournalExtension);
}

std::string timeStamp(int64_t seconds) { return platform::localTimeText(seconds, "%Y%m%d-%H%M%S"); }

// The recording's file name from a journal's own name: what comes before ".<stamp>".
std::string fileNameOf(const fs::path& journal) {
  // With a name like "talk.yyyymmdd-HHMMSS-2" once the extension is gone, the part after the last
  // dot is 17 bytes and starts with a digit, so "talk" is kept; "notes.txt" stays whole because
  // "txt" is shorter than a stamp.
  std::string name = journal.filename().string();
  name.resize(name.size() - kJournalExtension.size());
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && name.size() - dot - 1 >= kStampLength &&
      std::isdigit(static_cast<unsigned char>(name[dot + 1]))) {
    name.resize(dot);
  }
  return name;
}

// Opens a journal without following links; only regular files with the journal's name.
platform::UniqueFd openJournal(const fs::path& journal, int flags, std::string& error) {
  // The name is checked before the file is touched, so nothing without the journal extension is
  // ever opened through here.
  if (!hasJournalName(journal)) {
    error = journal.string() + " is not a journal";
    return {};
  }
  // Never blocks: a FIFO of that name would hold the search for ever.
  platform::UniqueFd fd = platform::openRegularFile(journal, flags | O_NOFOLLOW);
  if (!fd) {
    // EINVAL gets its own message for something that is no plain file; any other errno is reported
    // with its text.
    error = errno == EINVAL ? journal.string() + " is not a plain file"
                            : "cannot open " + journal.string() + ": " + platform::errnoText();
  }
  return fd;
}

// True when a running recording holds the journal's lock.
bool isLive(int fd) {
  // A shared lock is tried without waiting: EWOULDBLOCK means another holder has it exclusively,
  // so the journal is live; any other failure counts as not live. A lock that is granted is
  // dropped at once so the probe leaves nothing held.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

std::optional<JournalScan> scanOpenJournal(int fd) {
  const codec::Bytes separator = codec::FRAME_SEPARATOR;
  JournalScan scan;
  std::vector<uint8_t> buffer(kScanBlock + separator.size());
  std::size_t carried = 0;  // bytes kept from the previous block, at the front of `buffer`
  uint64_t offset = 0;      // file offset of buffer[0]
  for (;;) {
    // pread leaves the file position alone; offset + carried is the file offset of
    // buffer[carried], where the new block lands.
    const ssize_t n = ::pread(fd, buffer.data() + carried, kScanBlock, static_cast<off_t>(offset + carried));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    const std::size_t filled = carried + static_cast<std::size_t>(n);
    const codec::Bytes data(buffer.data(), filled);
    std::size_t searchFrom = 0;
    // The loop ends once findSequence returns a position at or past `filled`, which is taken as no
    // further separator.
    for (std::size_t at; (at = codec::findSequence(data, separator, searchFrom)) < filled;) {
      ++scan.frames;
      searchFrom = at + separator.size();
      // completeBytes is the file offset just past the separator: with offset 100, a 4-byte
      // separator found at 10 gives 114.
      scan.completeBytes = offset + searchFrom;
    }
    // A read of zero bytes is end of file; the carried tail is still part of the file, so it
    // counts in sizeBytes.
    if (n == 0) {
      scan.sizeBytes = offset + filled;
      return scan;
    }
    // Keep the tail that may hold the start of a separator, never a found one.
    const std::size_t keep = std::min(separator.size() - 1, filled - std::min(filled, searchFrom));
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(filled - keep),
              buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
    // Moving offset by what was dropped keeps buffer[0] mapped to its file offset after the tail
    // is copied to the front.
    offset += filled - keep;
    carried = keep;
  }
}

// Unlink results are ignored, so files already missing do not stop the rest from going.
void forgetJournalFiles(const fs::path& journal) {
  ::unlink(journal.c_str());
  ::unlink(JournalSettingsPath(journal).c_str());
  RemoveUnfinishedJournal(journal);
}

// The journal path goes into the result and the message, so the user learns where the data still
// lies; the view shows it before the caller gets it.
PackageResult failure(std::string error, const fs::path& journal, PackagingView& view) {
  PackageResult result;
  result.error = std::move(error);
  result.keptJournal = journal;
  result.caption = std::string(kFailedCaption);
  result.message = "恢复失败,录制数据仍在:" + journal.string() + "\n" + result.error;
  view.showResult(result);
  return result;
}

}  // namespace

std::optional<std::string> JournalWriteProblem(const codec::RecordingStream& stream) {
  if (!stream.journalBehind()) return std::nullopt;
  return "缓存文件夹写不进录制数据（" + stream.lastError() + "）。已录制的内容直接保存到保存文件夹。";
}

// The suffix is appended to the whole path: "x.ostrel-journal" gives "x.ostrel-journal.settings".
fs::path JournalSettingsPath(const fs::path& journal) {
  return journal.string() + std::string(kJournalSettingsSuffix);
}

JournalStart BeginJournal(codec::RecordingStream& stream, const fs::path& cacheFolder,
                          const JournalDescription& description) {
  JournalStart start;
  // A journal must hold the stream from its first byte, so a stream with data or already
  // journalling is refused.
  if (!stream.empty() || stream.journaling()) {
    start.error = "a journal is started before the first frame";
    return start;
  }
  if (!IsPlainFileName(description.fileName)) {
    start.error = "the file name \"" + description.fileName + "\" is not one plain file name";
    return start;
  }
  if (!FolderExists(cacheFolder.string()) && !CreateFolderPath(cacheFolder.string())) {
    start.error = "cannot create the cache folder " + cacheFolder.string();
    return start;
  }
  JournalDescription stored = description;
  // The start time names the journal and is stored in its settings file, so both carry the same
  // moment.
  if (stored.startTime == 0) stored.startTime = static_cast<int64_t>(::time(nullptr));
  // The journal's name carries the recording's name only as far as it fits
  // with the stamp, a "-NN", the extensions and the settings suffix; the
  // whole name is in the settings file.
  constexpr std::size_t kNumberRoom = 3;
  // With both extensions as defined, the fixed part is 1 + 15 + 3 + 15 + 9 = 43 bytes, so under a
  // 255-byte name limit the recording's name keeps at most 212 bytes.
  const std::size_t fixed =
      1 + kStampLength + kNumberRoom + kJournalExtension.size() + kJournalSettingsSuffix.size();
  const std::string stem =
      ShortenedToFit(cacheFolder, stored.fileName, fixed) + "." + timeStamp(stored.startTime);
  fs::path journal;
  // Tries stem, stem-2 up to stem-99. A candidate whose journal or settings file exists, even as a
  // dangling link, is skipped; when the stream cannot start one and still nothing is there, the
  // cause is no name clash, so its error is returned.
  for (int n = 1; n < 100 && journal.empty(); ++n) {
    const fs::path candidate =
        cacheFolder / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + std::string(kJournalExtension));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(candidate, ec)) ||
        fs::exists(fs::symlink_status(JournalSettingsPath(candidate), ec)))
      continue;
    if (stream.startJournal(candidate)) {
      journal = candidate;
    } else if (!fs::exists(fs::symlink_status(candidate, ec))) {
      start.error = stream.lastError();
      return start;
    }
  }
  if (journal.empty()) {
    start.error = "no free journal name for " + stem + " in " + cacheFolder.string();
    return start;
  }
  std::string error;
  if (!WriteJournalSettings(JournalSettingsPath(journal), stored, &error)) {
    stream.clear();  // a journal nobody could pack is no use
    start.error = error;
    return start;
  }
  // Only a warning: FindUnfinishedJournals also scans the cache folders, so the journal is still
  // found.
  if (!AddUnfinishedJournal(journal)) {
    start.warning =
        "the journal " + journal.string() +
        " could not be put on the list of unfinished journals; it is found in its cache folder only";
  }
  start.ok = true;
  start.journal = journal;
  return start;
}

std::optional<JournalScan> ScanJournal(const fs::path& journal) {
  platform::UniqueFd fd = platform::openRegularFile(journal, O_RDONLY | O_NOFOLLOW);
  if (!fd) return std::nullopt;
  return scanOpenJournal(fd.get());
}

std::vector<UnfinishedJournal> FindUnfinishedJournals(std::span<const fs::path> cacheFolders) {
  // Whatever crashed before may have been packing too.
  RemoveLeftoversOfKilledPacks();
  // The list comes first; folder entries are made absolute and normalised so they can match list
  // entries.
  std::vector<fs::path> candidates = PruneUnfinishedJournalList();
  for (const fs::path& folder : cacheFolders) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (hasJournalName(it->path())) candidates.push_back(fs::absolute(it->path()).lexically_normal());
    }
  }
  std::set<std::string> seen;
  std::vector<UnfinishedJournal> found;
  for (const fs::path& journal : candidates) {
    std::error_code ec;
    // Comparing canonical paths lets a journal reached through both the list and a folder count
    // once; when canonicalising fails the path itself is the key.
    const fs::path canonical = fs::weakly_canonical(journal, ec);
    if (!seen.insert((ec ? journal : canonical).string()).second) continue;
    std::string error;
    platform::UniqueFd fd = openJournal(journal, O_RDONLY, error);
    // Journals that cannot be opened, are no plain files or are held by a running recording are
    // left out without a word.
    if (!fd || isLive(fd.get())) continue;
    const std::optional<JournalScan> scan = scanOpenJournal(fd.get());
    if (!scan) continue;
    UnfinishedJournal entry;
    entry.journal = journal;
    entry.sizeBytes = scan->sizeBytes;
    entry.completeFrames = scan->frames;
    entry.completeBytes = scan->completeBytes;
    if (auto description = ReadJournalSettings(JournalSettingsPath(journal))) {
      entry.description = std::move(*description);
      entry.described = true;
    } else {
      // With no readable settings file, the name comes from the journal's own name and the start
      // time from its modification time.
      entry.description.fileName = fileNameOf(journal);
      struct stat st {};
      if (::fstat(fd.get(), &st) == 0) entry.description.startTime = st.st_mtime;
    }
    found.push_back(std::move(entry));
  }
  // A stable sort keeps the candidate order for journals with the same start time.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.description.startTime < b.description.startTime;
  });
  return found;
}

JournalTrim TrimJournal(const fs::path& journal) {
  JournalTrim trim;
  platform::UniqueFd fd = openJournal(journal, O_RDWR, trim.error);
  if (!fd) return trim;
  // An exclusive lock fails while any other lock, shared or exclusive, is held on the journal.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    trim.error = journal.string() + " belongs to a recording that is still running";
    return trim;
  }
  const std::optional<JournalScan> scan = scanOpenJournal(fd.get());
  if (!scan) {
    trim.error = "cannot read " + journal.string() + ": " + platform::errnoText();
    return trim;
  }
  if (scan->completeBytes < scan->sizeBytes) {
    // Only a torn last frame is cut; fdatasync makes the new size durable before the journal is
    // packed.
    if (::ftruncate(fd.get(), static_cast<off_t>(scan->completeBytes)) != 0 || ::fdatasync(fd.get()) != 0) {
      trim.error = "cannot cut " + journal.string() + ": " + platform::errnoText();
      return trim;
    }
  }
  trim.ok = true;
  trim.frames = scan->frames;
  trim.bytes = scan->completeBytes;
  trim.cutBytes = scan->sizeBytes - scan->completeBytes;
  return trim;
}

PackageResult RecoverJournal(const UnfinishedJournal& journal, const fs::path& saveFolder,
                             PackagingView& view) {
  const JournalTrim trim = TrimJournal(journal.journal);
  if (!trim.ok) return failure(trim.error, journal.journal, view);
  // An explicit save folder wins over the one stored with the journal.
  const fs::path folder = saveFolder.empty() ? journal.description.saveFolder : saveFolder;
  if (folder.empty()) return failure("no save folder is known for it", journal.journal, view);
  if (!FolderExists(folder.string())) CreateFolderPath(folder.string());
  const std::string& own = journal.description.fileName;
  // Its own name when that can still be had: plain, short enough for the
  // folder, no file of that name and no running recording about to make one.
  const bool ownIsFree = IsPlainFileName(own) && own.size() <= MaxRecordingNameBytes(folder) &&
                         !RecordingFileExists(folder, own) && !IsRecordingNameClaimed(folder, own);
  // When the own name is taken, NextFreeRecordingName picks the lowest free numbered name, so
  // recovery never collides with an existing file.
  const std::string name = ownIsFree ? own : NextFreeRecordingName(folder);

  codec::RecordingStream stream;
  if (!stream.adoptJournal(journal.journal)) return failure(stream.lastError(), journal.journal, view);
  PackageRequest request;
  request.cacheFolder = journal.journal.parent_path();
  request.saveFolder = folder;
  request.fileName = name;
  request.settings = journal.description.settings;
  request.replaceExisting = false;
  return PackageRecording(stream, request, view);
}

bool DiscardJournal(const fs::path& journal) {
  if (!hasJournalName(journal)) return false;
  std::string error;
  platform::UniqueFd fd = openJournal(journal, O_RDONLY, error);
  struct stat st {};
  // Something that is no plain file (a FIFO, a link) is not ours to delete.
  if (!fd && ::lstat(journal.c_str(), &st) == 0) return false;
  if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  // Missing already: its settings file and list entry go all the same.
  forgetJournalFiles(journal);
  return true;
}

void ForgetFinishedJournal(const fs::path& journal) { forgetJournalFiles(journal); }

}  // namespace ostrel::recording
