#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/ByteSource.h"
#include "platform/files/UniqueFd.h"
#include "platform/zip/ZipDirectory.h"

// Reads recording files and any other plain ZIP archive. Archives are
// untrusted: the directory is read by hand and refused when two members share
// bytes or a member reaches into the directory; member names that would leave
// the target folder are refused; sizes are checked against the archive's
// headers and a limit before anything is read (each member also against a
// ceiling for its name, so that a small archive cannot claim to hold
// gigabytes where kilobytes belong); and a member that inflates past its
// stated size stops the read. Members the caller does not take are listed,
// never read.
namespace ostrel::platform {

// A ceiling for the member that lands at one relative path ("/" between
// folders, UTF-8, compared exactly).
struct MemberLimit {
  std::string name;
  uint64_t maxBytes = 0;
};

struct UnzipLimits {
  uint64_t maxTotalBytes = uint64_t{16} << 30;
  uint64_t maxMembers = 4096;
  // Members named here may be no larger than their own ceiling, all others
  // no larger than maxOtherMemberBytes; every member taken counts toward the total.
  std::vector<MemberLimit> memberLimits = {};
  uint64_t maxOtherMemberBytes = UINT64_MAX;
  // Whether members not named in memberLimits are taken at all. Those not
  // taken are only listed: never read or unpacked, held to no ceiling and no
  // part of the total.
  bool takeOtherMembers = true;
};

// Why an unpack failed: the file is no ZIP archive at all, the archive is
// damaged or refused, or the target folder would not take its members.
enum class UnzipFailure { None, NotAnArchive, Damaged, TargetUnwritable };

// One member as the archive's directory lists it.
struct ZipMember {
  std::string name;                // UTF-8; GBK unless the archive marks the name UTF-8
  std::filesystem::path relative;  // where it lands in an unpack folder
  uint64_t size = 0;               // as the directory states it
  bool folder = false;
  bool taken = false;  // read under the limits; the others are only listed
  ZipDirectoryEntry place;
};

// An archive open for reading, its directory checked.
class ZipArchiveReader {
 public:
  // Nothing when `archive` is no archive or is refused; then `error` says
  // why in a sentence that names it, and `failure` which kind of reason.
  static std::optional<ZipArchiveReader> open(const std::filesystem::path& archive, const UnzipLimits& limits,
                                              std::string& error, UnzipFailure* failure = nullptr);

  // Every member of the directory, in archive order.
  const std::vector<ZipMember>& members() const { return members_; }
  // The file taken that lands at `relativeName` ("Config", "a/b"), or null;
  // of several, the last, which is the one an unpack leaves there.
  const ZipMember* find(std::string_view relativeName) const;
  // Streams a member taken to `sink`, checking its size and CRC. None, or
  // Damaged, or TargetUnwritable when the sink refused the bytes.
  UnzipFailure read(const ZipMember& member, const std::function<bool(std::span<const uint8_t>)>& sink,
                    std::string& error) const;
  // A member taken as bytes inflated anew on each pass straight from the
  // archive, which the source keeps open; nothing is written anywhere.
  std::unique_ptr<ByteSource> stream(const ZipMember& member) const;

 private:
  ZipArchiveReader() = default;
  std::string describe(const ZipMember& member) const;

  std::filesystem::path path_;
  std::shared_ptr<const UniqueFd> file_;
  std::vector<ZipMember> members_;
};

struct UnzipResult {
  bool ok = false;
  UnzipFailure failure = UnzipFailure::None;
  std::string error;
  // Files written, in archive order, so a caller can remove exactly these.
  std::vector<std::filesystem::path> written;
};

// Unpacks every member taken into `folder` (created when missing), replacing
// files of the same name.
UnzipResult unpackZipArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                             const UnzipLimits& limits = {});

// Streams the member taken that lands at `name` (UTF-8) to `sink` without
// unpacking it.
bool readZipMember(const std::filesystem::path& archive, std::string_view name,
                   const std::function<bool(std::span<const uint8_t>)>& sink, std::string* error = nullptr,
                   const UnzipLimits& limits = {});

// The relative path a member name stands for, or nothing when the name is
// empty, absolute, holds a backslash, a drive prefix or a ".." component.
std::optional<std::filesystem::path> safeMemberPath(std::string_view utf8Name);

}  // namespace ostrel::platform
