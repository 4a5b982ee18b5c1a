#include "platform/zip/ZipDirectory.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <span>

#include "platform/files/FileIo.h"
#include "platform/zip/ZipLayout.h"

namespace ostrel::platform {

namespace {

using namespace zip;

constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kEnd64LocatorSize = 20;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;

uint16_t get16(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t get32(std::span<const uint8_t> b, std::size_t at) {
  return get16(b, at) | static_cast<uint32_t>(get16(b, at + 2)) << 16;
}
uint64_t get64(std::span<const uint8_t> b, std::size_t at) {
  return get32(b, at) | static_cast<uint64_t>(get32(b, at + 4)) << 32;
}

// Where the directory is, as the end records say.
struct DirectoryPlace {
  uint64_t entries = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t endsBy = 0;  // the first end record: the directory ends at or before it
};

bool findDirectory(int fd, uint64_t fileSize, DirectoryPlace& place, std::string& problem) {
  // The end record is the last one in the final 22 + 65535 bytes (a comment
  // may follow it), and must be there whole: a file cut short inside it would
  // otherwise still be read.
  const uint64_t tail = std::min<uint64_t>(fileSize, kEndSize + 0xFFFF);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(tail));
  if (!preadAll(fd, bytes, fileSize - tail)) {
    problem = "cannot be read: " + errnoText();
    return false;
  }
  std::optional<std::size_t> found;
  for (std::size_t at = bytes.size() >= kEndSize ? bytes.size() - kEndSize + 1 : 0; at-- > 0;) {
    if (get32(bytes, at) == kEndSignature) {
      found = at;
      break;
    }
  }
  if (!found || *found + kEndSize + get16(bytes, *found + 20) > bytes.size()) {
    problem = "is damaged (cut short)";
    return false;
  }
  const std::span<const uint8_t> end(bytes.data() + *found, kEndSize);
  const uint64_t endOffset = fileSize - tail + *found;
  place = {get16(end, 10), get32(end, 16), get32(end, 12), endOffset};
  bool oneDisk = get16(end, 4) == 0 && get16(end, 6) == 0 && get16(end, 8) == get16(end, 10);

  // A ZIP64 locator right before it points at the ZIP64 end record, which
  // then holds the real figures (the writer puts both in for large files).
  std::array<uint8_t, kEnd64LocatorSize> locator{};
  if (endOffset >= kEnd64LocatorSize && preadAll(fd, locator, endOffset - kEnd64LocatorSize) &&
      get32(locator, 0) == kEnd64LocatorSignature) {
    const uint64_t locatorOffset = endOffset - kEnd64LocatorSize;
    const uint64_t recordOffset = get64(locator, 8);
    std::array<uint8_t, kEnd64Size> record{};
    if (locatorOffset < kEnd64Size || recordOffset > locatorOffset - kEnd64Size ||
        !preadAll(fd, record, recordOffset) || get32(record, 0) != kEnd64Signature) {
      problem = "is damaged (its ZIP64 end record is missing)";
      return false;
    }
    place = {get64(record, 32), get64(record, 48), get64(record, 40), recordOffset};
    oneDisk = get32(locator, 4) == 0 && get32(locator, 16) <= 1 && get32(record, 16) == 0 &&
              get32(record, 20) == 0 && get64(record, 24) == get64(record, 32);
  }
  if (!oneDisk) {
    problem = "is damaged (it claims to span several disks)";
    return false;
  }
  if (place.offset > place.endsBy || place.size > place.endsBy - place.offset) {
    problem = "is damaged (its directory lies outside the file)";
    return false;
  }
  return true;
}

// The ZIP64 extra field holds the 64-bit value of each field that reads
// 0xFFFFFFFF, in this order.
void applyZip64Extra(std::span<const uint8_t> extra, ZipDirectoryEntry& entry) {
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const uint16_t id = get16(extra, at);
    const std::size_t length = get16(extra, at + 2);
    if (at + 4 + length > extra.size()) return;
    if (id == 0x0001) {
      std::size_t field = at + 4;
      for (uint64_t* value : {&entry.size, &entry.compressedSize, &entry.localHeaderOffset}) {
        if (*value != kMax32) continue;
        if (field + 8 > at + 4 + length) return;
        *value = get64(extra, field);
        field += 8;
      }
      return;
    }
    at += 4 + length;
  }
}

bool readEntries(int fd, const DirectoryPlace& place, std::vector<ZipDirectoryEntry>& entries,
                 std::string& problem) {
  uint64_t at = place.offset;
  const uint64_t end = place.offset + place.size;
  std::array<uint8_t, kCentralSize> header{};
  std::vector<uint8_t> nameAndExtra;
  for (uint64_t i = 0; i < place.entries; ++i) {
    if (end - at < kCentralSize) {
      problem = "is damaged (directory shorter than stated)";
      return false;
    }
    if (!preadAll(fd, header, at) || get32(header, 0) != kCentralSignature) {
      problem = "is damaged (unreadable directory entry)";
      return false;
    }
    const std::size_t nameLength = get16(header, 28);
    const std::size_t extraLength = get16(header, 30);
    const std::size_t entrySize = kCentralSize + nameLength + extraLength + get16(header, 32);
    if (end - at < entrySize) {
      problem = "is damaged (directory shorter than stated)";
      return false;
    }
    nameAndExtra.resize(nameLength + extraLength);
    if (!preadAll(fd, nameAndExtra, at + kCentralSize)) {
      problem = "is damaged (unreadable directory entry)";
      return false;
    }
    ZipDirectoryEntry entry;
    entry.flags = get16(header, 8);
    entry.method = get16(header, 10);
    entry.crc = get32(header, 16);
    entry.compressedSize = get32(header, 20);
    entry.size = get32(header, 24);
    entry.localHeaderOffset = get32(header, 42);
    entry.rawName.assign(nameAndExtra.begin(),
                         nameAndExtra.begin() + static_cast<std::ptrdiff_t>(nameLength));
    applyZip64Extra(std::span(nameAndExtra).subspan(nameLength), entry);
    entries.push_back(std::move(entry));
    at += entrySize;
  }
  return true;
}

// Each member's bytes, local header and data, lie before the directory and
// apart from every other member's: an archive whose entries share bytes
// inflates the same data many times over, and one whose data runs into the
// directory is no archive any writer makes.
bool checkLayout(int fd, uint64_t directoryOffset, std::vector<ZipDirectoryEntry>& entries,
                 std::string& problem) {
  std::array<uint8_t, kLocalSize> local{};
  for (ZipDirectoryEntry& entry : entries) {
    if (entry.localHeaderOffset > directoryOffset || directoryOffset - entry.localHeaderOffset < kLocalSize ||
        !preadAll(fd, local, entry.localHeaderOffset) || get32(local, 0) != kLocalSignature) {
      problem = "is damaged (a member's local header is missing)";
      return false;
    }
    if (get16(local, 8) != entry.method) {
      problem = "is damaged (a member's headers disagree)";
      return false;
    }
    entry.dataOffset = entry.localHeaderOffset + kLocalSize + get16(local, 26) + get16(local, 28);
    if (entry.dataOffset > directoryOffset || entry.compressedSize > directoryOffset - entry.dataOffset) {
      problem = "is damaged (a member overlaps its directory)";
      return false;
    }
  }
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&entries](std::size_t a, std::size_t b) {
    return entries[a].localHeaderOffset < entries[b].localHeaderOffset;
  });
  for (std::size_t i = 1; i < order.size(); ++i) {
    const ZipDirectoryEntry& before = entries[order[i - 1]];
    if (before.dataOffset + before.compressedSize > entries[order[i]].localHeaderOffset) {
      problem = "is damaged (two of its members overlap)";
      return false;
    }
  }
  return true;
}

}  // namespace

bool readZipDirectory(int fd, uint64_t fileSize, uint64_t maxEntries, std::vector<ZipDirectoryEntry>& entries,
                      std::string& problem) {
  entries.clear();
  DirectoryPlace place;
  if (!findDirectory(fd, fileSize, place, problem)) return false;
  if (place.entries > maxEntries) {
    problem = "holds too many members";
    return false;
  }
  // Every entry takes at least its fixed part: no allocation on a count that lies.
  if (place.entries > place.size / kCentralSize) {
    problem = "is damaged (directory shorter than stated)";
    return false;
  }
  entries.reserve(static_cast<std::size_t>(place.entries));
  return readEntries(fd, place, entries, problem) && checkLayout(fd, place.offset, entries, problem);
}

}  // namespace ostrel::platform
