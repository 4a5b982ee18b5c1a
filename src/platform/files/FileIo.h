#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/files/UniqueFd.h"

// Small POSIX helpers that retry on EINTR and short transfers.
namespace ostrel::platform {

// Opens an existing plain file without ever blocking: a FIFO, device or
// socket under that name is refused (opening a FIFO to read waits for a
// writer for ever). `flags` are added to O_CLOEXEC | O_NONBLOCK; the
// descriptor is made blocking again before it is handed out. Invalid on
// failure, with errno set (EINVAL when the file is not a plain one).
UniqueFd openRegularFile(const std::filesystem::path& path, int flags);

bool writeAll(int fd, std::span<const uint8_t> bytes);
bool pwriteAll(int fd, std::span<const uint8_t> bytes, uint64_t offset);
bool preadAll(int fd, std::span<uint8_t> into, uint64_t offset);
// Copies `length` bytes from `from` (at offset 0) to the current position of `to`.
bool copyFileRange(int from, int to, uint64_t length);
// Writes `bytes` as the whole content of `path` (created or truncated).
bool writeWholeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);
// Reads a whole file, refusing files larger than `limit`.
bool readWholeFile(const std::filesystem::path& path, std::string& out, uint64_t limit = 64u << 20);
// Makes a file or a folder (its entries: names created, renamed or removed)
// durable; an empty path is the current folder.
bool syncToDisk(const std::filesystem::path& path);
// A new file in `folder`, open for reading and writing, that has no name: it
// is gone with its last descriptor, whatever ends the program. Empty, with
// errno set, when the folder takes no file.
UniqueFd createUnnamedFile(const std::filesystem::path& folder);
// Text of errno for messages.
std::string errnoText();

}  // namespace ostrel::platform
