#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The directory of a ZIP archive read from its bytes, with the place of each
// member's data. minizip keeps the offsets of the local headers to itself, so
// it cannot tell when two directory entries point at the same bytes (the way
// a small archive claims gigabytes); and one reader of the directory, not two
// that might disagree about it, decides what is read from where.
namespace ostrel::platform {

struct ZipDirectoryEntry {
  std::string rawName;  // as stored: GBK, or UTF-8 with flag bit 11
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint64_t localHeaderOffset = 0;
  uint64_t dataOffset = 0;  // first byte after the local header
};

// Reads the directory of the archive open at `fd`, `fileSize` bytes long,
// with ZIP64 records where the archive has them. Refuses (false, with
// `problem` saying why after the archive's name: "is damaged (...)") an
// archive cut short, a directory that does not fit where the end record puts
// it, more than `maxEntries` entries, and members whose local header and data
// overlap another member's or reach into the directory.
bool readZipDirectory(int fd, uint64_t fileSize, uint64_t maxEntries, std::vector<ZipDirectoryEntry>& entries,
                      std::string& problem);

}  // namespace ostrel::platform
