/*
 * Checks the ZIP writer and reader that pack and unpack recording files. The tests compare the
 * byte layout of the headers, the central directory and the end record, and make sure standard
 * tools accept the result. They cover members made of many blocks or taken from memory, failed
 * reads and writes, and unpacking and streaming. They also cover member-name rules, refusal of
 * hostile or damaged archives, and which names are stored uncompressed. Before each test, the
 * `ZipArchive` fixture writes a picture-like data file and a GBK config with fixed times into a
 * scratch folder. The header test reads fields back with the little-endian helpers `u16` and
 * `u32`.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "platform/text/GbkText.h"
#include "platform/zip/ZipReader.h"
#include "platform/zip/ZipWriter.h"
#include "support/CommandOutput.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchFolder.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::readFileBytes;
using testing::ScratchFolder;
using testing::writeFileBytes;

// Reads little-endian values at byte offset `at`. Each byte is cast to uint8_t first, so a char
// above 0x7F is not sign-extended. The caller must keep `at + 1` (or `at + 3` for `u32`) inside
// the string.
uint32_t u16(const std::string& b, std::size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// Something like a recording stream: mostly deflated picture data.
std::string pictureLikeBytes(std::size_t size, unsigned seed) {
  // The seed makes the same bytes come back on every run. About one byte in three is zero, and
  // each other byte takes the low byte of a second draw.
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) out.push_back(static_cast<char>(random() % 3 == 0 ? 0 : random()));
  return out;
}

// CRC-32 of the whole string, as ZIP headers hold it, started from zlib's initial value 0.
uint32_t zlibCrc(const std::string& b) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size())));
}

// Negative window bits make zlib expect raw deflate with no zlib header or trailer, which is the
// form ZIP member data takes.
std::string inflateRaw(const std::string& deflated, std::size_t expected) {
  std::string out(expected, '\0');
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  z.avail_in = static_cast<uInt>(deflated.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  // Success needs both the end of the stream and exactly `expected` bytes of output. Otherwise a
  // marker string is returned, so the comparison fails visibly instead of matching by chance.
  return status == Z_STREAM_END && z.avail_out == 0 ? out : std::string("inflate failed");
}

std::string runCommand(const std::string& command, int& status) {
  return testing::commandOutput(command, &status);
}

class ZipArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    data = pictureLikeBytes(300000, 1);
    // The config is converted from UTF-8 to GBK bytes before it is written.
    config = utf8ToGbk("[视频设置]\r\n周期=125\r\n");
    writeFileBytes(folder / "data", data);
    writeFileBytes(folder / "config", config);
    // Fixed times so the header fields can be checked.
    const timespec times[2] = {{1700000000, 0}, {1700000100, 0}};  // accessed, modified
    // The times are set after both files are written, so the writer sees them as the modified and
    // accessed times.
    for (const char* name : {"data", "config"}) utimensat(AT_FDCWD, (folder / name).c_str(), times, 0);
    // Each member pairs its stored name, given in UTF-8, with the file its bytes come from.
    members = {{"录制文件Temp", folder / "data"}, {"Config", folder / "config"}};
    archive = folder / "录像1.ORec";
  }

  ScratchFolder folder;
  std::string data, config;
  std::vector<ZipMemberSource> members;
  fs::path archive;
};

TEST_F(ZipArchive, HeadersAreExactlyTheRecordingFileLayout) {
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  // The callback receives bytes done and bytes in total. Its last call must report both as the sum
  // of the two member sizes.
  ASSERT_TRUE(
      writeZipArchive(archive, members, [&](uint64_t d, uint64_t t) { progress.emplace_back(d, t); }).ok);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(),
            std::make_pair(uint64_t{data.size() + config.size()}, uint64_t{data.size() + config.size()}));

  const std::string zip = readFileBytes(archive);
  // Stored names are raw GBK bytes. This matches flag 0 below, which leaves the UTF-8 name bit
  // clear.
  const std::string names[] = {utf8ToGbk("录制文件Temp"), "Config"};
  const std::string* contents[] = {&data, &config};
  struct tm local {};
  const time_t modified = 1700000100;
  localtime_r(&modified, &local);
  // DOS time keeps seconds in two-second steps: 13:45:30 packs as 13<<11 | 45<<5 | 15 = 28079. The
  // date counts years from 1980 and months from 1, while `tm` counts them from 1900 and from 0.
  const uint32_t dosTime = local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2;
  const uint32_t dosDate = (local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday;

  // Walks the file in order. Each local header is 30 fixed bytes, then the name, a 17-byte extra
  // field and the compressed data. The compressed size at offset 18 gives where the next header
  // starts.
  std::size_t at = 0;
  std::vector<std::size_t> localOffsets;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    localOffsets.push_back(at);
    EXPECT_EQ(u32(zip, at), 0x04034B50u);
    EXPECT_EQ(u16(zip, at + 4), 20u);  // version needed
    EXPECT_EQ(u16(zip, at + 6), 0u);   // flag: no data descriptor, no UTF-8 names
    EXPECT_EQ(u16(zip, at + 8), 8u);   // deflate
    EXPECT_EQ(u16(zip, at + 10), dosTime);
    EXPECT_EQ(u16(zip, at + 12), dosDate);
    EXPECT_EQ(u32(zip, at + 14), zlibCrc(*contents[i]));
    const uint32_t packed = u32(zip, at + 18);
    // Offset 22 holds the uncompressed size; offsets 26 and 28 hold the name and extra-field
    // lengths.
    EXPECT_EQ(u32(zip, at + 22), contents[i]->size());
    EXPECT_EQ(u16(zip, at + 26), names[i].size());
    EXPECT_EQ(u16(zip, at + 28), 17u);
    EXPECT_EQ(zip.substr(at + 30, names[i].size()), names[i]);
    const std::size_t extra = at + 30 + names[i].size();
    // This is the extended-timestamp field: tag UT, 13 bytes of data, and flag 7 for modified,
    // accessed and created times, which follow in that order.
    EXPECT_EQ(zip.substr(extra, 5), std::string("UT\x0D\x00\x07", 5));
    EXPECT_EQ(u32(zip, extra + 5), 1700000100u);
    EXPECT_EQ(u32(zip, extra + 9), 1700000000u);
    // SetUp does not fix the creation time, so only its presence is checked.
    EXPECT_NE(u32(zip, extra + 13), 0u);
    EXPECT_EQ(inflateRaw(zip.substr(extra + 17, packed), contents[i]->size()), *contents[i]);
    at = extra + 17 + packed;
  }
  const std::size_t centralStart = at;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(u32(zip, at), 0x02014B50u);
    // High byte 11 and low byte 23. zipfile below reports these as create_system 11 and
    // create_version 23, and zipinfo shows NTFS.
    EXPECT_EQ(u16(zip, at + 4), 0x0B17u);  // made by
    EXPECT_EQ(u16(zip, at + 6), 20u);
    EXPECT_EQ(u16(zip, at + 8), 0u);
    EXPECT_EQ(u16(zip, at + 10), 8u);
    EXPECT_EQ(u32(zip, at + 16), zlibCrc(*contents[i]));
    EXPECT_EQ(u32(zip, at + 24), contents[i]->size());
    EXPECT_EQ(u16(zip, at + 28), names[i].size());
    // The central extra field is 9 bytes: the same UT tag carrying only the modified time, hence
    // its stated data length of 5.
    EXPECT_EQ(u16(zip, at + 30), 9u);
    EXPECT_EQ(u16(zip, at + 32), 0u);     // no comment
    EXPECT_EQ(u32(zip, at + 38), 0x20u);  // archive attribute
    // Each entry must point back at the local header offset recorded in the first loop.
    EXPECT_EQ(u32(zip, at + 42), localOffsets[i]);
    EXPECT_EQ(zip.substr(at + 46, names[i].size()), names[i]);
    const std::size_t extra = at + 46 + names[i].size();
    EXPECT_EQ(zip.substr(extra, 5), std::string("UT\x05\x00\x07", 5));
    EXPECT_EQ(u32(zip, extra + 5), 1700000100u);
    at = extra + 9;
  }
  // End of central directory record: entry count at offset 10, directory size at 12, directory
  // offset at 16 and comment length at 20. With no comment, it is the last 22 bytes of the file.
  EXPECT_EQ(u32(zip, at), 0x06054B50u);
  EXPECT_EQ(u16(zip, at + 10), 2u);
  EXPECT_EQ(u32(zip, at + 12), at - centralStart);
  EXPECT_EQ(u32(zip, at + 16), centralStart);
  EXPECT_EQ(u16(zip, at + 20), 0u);
  EXPECT_EQ(zip.size(), at + 22);
}

TEST_F(ZipArchive, StandardToolsAcceptIt) {
  ASSERT_TRUE(writeZipArchive(archive, members).ok);
  int status = 0;
  // The path is wrapped in single quotes for the shell, so this works only while the path contains
  // no single quote.
  const std::string tested = runCommand("unzip -t '" + archive.string() + "'", status);
  EXPECT_EQ(status, 0) << tested;
  EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
  const std::string info = runCommand("zipinfo -v '" + archive.string() + "'", status);
  EXPECT_EQ(status, 0) << info;
  EXPECT_NE(info.find("NTFS"), std::string::npos) << info;
  // zipfile decodes names without the UTF-8 flag as cp437, so encoding them back to cp437 recovers
  // the raw bytes, which are then read as GBK. In the expected output, external_attr 32 is 0x20
  // and 9 is the central extra-field length.
  const std::string python = runCommand(
      "/usr/bin/python3 -c \"import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "  name = i.filename.encode('cp437').decode('gbk')\n"
      "  print(name, i.compress_type, i.flag_bits, i.create_system, i.create_version, i.extract_version, "
      "i.external_attr, len(i.extra), i.file_size)\n\" '" +
          archive.string() + "'",
      status);
  EXPECT_EQ(status, 0) << python;
  EXPECT_EQ(python, "录制文件Temp 8 0 11 23 20 32 9 300000\nConfig 8 0 11 23 20 32 9 " +
                        std::to_string(config.size()) + "\n");
}

TEST_F(ZipArchive, MembersOfManyBlocksAndMembersFromMemoryReadBackWhole) {
  // Deflated block by block on two threads: an odd number of blocks, an even
  // one, and an empty member must each give one valid deflate stream.
  constexpr std::size_t kBlock = std::size_t{4} << 20;
  // Three blocks plus 12345 bytes make four blocks, the last one short. `even` is exactly two
  // blocks.
  const std::string large = pictureLikeBytes(3 * kBlock + 12345, 7);
  const std::string even = pictureLikeBytes(2 * kBlock, 8);
  writeFileBytes(folder / "large", large);
  // Two of the members come from memory. The empty span gives a zero-byte member, which still
  // needs its own deflate stream.
  const std::vector<ZipMemberSource> sources = {
      {"large", folder / "large"},
      zipMemberFromBytes("even", std::span(reinterpret_cast<const uint8_t*>(even.data()), even.size())),
      zipMemberFromBytes("empty", {}),
  };
  std::vector<uint64_t> done;
  ASSERT_TRUE(writeZipArchive(archive, sources, [&](uint64_t d, uint64_t) { done.push_back(d); }).ok);
  EXPECT_EQ(done.back(), large.size() + even.size());
  int status = 0;
  // The system unzip and the library's own unpack must both accept the multi-block streams.
  const std::string tested = runCommand("unzip -t '" + archive.string() + "'", status);
  EXPECT_EQ(status, 0) << tested;
  const UnzipResult result = unpackZipArchive(archive, folder / "out");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(readFileBytes(folder / "out" / "large"), large);
  EXPECT_EQ(readFileBytes(folder / "out" / "even"), even);
  EXPECT_EQ(readFileBytes(folder / "out" / "empty"), "");
}

TEST_F(ZipArchive, AMemberThatCannotBeReadOrAnArchiveThatCannotBeWrittenFails) {
  constexpr std::size_t kBlock = std::size_t{4} << 20;
  // Five blocks, so the failing read comes after three good ones.
  const std::string large = pictureLikeBytes(5 * kBlock, 9);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(large.data()), large.size());
  ZipMemberSource failing = zipMemberFromBytes("failing", bytes);
  // The replacement read callback copies from `bytes` up to offset 3 × 4 MiB, then reports
  // failure. The span is captured by value and points into `large`, which outlives the write.
  failing.read = [bytes](uint64_t offset, std::span<uint8_t> into) {
    if (offset >= 3 * kBlock) return false;  // the fourth block cannot be read
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return true;
  };
  const ZipWriteResult unread = writeZipArchive(archive, std::vector<ZipMemberSource>{failing});
  EXPECT_FALSE(unread.ok);
  EXPECT_NE(unread.error.find("cannot read the member failing"), std::string::npos) << unread.error;

  // The write is expected to fail while `full` holds a one-block limit. The 20 MiB of picture-like
  // data deflates to far more than 4 MiB, so the archive cannot stay under that limit.
  const testing::FileSizeLimit full(kBlock);
  const ZipWriteResult unwritten =
      writeZipArchive(archive, std::vector<ZipMemberSource>{zipMemberFromBytes("large", bytes)});
  EXPECT_FALSE(unwritten.ok);
  EXPECT_NE(unwritten.error.find("cannot write"), std::string::npos) << unwritten.error;
}

TEST_F(ZipArchive, UnpacksAndStreamsItsMembers) {
  ASSERT_TRUE(writeZipArchive(archive, members).ok);
  // The target's parent folders do not exist yet, so the unpack has to create them.
  const fs::path target = folder / "play" / "a" / "录像1Temp";
  const UnzipResult result = unpackZipArchive(archive, target);
  ASSERT_TRUE(result.ok) << result.error;
  // `written` lists the created paths in archive order, under UTF-8 names, although the archive
  // stores GBK names.
  EXPECT_EQ(result.written, (std::vector<fs::path>{target / "录制文件Temp", target / "Config"}));
  EXPECT_EQ(readFileBytes(target / "录制文件Temp"), data);
  EXPECT_EQ(readFileBytes(target / "Config"), config);

  std::string streamed;
  // The callback receives the member in chunks and returns true to keep going. The chunks joined
  // together must equal the original data.
  ASSERT_TRUE(readZipMember(archive, "录制文件Temp", [&](std::span<const uint8_t> b) {
    streamed.append(reinterpret_cast<const char*>(b.data()), b.size());
    return true;
  }));
  EXPECT_EQ(streamed, data);
  std::string error;
  // Asking for a member the archive does not hold returns false and fills `error`.
  EXPECT_FALSE(readZipMember(
      archive, "Music", [](auto) { return true; }, &error));
}

TEST(ZipMemberNames, OnlyNamesInsideTheFolderPass) {
  // Each name is paired with its normalized path, or with nullptr where `safeMemberPath` must
  // refuse it. Dot segments and repeated slashes collapse, and a trailing slash is dropped. Names
  // that are empty, climb above the root, are absolute, start with a drive letter or use a
  // backslash are refused.
  const std::pair<const char*, const char*> cases[] = {
      {"Config", "Config"},   {"a/b", "a/b"},      {"./a//b", "a/b"},  {"dir/", "dir"},   {"../x", nullptr},
      {"a/../../x", nullptr}, {"/etc/x", nullptr}, {"..\\x", nullptr}, {"a\\b", nullptr}, {"C:/x", nullptr},
      {"", nullptr},          {"./", nullptr},     {"..", nullptr},
  };
  for (const auto& [name, expected] : cases) {
    const auto path = safeMemberPath(name);
    if (expected) {
      EXPECT_EQ(path, fs::path(expected)) << name;
    } else {
      EXPECT_EQ(path, std::nullopt) << name;
    }
  }
}

// An archive with one member of the given name, made with minizip directly.
void writeArchiveNamed(const fs::path& path, const std::string& name, const std::string& content) {
  // minizip writes the name exactly as given, which lets the hostile names below into an archive.
  // The zeroed file info gives zero times and attributes.
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  zip_fileinfo info{};
  zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
  zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
  zipCloseFileInZip(zip);
  zipClose(zip, nullptr);
}

TEST_F(ZipArchive, RefusesHostileAndDamagedArchives) {
  const fs::path target = folder / "out" / "inner";
  // Each name reaches outside the target, including one whose first segment is harmless. Every one
  // must fail with the same message.
  for (const std::string name :
       {"../escaped", "../../escaped", "/tmp/escaped", "..\\escaped", "ok/../../escaped"}) {
    writeArchiveNamed(folder / "slip.zip", name, "boo");
    const UnzipResult result = unpackZipArchive(folder / "slip.zip", target);
    EXPECT_FALSE(result.ok) << name;
    EXPECT_NE(result.error.find("leaves its folder"), std::string::npos) << result.error;
  }
  // These are the two places the relative names could land, starting from `out/inner`.
  EXPECT_FALSE(fs::exists(folder / "out" / "escaped"));
  EXPECT_FALSE(fs::exists(folder / "escaped"));

  writeFileBytes(folder / "text.ORec", "just some text, no archive at all");
  const UnzipResult notZip = unpackZipArchive(folder / "text.ORec", target);
  EXPECT_FALSE(notZip.ok);
  EXPECT_NE(notZip.error.find("not a recording file"), std::string::npos) << notZip.error;
  EXPECT_FALSE(unpackZipArchive(folder / "missing.ORec", target).ok);

  ASSERT_TRUE(writeZipArchive(archive, members).ok);
  const std::string whole = readFileBytes(archive);
  // The lengths run from just past the first signature to one byte short of the end record. Every
  // cut archive must fail to unpack.
  for (const std::size_t length :
       {std::size_t{4}, std::size_t{100}, whole.size() / 2, whole.size() - 30, whole.size() - 1}) {
    writeFileBytes(folder / "cut.ORec", whole.substr(0, length));
    EXPECT_FALSE(unpackZipArchive(folder / "cut.ORec", folder / "cut").ok) << length;
  }

  // Headers that understate or overstate the size: the unpack stops at the
  // stated size instead of trusting the data, and keeps no part of the member.
  const std::size_t firstCentral = whole.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(firstCentral, std::string::npos);
  // One size is far below the real 300000 bytes and one is above them. The same value goes into
  // the local header at offset 22 and into the first central entry at offset 24, so both headers
  // agree on the false size.
  for (const uint32_t claimed : {uint32_t{100}, static_cast<uint32_t>(data.size() + 100)}) {
    std::string lying = whole;
    for (const std::size_t sizeField : {std::size_t{22}, firstCentral + 24}) {
      // Writes `claimed` little-endian, low byte first.
      for (int i = 0; i < 4; ++i) lying[sizeField + i] = static_cast<char>(claimed >> (8 * i));
    }
    writeFileBytes(folder / "lying.ORec", lying);
    const UnzipResult lied = unpackZipArchive(folder / "lying.ORec", folder / "lying");
    EXPECT_FALSE(lied.ok) << claimed;
    EXPECT_NE(lied.error.find("damaged"), std::string::npos) << lied.error;
    // Nothing may be kept, not even the part unpacked before the mismatch showed.
    EXPECT_TRUE(lied.written.empty());
    EXPECT_FALSE(fs::exists(folder / "lying" / "录制文件Temp"));
  }

  // Sizes above the limit are refused before anything is written.
  const UnzipResult tooBig = unpackZipArchive(archive, folder / "big", UnzipLimits{1000, 10});
  EXPECT_FALSE(tooBig.ok);
  EXPECT_FALSE(fs::exists(folder / "big"));
}

TEST(ZipStoredNames, FollowTheExtensionList) {
  // Extensions match regardless of case, as `.Z`, `.ZIP` and `.LZH` show.
  for (const char* name : {"a.Z", "b.ZIP", "c.zoo", "d.arc", "e.LZH", "f.arj", "g.gz", "h.tgz"}) {
    EXPECT_TRUE(zipStoresUncompressed(name)) << name;
  }
  // A bare `gz`, `.gzip` and a lone `z` do not count as listed extensions.
  for (const char* name : {"录制文件Temp", "Config", "Music", "gz", "a.gzip", "z"}) {
    EXPECT_FALSE(zipStoresUncompressed(name)) << name;
  }
}

}  // namespace
}  // namespace ostrel::platform
