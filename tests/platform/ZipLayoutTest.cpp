// Where each member's bytes lie: directory entries that share bytes, or reach
// into the directory, are refused before anything is read or written; ZIP64
// records are followed.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/GbkText.h"
#include "platform/zip/ZipReader.h"
#include "support/HandMadeZip.h"
#include "support/ScratchFolder.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::HandMadeMember;
using testing::HandMadeZip;
using testing::ScratchFolder;
using testing::writeFileBytes;

// A name as long as the data member's (12 bytes), as a reader that compares
// the local header's name length with the directory's would want.
std::string aliasName(int i) {
  // Zero-pads the number to six digits, so 7 gives member000007 and 254 gives member000254, both
  // 12 bytes long.
  const std::string number = std::to_string(i);
  return "member" + std::string(6 - number.size(), '0') + number;
}

// True only when the read fails and the callback was never handed a byte. A check that ran after
// streaming began would therefore not pass.
bool readsNothing(const fs::path& archive, const std::string& member, std::string& error) {
  uint64_t streamed = 0;
  const bool read = readZipMember(
      archive, member,
      [&streamed](std::span<const uint8_t> bytes) {
        streamed += bytes.size();
        return true;
      },
      &error);
  return !read && streamed == 0;
}

TEST(ZipLayout, EntriesThatShareOneMembersBytesAreRefusedBeforeAnythingIsRead) {
  ScratchFolder folder;
  // 255 entries for one member of 64 MiB: 16 GiB, within the default limit,
  // in an archive of 70 KB. Under other names and under one name alike.
  const HandMadeMember shared = testing::zeroMember(utf8ToGbk("录制文件Temp"), 64);
  for (const bool sameName : {false, true}) {
    SCOPED_TRACE(sameName ? "one name" : "many names");
    HandMadeZip zip;
    // `add` writes the local header and data and returns their offset. Each `addEntry` below adds
    // one more directory entry pointing at that same offset.
    const uint64_t at = zip.add(shared);
    // Counting from 1, with the first entry coming from `add`, this makes 255 entries.
    for (int i = 1; i < 255; ++i) {
      HandMadeMember alias = shared;
      if (!sameName) alias.name = aliasName(i);
      zip.addEntry(alias, at);
    }
    writeFileBytes(folder / "bomb.zip", zip.finish());
    const UnzipResult result = unpackZipArchive(folder / "bomb.zip", folder / "out");
    // The overlap is found from the directory before any file or folder is made, so `out` must not
    // exist.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, UnzipFailure::Damaged);
    EXPECT_NE(result.error.find("two of its members overlap"), std::string::npos) << result.error;
    EXPECT_TRUE(result.written.empty());
    EXPECT_FALSE(fs::exists(folder / "out"));
    std::string error;
    // Streaming one member by name must be refused the same way, before the callback sees any
    // data.
    EXPECT_TRUE(readsNothing(folder / "bomb.zip", "录制文件Temp", error));
    EXPECT_NE(error.find("overlap"), std::string::npos) << error;
  }
}

TEST(ZipLayout, AMemberInsideAnothersDataIsRefused) {
  ScratchFolder folder;
  // The outer member's stored data is a whole local header and data of the
  // inner one, which the directory lists as well.
  const HandMadeMember inner = testing::storedMember("inner", "hello");
  HandMadeZip zip;
  zip.add(testing::storedMember("outer", HandMadeZip::localPart(inner)));
  // 30 is the local header's fixed size. Adding the name's length points this entry at the start
  // of outer's data, where inner's local header sits.
  zip.addEntry(inner, 30 + std::string("outer").size());
  writeFileBytes(folder / "nested.zip", zip.finish());
  std::string error;
  EXPECT_TRUE(readsNothing(folder / "nested.zip", "inner", error));
  EXPECT_NE(error.find("two of its members overlap"), std::string::npos) << error;
}

TEST(ZipLayout, AMemberThatRunsIntoTheDirectoryIsRefused) {
  ScratchFolder folder;
  const HandMadeMember member = testing::deflatedMember("Config", "[a]\r\nb=1\r\n");
  // With 0, the stated size matches the data. With 1 or 40, the stated size reaches past the data
  // into the directory that `finish` writes after it.
  for (const int64_t extra : {0, 1, 40}) {
    SCOPED_TRACE(extra);
    HandMadeZip zip;
    // Only the local part is written here, so the single directory entry is the one `addEntry`
    // makes with the stated size.
    zip.addLocal(member);
    zip.addEntry(member, 0, static_cast<int64_t>(member.data.size()) + extra);
    writeFileBytes(folder / "long.zip", zip.finish());
    std::string error;
    if (extra == 0) {
      std::string read;
      EXPECT_TRUE(readZipMember(
          folder / "long.zip", "Config",
          [&read](std::span<const uint8_t> b) {
            read.append(reinterpret_cast<const char*>(b.data()), b.size());
            return true;
          },
          &error))
          << error;
      EXPECT_EQ(read, "[a]\r\nb=1\r\n");
    } else {
      EXPECT_TRUE(readsNothing(folder / "long.zip", "Config", error));
      EXPECT_NE(error.find("overlaps its directory"), std::string::npos) << error;
    }
  }
}

TEST(ZipLayout, Zip64RecordsAndExtraFieldsAreFollowed) {
  ScratchFolder folder;
  HandMadeZip zip;
  zip.add(testing::deflatedMember("Config", "[a]\r\nb=1\r\n"));
  zip.add(testing::zeroMember("zeros", 3));
  // `finish(true)` writes ZIP64 records, and the reader must follow them to find both members.
  writeFileBytes(folder / "64.zip", zip.finish(true));
  const UnzipResult result = unpackZipArchive(folder / "64.zip", folder / "out");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(testing::readFileBytes(folder / "out" / "Config"), "[a]\r\nb=1\r\n");
  // That is 3 << 20 bytes, since `zeroMember` takes its size in MiB.
  EXPECT_EQ(testing::readFileBytes(folder / "out" / "zeros"), std::string(3 << 20, '\0'));
}

TEST(ZipLayout, MembersNotTakenAreListedButNeverRead) {
  ScratchFolder folder;
  HandMadeZip zip;
  zip.add(testing::deflatedMember("Config", "[a]\r\n"));
  // Its CRC is wrong: reading it would fail.
  HandMadeMember unread = testing::zeroMember("notes/unread.bin", 16);
  // Flipping one bit of the recorded CRC leaves the data intact but makes any full read fail its
  // check.
  unread.crc ^= 1;
  zip.add(unread);
  writeFileBytes(folder / "mixed.zip", zip.finish());

  UnzipLimits limits;
  // Only Config is taken, with a size limit of 4096. With `takeOtherMembers` false, every other
  // member is left out.
  limits.memberLimits = {{"Config", 4096}};
  limits.takeOtherMembers = false;
  const UnzipResult result = unpackZipArchive(folder / "mixed.zip", folder / "out", limits);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.written, std::vector<fs::path>{folder / "out" / "Config"});
  EXPECT_FALSE(fs::exists(folder / "out" / "notes"));

  std::string error;
  const auto reader = ZipArchiveReader::open(folder / "mixed.zip", limits, error);
  ASSERT_TRUE(reader) << error;
  // A member that is not taken still appears in `members()` with its name and size, but `find`
  // does not return it.
  ASSERT_EQ(reader->members().size(), 2u);
  EXPECT_EQ(reader->members()[1].name, "notes/unread.bin");
  EXPECT_EQ(reader->members()[1].size, uint64_t{16} << 20);
  EXPECT_FALSE(reader->members()[1].taken);
  EXPECT_EQ(reader->find("notes/unread.bin"), nullptr);

  // Taken, it is read, and its CRC fails.
  EXPECT_FALSE(unpackZipArchive(folder / "mixed.zip", folder / "all").ok);
  EXPECT_FALSE(fs::exists(folder / "all" / "notes" / "unread.bin"));
}

TEST(ZipLayout, AStreamedMemberChecksItsEndOnEveryPass) {
  ScratchFolder folder;
  const std::string text(100000, 'x');
  for (const bool spoiled : {false, true}) {
    SCOPED_TRACE(spoiled);
    HandMadeZip zip;
    HandMadeMember member = testing::deflatedMember("data", text);
    if (spoiled) member.crc ^= 1;
    zip.add(member);
    writeFileBytes(folder / "one.zip", zip.finish());
    std::string error;
    const auto reader = ZipArchiveReader::open(folder / "one.zip", {}, error);
    ASSERT_TRUE(reader) << error;
    // The same source is read twice with `rewind` between passes. The end check must therefore run
    // again on the second pass.
    const auto source = reader->stream(*reader->find("data"));
    for (int pass = 0; pass < 2; ++pass) {
      std::string read;
      std::vector<uint8_t> buffer(4096);
      std::optional<std::size_t> got;
      while ((got = source->read(buffer)) && *got > 0) read.append(buffer.begin(), buffer.begin() + *got);
      if (spoiled) {
        // A streamed CRC is known to be wrong only after the last byte. The failure therefore
        // comes in place of the final 0, and it marks the source damaged.
        EXPECT_FALSE(got.has_value());
        EXPECT_TRUE(source->damaged());
        EXPECT_NE(source->failure().find("CRC does not match"), std::string::npos) << source->failure();
      } else {
        EXPECT_EQ(got, std::optional<std::size_t>(0));
        EXPECT_EQ(read, text);
      }
      source->rewind();
    }
  }
}

}  // namespace
}  // namespace ostrel::platform
