#include "recording/PackageRecording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/files/FileIo.h"
#include "platform/zip/ZipWriter.h"
#include "recording/RecordingJournal.h"
#include "recording/RecordingNames.h"
#include "recording/TemporaryArchive.h"

namespace ostrel::recording {

namespace {

namespace fs = std::filesystem;

bool folderIsEmpty(const fs::path& folder) {
  std::error_code ec;
  return fs::is_empty(folder, ec) && !ec;
}

// A folder for the files of a recording that could not be packed: file name
// + "Temp" (the name shortened to fit), or the first free variant of it when
// files of an earlier failure are kept there.
std::optional<fs::path> makeKeepFolder(const fs::path& parent, const std::string& fileName) {
  constexpr std::string_view kSuffix = "Temp";
  constexpr std::size_t kNumberRoom = 3;
  const std::string stem =
      ShortenedToFit(parent, fileName, kSuffix.size() + kNumberRoom) + std::string(kSuffix);
  for (int n = 1; n < 1000; ++n) {
    const fs::path folder = parent / (stem + (n == 1 ? "" : std::to_string(n)));
    if (::mkdir(folder.c_str(), 0755) == 0) return folder;
    if (errno != EEXIST) return std::nullopt;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(folder, ec)) && folderIsEmpty(folder)) return folder;
  }
  return std::nullopt;
}

// The data member read straight from the stream: journal file and memory alike.
platform::ZipMemberSource streamMember(const codec::RecordingStream& stream) {
  platform::ZipMemberSource member;
  member.name = std::string(kDataMemberName);
  member.size = stream.size();
  member.read = [&stream](uint64_t offset, std::span<uint8_t> into) { return stream.readAt(offset, into); };
  return member;
}

// Writes the members into a new folder in the first of `parents` that takes
// them; the folder, or nothing.
std::optional<fs::path> keepMembers(std::span<const platform::ZipMemberSource> members,
                                    std::initializer_list<fs::path> parents, const std::string& fileName) {
  std::vector<uint8_t> block(std::size_t{4} << 20);
  for (const fs::path& parent : parents) {
    if (parent.empty()) continue;
    if (!FolderExists(parent.string())) CreateFolderPath(parent.string());
    const std::optional<fs::path> folder = makeKeepFolder(parent, fileName);
    if (!folder) continue;
    bool whole = true;
    for (const platform::ZipMemberSource& member : members) {
      platform::UniqueFd out(::open((*folder / member.name).c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
      whole = static_cast<bool>(out);
      for (uint64_t offset = 0; whole && offset < member.size;) {
        const auto n = static_cast<std::size_t>(std::min<uint64_t>(member.size - offset, block.size()));
        const std::span<uint8_t> piece = std::span(block).first(n);
        whole = member.read(offset, piece) && platform::writeAll(out.get(), piece);
        offset += n;
      }
      whole = out.close() && whole;
      if (!whole) break;
    }
    if (whole && platform::syncToDisk(*folder)) return folder;
    std::error_code ec;
    for (const platform::ZipMemberSource& member : members) fs::remove(*folder / member.name, ec);
    ::rmdir(folder->c_str());
  }
  return std::nullopt;
}

void failKeepingJournal(PackageResult& result, std::string error, const fs::path& journal) {
  result.ok = false;
  result.error = std::move(error);
  result.keptJournal = journal;
  result.caption = std::string(kFailedCaption);
  result.message = "生成Orec失败,录制数据已保留在:" + journal.string() +
                   "\n程序下次启动时会再次提供保存,也可以用 ostrel recover 保存。\n" + result.error;
}

void failKeepingFolder(PackageResult& result, std::string error, const fs::path& kept) {
  result.ok = false;
  result.error = std::move(error);
  result.keptFolder = kept;
  result.caption = std::string(kFailedCaption);
  if (kept.empty()) {
    result.message = "生成Orec失败,录制数据仍在内存中:" + result.error;
  } else {
    result.message = "生成Orec失败,录制数据已保留在:" + kept.string() + "\n" + result.error;
  }
}

}  // namespace

std::string FormatKilobytes(int64_t bytes) {
  const long long thousandths = std::llround(static_cast<double>(bytes) * 1000.0 / 1024.0);
  const unsigned long long magnitude = static_cast<unsigned long long>(std::llabs(thousandths));
  const std::string digits = std::to_string(magnitude / 1000);
  std::string whole;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) whole.push_back(',');
    whole.push_back(digits[i]);
  }
  std::string fraction = std::to_string(magnitude % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  std::string text(thousandths < 0 ? "-" : "");
  text.append(whole).append(".").append(fraction);
  return text;
}

PackageResult PackageRecording(codec::RecordingStream& stream, const PackageRequest& request,
                               PackagingView& view) {
  PackageResult result;
  if (request.closeGrabber) request.closeGrabber();
  view.refreshPreview();
  if (!FolderExists(request.saveFolder.string())) CreateFolderPath(request.saveFolder.string());

  const auto finish = [&]() -> PackageResult {
    result.nextFileName = NextFreeRecordingName(request.saveFolder);
    view.showResult(result);
    return result;
  };

  // The archive is written from where the recording already is (the journal
  // and whatever the disk refused, in memory), and Config and Music from
  // memory: packing needs room in the save folder only, never in the cache.
  const std::string config = MakeRecordingConfig(request.settings).serialize();
  const std::span<const uint8_t> configBytes(reinterpret_cast<const uint8_t*>(config.data()), config.size());
  std::vector<platform::ZipMemberSource> members = {
      streamMember(stream), platform::zipMemberFromBytes(std::string(kConfigMemberName), configBytes)};
  std::optional<std::vector<uint8_t>> sound;

  // Nothing recorded is dropped: a journal that holds the whole recording
  // stays for recovery; otherwise the members are written into a folder of
  // the cache or, failing that, of the save folder; only when neither takes
  // them does the stream stay in memory for the caller.
  const auto failWith = [&](std::string error) {
    if (stream.journaling() && stream.flushJournal()) {
      const fs::path journal = stream.journalPath();
      stream.releaseJournal();
      failKeepingJournal(result, std::move(error), journal);
      return finish();
    }
    // A name that is no plain file name could lead anywhere: such a stream stays in memory.
    const std::optional<fs::path> kept =
        IsPlainFileName(request.fileName)
            ? keepMembers(members, {request.cacheFolder, request.saveFolder}, request.fileName)
            : std::nullopt;
    if (kept) {
      const fs::path journal = stream.journalPath();
      stream.clear();
      if (!journal.empty()) ForgetFinishedJournal(journal);
    }
    failKeepingFolder(result, std::move(error), kept.value_or(fs::path()));
    return finish();
  };

  if (!IsPlainFileName(request.fileName)) {
    return failWith("the file name \"" + request.fileName + "\" is not one plain file name");
  }
  if (request.fileName.size() > MaxRecordingNameBytes(request.saveFolder)) {
    return failWith("the file name \"" + request.fileName + "\" is too long for " +
                    request.saveFolder.string());
  }

  view.setHint(kHintWritingData);
  // Best effort: the archive reads what the journal refused from memory.
  if (stream.journaling()) stream.flushJournal();
  view.setProgress(10);

  view.setHint(kHintWritingConfig);
  view.setProgress(20);

  if (request.takeSound) sound = request.takeSound();
  if (sound) members.push_back(platform::zipMemberFromBytes(std::string(kMusicMemberName), *sound));

  // An archive begun without room would only fail at its end; refuse before it.
  if (auto noRoom = ArchiveRoomShortage(request.freeSpace, request.saveFolder, members)) {
    return failWith(std::move(*noRoom));
  }

  view.setHint(kHintWritingArchive);
  int lastPosition = 20;
  const auto progress = [&](uint64_t done, uint64_t total) {
    const int position = 20 + static_cast<int>(total == 0 ? 100 : done * 100 / total);
    if (position != lastPosition) view.setProgress(lastPosition = position);
  };
  const fs::path target = RecordingFilePath(request.saveFolder, request.fileName);
  const ArchiveWriter& writer =
      request.writeArchive ? request.writeArchive : ArchiveWriter(platform::writeZipArchive);
  const platform::ZipWriteResult zipped =
      WriteArchiveInPlace(writer, target, members, progress, request.replaceExisting);
  if (!zipped.ok) return failWith(zipped.error);
  if (lastPosition != 120) view.setProgress(120);

  std::error_code ec;
  const auto size = fs::file_size(target, ec);
  result.ok = true;
  result.recordingFile = target;
  result.sizeBytes = ec ? -1 : static_cast<int64_t>(size);
  result.caption = std::string(kDoneCaption);
  result.message = "生成Orec完毕,大小:" + FormatKilobytes(result.sizeBytes) + "Kb";

  const fs::path journal = stream.journalPath();
  stream.clear();
  if (!journal.empty()) ForgetFinishedJournal(journal);
  return finish();
}

}  // namespace ostrel::recording
