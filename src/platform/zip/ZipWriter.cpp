/*
 * Writes a ZIP archive in one pass. writeZipArchive first opens every file source and sums the
 * declared sizes for progress. For each member it then writes a local header with placeholder CRC
 * and packed size, streams the data through compressMember, and writes that header again in place
 * once the real values are known. The WrittenMember records gathered on the way become the central
 * directory and end records, appended after the last member's data.
 */
#include "platform/zip/ZipWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/files/FileIo.h"
#include "platform/text/GbkText.h"
#include "platform/zip/MemberCompressor.h"
#include "platform/zip/ZipLayout.h"

namespace ostrel::platform {

namespace {

using namespace zip;

constexpr uint32_t kVersionMadeBy = 0x0B17;
// Windows attribute bits for the central header's external attributes: archive is always set,
// read-only only when the owner cannot write the source.
constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeArchive = 0x20;
// Below the 32-bit size fields with room for deflate's growth on stored data.
constexpr uint64_t kZip64From = 0xF0000000u;

// Seconds since the epoch; the "UT" extra keeps only their low 32 bits.
struct FileTimes {
  time_t modified = 0;
  time_t accessed = 0;
  time_t created = 0;
};

// In-memory members keep the default attributes, archive only, and take their times from the
// moment of writing.
struct SourceInfo {
  uint64_t size = 0;
  FileTimes times;
  uint32_t attributes = kAttributeArchive;
};

// Asks statx about the open descriptor itself (empty path with AT_EMPTY_PATH) and refuses anything
// but a regular file. The creation time falls back to the change time when the filesystem reports
// no birth time.
bool statSource(int fd, SourceInfo& info) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  if (!S_ISREG(sx.stx_mode)) return false;
  info.size = sx.stx_size;
  info.times.modified = static_cast<time_t>(sx.stx_mtime.tv_sec);
  info.times.accessed = static_cast<time_t>(sx.stx_atime.tv_sec);
  info.times.created =
      static_cast<time_t>((sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec);
  info.attributes = kAttributeArchive | ((sx.stx_mode & S_IWUSR) ? 0 : kAttributeReadOnly);
  return true;
}

// Packs local time into the 32-bit DOS form: years since 1980 from bit 25, month from 21, day from
// 16, hour from 11, minute from 5, and seconds halved in the low bits, so 14:30:41 stores hour 14,
// minute 30 and 20.
uint32_t dosDateTime(time_t when) {
  struct tm t {};
  localtime_r(&when, &t);
  if (t.tm_year < 80) return (1 << 21) | (1 << 16);  // 1980-01-01, the earliest DOS date
  return static_cast<uint32_t>(((t.tm_year - 80) << 25) | ((t.tm_mon + 1) << 21) | (t.tm_mday << 16) |
                               (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

// Little-endian, low byte first; only the low 16 bits survive, so callers pass lengths already
// known to fit, such as the name length checked in writeZipArchive.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// "UT" extended timestamp: all three times locally, the modification time centrally.
std::vector<uint8_t> timestampExtra(const FileTimes& times, bool local) {
  std::vector<uint8_t> extra;
  put16(extra, 0x5455);
  // Data size: 13 locally is the flag byte plus three 32-bit times; 5 centrally is the flag plus
  // one time.
  put16(extra, local ? 13 : 5);
  // Flags 7 announce modification, access and creation times; the central copy keeps the same
  // flags but carries only the first.
  extra.push_back(7);
  put32(extra, static_cast<uint32_t>(times.modified));
  if (local) {
    put32(extra, static_cast<uint32_t>(times.accessed));
    put32(extra, static_cast<uint32_t>(times.created));
  }
  return extra;
}

}  // namespace

// The reader captures only the span, not the bytes. Its bounds test never forms offset + size, so
// it cannot wrap: with 10 bytes, offset 8 and 3 wanted, 3 > 2 refuses the read.
ZipMemberSource zipMemberFromBytes(std::string name, std::span<const uint8_t> bytes) {
  ZipMemberSource member;
  member.name = std::move(name);
  member.size = bytes.size();
  member.read = [bytes](uint64_t offset, std::span<uint8_t> into) {
    if (offset > bytes.size() || into.size() > bytes.size() - offset) return false;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return true;
  };
  return member;
}

// A reader-backed member reports its declared size; a file member asks the filesystem now, and an
// error gives nothing.
std::optional<uint64_t> zipMemberSize(const ZipMemberSource& member) {
  if (member.read) return member.size;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(member.file, ec);
  if (ec) return std::nullopt;
  return size;
}

// Matches the suffix case-insensitively, lowering only ASCII A–Z, so "DATA.ZIP" is stored. Any
// name ending in ".z" matches too, whatever comes before it.
bool zipStoresUncompressed(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kStored = {".z",   ".zip", ".zoo", ".arc",
                                                              ".lzh", ".arj", ".gz",  ".tgz"};
  for (std::string_view ext : kStored) {
    if (name.size() < ext.size()) continue;
    const std::string_view tail = name.substr(name.size() - ext.size());
    bool same = true;
    for (std::size_t i = 0; i < ext.size() && same; ++i) {
      const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
      same = c == ext[i];
    }
    if (same) return true;
  }
  return false;
}

namespace {

void put64(std::vector<uint8_t>& out, uint64_t v) {
  put32(out, static_cast<uint32_t>(v));
  put32(out, static_cast<uint32_t>(v >> 32));
}

// What is kept per member so its local header can be written twice and its central header once at
// the end; method 8 is deflate and 0 is stored.
struct WrittenMember {
  std::string storedName;
  uint16_t method = 8;
  uint32_t dosTime = 0;
  uint32_t crc = 0;
  uint64_t packed = 0;
  uint64_t size = 0;
  uint64_t localOffset = 0;
  bool zip64 = false;
  uint32_t attributes = 0;
  FileTimes times;
};

// One local header; CRC and sizes are filled in after the data (offsets 14..25).
std::vector<uint8_t> localHeader(const WrittenMember& m) {
  std::vector<uint8_t> h;
  std::vector<uint8_t> extra = timestampExtra(m.times, true);
  // The zip64 extra always holds both 64-bit sizes, so the header's length does not depend on the
  // values. That lets the second header overwrite the first byte for byte at localOffset.
  if (m.zip64) {
    put16(extra, 0x0001);
    put16(extra, 16);
    put64(extra, m.size);
    put64(extra, m.packed);
  }
  put32(h, kLocalSignature);
  // Version needed: 45 for zip64, otherwise 20.
  put16(h, m.zip64 ? 45 : 20);
  put16(h, 0);  // flag: sizes are in this header, names are not UTF-8
  put16(h, m.method);
  put32(h, m.dosTime);
  put32(h, m.crc);
  // With zip64 both 32-bit fields say kMax32 and the real sizes sit in the extra; packed
  // (compressed) size comes before the original size.
  put32(h, m.zip64 ? kMax32 : static_cast<uint32_t>(m.packed));
  put32(h, m.zip64 ? kMax32 : static_cast<uint32_t>(m.size));
  put16(h, static_cast<uint32_t>(m.storedName.size()));
  put16(h, static_cast<uint32_t>(extra.size()));
  h.insert(h.end(), m.storedName.begin(), m.storedName.end());
  h.insert(h.end(), extra.begin(), extra.end());
  return h;
}

// Unlike the local header, the central zip64 extra lists only the fields that reached kMax32, in
// the order size, packed, offset. A small member at a 5 GiB offset gets an 8-byte extra holding
// just the offset.
void appendCentralHeader(std::vector<uint8_t>& h, const WrittenMember& m) {
  std::vector<uint8_t> extra = timestampExtra(m.times, false);
  std::vector<uint8_t> wide;
  if (m.size >= kMax32) put64(wide, m.size);
  if (m.packed >= kMax32) put64(wide, m.packed);
  if (m.localOffset >= kMax32) put64(wide, m.localOffset);
  // Version 45 whenever the local header used zip64 or any central field overflowed.
  const bool zip64 = m.zip64 || !wide.empty();
  if (!wide.empty()) {
    put16(extra, 0x0001);
    put16(extra, static_cast<uint32_t>(wide.size()));
    extra.insert(extra.end(), wide.begin(), wide.end());
  }
  const auto narrow = [](uint64_t v) { return v >= kMax32 ? kMax32 : static_cast<uint32_t>(v); };
  put32(h, kCentralSignature);
  put16(h, kVersionMadeBy);
  put16(h, zip64 ? 45 : 20);
  put16(h, 0);
  put16(h, m.method);
  put32(h, m.dosTime);
  put32(h, m.crc);
  put32(h, narrow(m.packed));
  put32(h, narrow(m.size));
  put16(h, static_cast<uint32_t>(m.storedName.size()));
  put16(h, static_cast<uint32_t>(extra.size()));
  put16(h, 0);  // comment
  put16(h, 0);  // disk
  put16(h, 0);  // internal attributes
  // The attribute byte goes in the low bits of the external attributes; the upper 16 bits stay
  // zero.
  put32(h, m.attributes);
  put32(h, narrow(m.localOffset));
  h.insert(h.end(), m.storedName.begin(), m.storedName.end());
  h.insert(h.end(), extra.begin(), extra.end());
}

// Adds the zip64 end record and its locator only when the entry count, central size or central
// offset overflows the classic fields. The zip64 record directly follows the central directory, so
// its offset is centralOffset + centralSize.
void appendEnd(std::vector<uint8_t>& h, uint64_t entries, uint64_t centralOffset, uint64_t centralSize) {
  if (entries >= 0xFFFF || centralOffset >= kMax32 || centralSize >= kMax32) {
    const uint64_t end64Offset = centralOffset + centralSize;
    put32(h, kEnd64Signature);
    // Record size excludes the signature and this size field itself.
    put64(h, 44);
    put16(h, kVersionMadeBy);
    put16(h, 45);
    put32(h, 0);
    put32(h, 0);
    put64(h, entries);
    put64(h, entries);
    put64(h, centralSize);
    put64(h, centralOffset);
    put32(h, kEnd64LocatorSignature);
    put32(h, 0);
    put64(h, end64Offset);
    put32(h, 1);
  }
  put32(h, kEndSignature);
  put16(h, 0);
  put16(h, 0);
  // Classic fields saturate, so 70000 entries store 0xFFFF here while the zip64 record holds
  // 70000.
  put16(h, static_cast<uint32_t>(std::min<uint64_t>(entries, 0xFFFF)));
  put16(h, static_cast<uint32_t>(std::min<uint64_t>(entries, 0xFFFF)));
  put32(h, static_cast<uint32_t>(std::min<uint64_t>(centralSize, kMax32)));
  put32(h, static_cast<uint32_t>(std::min<uint64_t>(centralOffset, kMax32)));
  put16(h, 0);  // no archive comment
}

}  // namespace

// The container is written here rather than through minizip: minizip's raw
// mode still runs zlib's CRC over the deflated bytes and copies them through
// its own buffer, which costs a third of the packing speed.
ZipWriteResult writeZipArchive(const std::filesystem::path& archive, std::span<const ZipMemberSource> members,
                               const ZipProgress& progress) {
  ZipWriteResult result;
  // Returns a copy of result marked failed, so every early exit reads as return fail(...).
  const auto fail = [&result](std::string text) {
    result.ok = false;
    result.error = std::move(text);
    return result;
  };

  // Kept index-aligned with members: in-memory members push an empty descriptor, so sources[i]
  // always belongs to members[i].
  std::vector<UniqueFd> sources;
  std::vector<SourceInfo> infos(members.size());
  uint64_t total = 0;
  const time_t now = ::time(nullptr);
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].read) {
      infos[i].size = members[i].size;
      infos[i].times = {now, now, now};
      sources.emplace_back();
    } else {
      UniqueFd fd = openRegularFile(members[i].file, O_RDONLY);
      if (!fd || !statSource(fd.get(), infos[i])) return fail("cannot read " + members[i].file.string());
      sources.push_back(std::move(fd));
    }
    // The total is only for progress and counts declared sizes before compression.
    total += infos[i].size;
  }

  UniqueFd out(::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out) return fail("cannot create " + archive.string() + ": " + errnoText());
  const auto writeFailed = [&] { return fail("cannot write " + archive.string() + ": " + errnoText()); };

  std::vector<WrittenMember> written;
  uint64_t position = 0;
  uint64_t done = 0;
  if (progress) progress(0, total);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const SourceInfo& info = infos[i];
    WrittenMember m;
    // The length is checked after conversion, because GBK bytes differ from UTF-8 bytes (a Chinese
    // character takes three in UTF-8 and two in GBK).
    m.storedName = utf8ToGbk(members[i].name);
    m.method = zipStoresUncompressed(members[i].name) ? 0 : 8;
    m.dosTime = static_cast<uint32_t>(dosDateTime(info.times.modified));
    m.size = info.size;
    m.localOffset = position;
    // zip64 is decided from the source size before packing, because the local header's length is
    // fixed once written.
    m.zip64 = info.size >= kZip64From;
    m.attributes = info.attributes;
    m.times = info.times;
    if (m.storedName.size() > 0xFFFF) return fail("member name too long: " + members[i].name);

    // Written with CRC and packed size still zero, reserving the header's place before the data.
    std::vector<uint8_t> header = localHeader(m);
    if (!writeAll(out.get(), header)) return writeFailed();
    position += header.size();
    // pread at absolute offsets, so the descriptor's own position does not matter.
    const ZipMemberReader fromFile = [&source = sources[i]](uint64_t offset, std::span<uint8_t> into) {
      return preadAll(source.get(), into, offset);
    };
    // Progress runs across all members: memberDone counts within this member and is added to the
    // bytes of those before.
    const uint64_t before = done;
    const CompressedMember packed = compressMember(
        members[i].read ? members[i].read : fromFile, info.size, m.method == 8,
        [&out](std::span<const uint8_t> data) { return writeAll(out.get(), data); },
        [&](uint64_t memberDone) {
          done = before + memberDone;
          if (progress) progress(done, total);
        });
    if (packed.failure == CompressedMember::Failure::Write) return writeFailed();
    if (packed.failure == CompressedMember::Failure::Read)
      return fail("cannot read the member " + members[i].name);
    m.crc = packed.crc;
    m.packed = packed.packed;
    if (!m.zip64 && m.packed >= kMax32)
      return fail("member " + members[i].name + " grew past 4 GiB when packed");
    // The final CRC and sizes go into the local header, so no data descriptor is needed.
    header = localHeader(m);
    // pwrite leaves the descriptor's position at the end of the data, so the next member follows
    // on.
    if (!pwriteAll(out.get(), header, m.localOffset)) return writeFailed();
    position += m.packed;
    written.push_back(std::move(m));
  }
  std::vector<uint8_t> tail;
  for (const auto& m : written) appendCentralHeader(tail, m);
  const uint64_t centralSize = tail.size();
  // The central directory starts at position, directly after the last member's data.
  appendEnd(tail, written.size(), position, centralSize);
  // The close result is checked too, so write errors reported only at close still fail the
  // archive.
  if (!writeAll(out.get(), tail) || !out.close()) return writeFailed();
  result.ok = true;
  return result;
}

}  // namespace ostrel::platform
