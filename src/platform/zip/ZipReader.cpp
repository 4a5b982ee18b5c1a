/*
 * Opens a ZIP archive, checks it and every member it will take against UnzipLimits, then reads or
 * unpacks members through ZipMemberStream. open() rejects anything that is not a regular file
 * starting with a local header, reads the directory and converts names to UTF-8. It maps each name
 * to a relative path with safeMemberPath and marks which members are taken. The returned reader
 * shares its file descriptor with every stream it makes. unpackZipArchive and readZipMember both
 * build on open() and on read(), which copies one member to a sink.
 */
#include "platform/zip/ZipReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/files/FileIo.h"
#include "platform/text/GbkText.h"
#include "platform/zip/ZipMemberStream.h"

namespace ostrel::platform {

namespace {

constexpr uint16_t kEncryptedFlag = 1u;
constexpr uint16_t kUtf8NamesFlag = 1u << 11;
constexpr uint64_t kReadBlock = uint64_t{1} << 20;

// The first named limit whose name matches wins; any other member gets maxOtherMemberBytes.
uint64_t memberCeiling(const UnzipLimits& limits, std::string_view name) {
  for (const MemberLimit& limit : limits.memberLimits) {
    if (limit.name == name) return limit.maxBytes;
  }
  return limits.maxOtherMemberBytes;
}

bool namedInLimits(const UnzipLimits& limits, std::string_view name) {
  for (const MemberLimit& limit : limits.memberLimits) {
    if (limit.name == name) return true;
  }
  return false;
}

}  // namespace

// Splits on '/', drops empty and '.' parts, and refuses any '..' part or a colon in the first
// part: "a//./b/" gives a/b, "./Config" gives Config, and "a/../b" and "./" give nothing.
std::optional<std::filesystem::path> safeMemberPath(std::string_view utf8Name) {
  if (utf8Name.empty() || utf8Name.front() == '/' || utf8Name.find('\\') != std::string_view::npos ||
      utf8Name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::filesystem::path relative;
  std::size_t start = 0;
  bool first = true;
  // Looping while start <= size also visits the empty part after a trailing '/'; start then passes
  // size and the loop ends.
  while (start <= utf8Name.size()) {
    std::size_t end = utf8Name.find('/', start);
    if (end == std::string_view::npos) end = utf8Name.size();
    const std::string_view part = utf8Name.substr(start, end - start);
    start = end + 1;
    if (part == "..") return std::nullopt;
    if (first && part.find(':') != std::string_view::npos) return std::nullopt;
    first = false;
    if (part.empty() || part == ".") continue;
    relative /= std::string(part);
  }
  if (relative.empty()) return std::nullopt;
  return relative;
}

std::optional<ZipArchiveReader> ZipArchiveReader::open(const std::filesystem::path& archive,
                                                       const UnzipLimits& limits, std::string& error,
                                                       UnzipFailure* failure) {
  // Every refusal sets the kind, when one is asked for, and an error led by the archive's path.
  const auto refuse = [&](UnzipFailure kind, const std::string& why) {
    if (failure) *failure = kind;
    error = archive.string() + " " + why;
    return std::nullopt;
  };
  if (failure) *failure = UnzipFailure::None;
  // Never blocks: a FIFO under a recording's name is no recording.
  UniqueFd fd = openRegularFile(archive, O_RDONLY);
  struct stat st {};
  // openRegularFile's EINVAL is reported as not a recording; other errors are reported as
  // unreadable.
  if (!fd && errno == EINVAL) return refuse(UnzipFailure::NotAnArchive, "is not a recording file");
  if (!fd || ::fstat(fd.get(), &st) != 0)
    return refuse(UnzipFailure::NotAnArchive, "cannot be read: " + errnoText());
  std::array<uint8_t, 4> head{};
  // The first four bytes must be a local header's signature.
  if (!S_ISREG(st.st_mode) || !preadAll(fd.get(), head, 0) || head != std::array<uint8_t, 4>{'P', 'K', 3, 4})
    return refuse(UnzipFailure::NotAnArchive, "is not a recording file (no ZIP header)");

  std::vector<ZipDirectoryEntry> entries;
  std::string problem;
  if (!readZipDirectory(fd.get(), static_cast<uint64_t>(st.st_size), limits.maxMembers, entries, problem))
    return refuse(UnzipFailure::Damaged, problem);

  ZipArchiveReader reader;
  reader.path_ = archive;
  // Shared so that streams made by stream() keep the descriptor open after the reader itself is
  // gone.
  reader.file_ = std::make_shared<const UniqueFd>(std::move(fd));
  uint64_t total = 0;
  for (ZipDirectoryEntry& entry : entries) {
    ZipMember member;
    member.name = (entry.flags & kUtf8NamesFlag) ? entry.rawName : gbkToUtf8(entry.rawName);
    member.size = entry.size;
    member.folder = !member.name.empty() && member.name.back() == '/';
    const auto relative = safeMemberPath(member.name);
    // Checks the raw bytes for NUL as well as the converted name.
    if (entry.rawName.find('\0') != std::string::npos || !relative)
      return refuse(UnzipFailure::Damaged, "holds a member name that leaves its folder: " + member.name);
    member.relative = *relative;
    // By the name it lands under: "./Config" is the settings file as well.
    const std::string landsAt = member.relative.generic_string();
    // Members neither named in the limits nor allowed by takeOtherMembers stay listed, but they
    // skip the checks below and are skipped by find and by unpacking.
    member.taken = limits.takeOtherMembers || namedInLimits(limits, landsAt);
    if (member.taken && !member.folder) {
      if (entry.flags & kEncryptedFlag)
        return refuse(UnzipFailure::Damaged, "holds an encrypted member: " + member.name);
      if (entry.method != 0 && entry.method != 8)
        return refuse(UnzipFailure::Damaged, "holds a member packed in a way we cannot read: " + member.name);
      // A stored member's data is its bytes, so the two sizes must agree.
      if (entry.method == 0 && entry.compressedSize != entry.size)
        return refuse(UnzipFailure::Damaged, "is damaged (its member " + member.name + " has two sizes)");
      if (entry.size > memberCeiling(limits, landsAt)) {
        return refuse(UnzipFailure::Damaged, "is damaged: its member " + member.name + " claims " +
                                                 std::to_string(entry.size) +
                                                 " bytes, more than such a member can hold");
      }
      total += entry.size;
      // Both the single entry and the running sum over taken files are held to maxTotalBytes.
      if (entry.size > limits.maxTotalBytes || total > limits.maxTotalBytes)
        return refuse(UnzipFailure::Damaged, "unpacks to more than the allowed size");
    }
    member.place = std::move(entry);
    reader.members_.push_back(std::move(member));
  }
  return reader;
}

const ZipMember* ZipArchiveReader::find(std::string_view relativeName) const {
  // The last one, as when all are unpacked into one folder in turn.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->taken && !it->folder && it->relative.generic_string() == relativeName) return &*it;
  }
  return nullptr;
}

std::string ZipArchiveReader::describe(const ZipMember& member) const {
  return "the member " + member.name + " of " + path_.string();
}

UnzipFailure ZipArchiveReader::read(const ZipMember& member,
                                    const std::function<bool(std::span<const uint8_t>)>& sink,
                                    std::string& error) const {
  ZipMemberStream stream(file_, member.place, describe(member));
  // One byte more than a small member states shows at once that it runs on.
  std::vector<uint8_t> buffer(
      static_cast<std::size_t>(member.size < kReadBlock ? member.size + 1 : kReadBlock));
  for (;;) {
    const auto got = stream.read(buffer);
    if (!got) {
      error = stream.failure();
      return UnzipFailure::Damaged;
    }
    // With a buffer of at least one byte, zero comes only after the end has passed the size and
    // CRC checks.
    if (*got == 0) return UnzipFailure::None;
    if (!sink(std::span<const uint8_t>(buffer.data(), *got))) {
      // A sink that returns false is taken as a write failure and reported with the current errno.
      error = "cannot store " + describe(member) + ": " + errnoText();
      return UnzipFailure::TargetUnwritable;
    }
  }
}

std::unique_ptr<ByteSource> ZipArchiveReader::stream(const ZipMember& member) const {
  return std::make_unique<ZipMemberStream>(file_, member.place, describe(member));
}

// Opens the archive, makes the folder and checks free space against the sum of the taken members'
// sizes. It then writes each taken member to a new file, stopping at the first failure.
UnzipResult unpackZipArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                             const UnzipLimits& limits) {
  UnzipResult result;
  const auto reader = ZipArchiveReader::open(archive, limits, result.error, &result.failure);
  if (!reader) return result;
  const auto failed = [&result](UnzipFailure failure, std::string error) {
    result.failure = failure;
    if (!error.empty()) result.error = std::move(error);
    return result;
  };

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) {
    return failed(UnzipFailure::TargetUnwritable, "cannot create the folder " + folder.string());
  }
  uint64_t total = 0;
  for (const ZipMember& member : reader->members()) total += member.taken ? member.size : 0;
  struct statvfs fs {};
  // When statvfs fails the space check is skipped; the available space is f_bavail blocks of
  // f_frsize bytes.
  if (::statvfs(folder.c_str(), &fs) == 0 && static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < total) {
    return failed(UnzipFailure::TargetUnwritable,
                  "not enough free space in " + folder.string() + " to unpack " + archive.string());
  }

  for (const ZipMember& member : reader->members()) {
    if (!member.taken) continue;
    const std::filesystem::path target = folder / member.relative;
    if (member.folder) {
      std::filesystem::create_directories(target, ec);
      continue;
    }
    std::filesystem::create_directories(target.parent_path(), ec);
    // Replace whatever is there, a link included, by a new plain file.
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
      return failed(UnzipFailure::TargetUnwritable, "cannot replace " + target.string() + ": " + errnoText());
    }
    // O_EXCL with O_NOFOLLOW makes the open fail rather than reuse or follow anything that appears
    // at the path after the unlink.
    UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out) {
      return failed(UnzipFailure::TargetUnwritable, "cannot create " + target.string() + ": " + errnoText());
    }
    UnzipFailure failure = reader->read(
        member, [&out](std::span<const uint8_t> b) { return writeAll(out.get(), b); }, result.error);
    // A close failure is reported only when the read succeeded, so the first error is the one
    // kept.
    if (!out.close() && failure == UnzipFailure::None) {
      result.error = "cannot write " + target.string() + ": " + errnoText();
      failure = UnzipFailure::TargetUnwritable;
    }
    // The partial file is removed; the error is already in result.error, from read() or from the
    // close check.
    if (failure != UnzipFailure::None) {
      ::unlink(target.c_str());
      return failed(failure, {});
    }
    // Only complete files are listed.
    result.written.push_back(target);
  }
  result.ok = true;
  return result;
}

// Looks the member up by the relative name it would land under, so "Config" also finds "./Config".
// When no `error` is given, messages go to a local string.
bool readZipMember(const std::filesystem::path& archive, std::string_view name,
                   const std::function<bool(std::span<const uint8_t>)>& sink, std::string* error,
                   const UnzipLimits& limits) {
  std::string localError;
  std::string& message = error ? *error : localError;
  const auto reader = ZipArchiveReader::open(archive, limits, message);
  if (!reader) return false;
  if (const ZipMember* member = reader->find(name))
    return reader->read(*member, sink, message) == UnzipFailure::None;
  message = archive.string() + " has no member " + std::string(name);
  return false;
}

}  // namespace ostrel::platform
