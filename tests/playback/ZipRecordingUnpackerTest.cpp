// What a recording file's members may claim to be before anything is unpacked.
#include <gtest/gtest.h>

#include "codec/StreamFormat.h"
#include "platform/text/GbkText.h"
#include "platform/zip/ZipWriter.h"
#include "playback/PlaybackFixtures.h"
#include "playback/Player.h"
#include "playback/ZipRecordingUnpacker.h"
#include "support/HandMadeZip.h"
#include "support/ScratchFolder.h"

namespace ostrel::playback {
namespace {

namespace fs = std::filesystem;

// Rewrites the uncompressed size that the local and the central header state
// for the member `name`, as a hostile file would.
void claimSize(std::string& zip, const std::string& name, uint32_t size) {
  // The archive stores member names as GBK bytes, so the UTF-8 name is converted before it is
  // compared. Without this, a non-ASCII name such as the data member's would never match.
  const std::string gbk = platform::utf8ToGbk(name);
  // Each entry pairs a header signature with the offset of its uncompressed-size field. The local
  // header keeps that field at 22 and the name at 30. The central header keeps it at 24 and the
  // name at 46.
  const std::pair<std::string, std::size_t> headers[] = {{std::string("PK\x03\x04", 4), 22},
                                                         {std::string("PK\x01\x02", 4), 24}};
  for (const auto& [signature, sizeField] : headers) {
    const std::size_t nameAt = sizeField == 22 ? 30 : 46;
    // The loop visits every occurrence of the signature. The name check below skips other members
    // and any signature bytes that happen to appear inside compressed data.
    for (std::size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 1)) {
      if (zip.compare(at + nameAt, gbk.size(), gbk) != 0) continue;
      // Writes the size little-endian, one byte at a time. For example, 1u << 30 (0x40000000)
      // becomes the bytes 00 00 00 40.
      for (int i = 0; i < 4; ++i) zip[at + sizeField + i] = static_cast<char>(size >> (8 * i));
    }
  }
}

// One overstatement to try. When `member` is empty the archive is left as written and `claimed` is
// ignored. `refused` means unpack must fail, name the member and create nothing.
struct ClaimCase {
  const char* what;
  std::string member;  // the member whose size is overstated, or none
  uint32_t claimed;
  bool refused;
};

TEST(ZipRecordingUnpacker, RefusesMembersThatClaimAbsurdSizesBeforeWritingAnything) {
  testing::TempFolder folder;
  // The data is 300000 bytes and the music 4000, so both are well under any size claimed below.
  // The settings hold a tiny INI text.
  testing::writeFile(folder.path() / "data", std::string(300000, 'd'));
  testing::writeFile(folder.path() / "config", "[a]\r\nb=1\r\n");
  testing::writeFile(folder.path() / "music", std::string(4000, 'm'));
  testing::writeFile(folder.path() / "notes", "a stray file");
  // The same config file goes in twice, once as "./Config". The case list expects the unpacker to
  // treat that second name as a settings file too and apply the same ceiling.
  const platform::ZipMemberSource members[] = {{kRecordingDataMember, folder.path() / "data"},
                                               {kSettingsMember, folder.path() / "config"},
                                               {kSoundMember, folder.path() / "music"},
                                               {"notes.txt", folder.path() / "notes"},
                                               {"./Config", folder.path() / "config"}};
  ASSERT_TRUE(platform::writeZipArchive(folder.path() / "honest.ORec", members).ok);
  // These untouched bytes are the base for every case, so one case's patched size never carries
  // into the next.
  const std::string honest = ostrel::testing::readFileBytes(folder.path() / "honest.ORec");

  const std::vector<ClaimCase> cases = {
      {"an honest recording", "", 0, false},
      {"a settings file of 1 GiB", kSettingsMember, 1u << 30, true},
      // Nothing reads it, so nothing checks it: its lie goes unread.
      {"a stray member of 100 MiB", "notes.txt", 100u << 20, false},
      {"a settings file by another name of 32 MiB", "./Config", 32u << 20, true},
  };
  // Each case copies `honest`, patches at most one member, writes test.ORec and unpacks it into
  // its own target.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    std::string zip = honest;
    if (!test.member.empty()) claimSize(zip, test.member, test.claimed);
    testing::writeFile(folder.path() / "test.ORec", zip);
    // The target is named after the case. A refused case must leave it absent, which shows the
    // check runs before anything is written.
    const fs::path target = folder.path() / "out" / test.what;
    const UnpackResult result = ZipRecordingUnpacker().unpack(folder.path() / "test.ORec", target);
    EXPECT_EQ(result.ok, !test.refused) << result.error;
    if (test.refused) {
      // The error has to name the lying member followed by " claims".
      EXPECT_NE(result.error.find(test.member + " claims"), std::string::npos) << result.error;
      EXPECT_FALSE(fs::exists(target));
    }
  }

  // A real settings file past the ceiling is refused as well: the bytes need not lie.
  testing::writeFile(folder.path() / "config", std::string((1 << 20) + 1, ';'));
  // Rebuilds the archive from the same member list. Both settings names now read the rewritten
  // config file, which is (1 << 20) + 1 = 1048577 bytes, one past 1 MiB.
  ASSERT_TRUE(platform::writeZipArchive(folder.path() / "big.ORec", members).ok);
  EXPECT_FALSE(ZipRecordingUnpacker().unpack(folder.path() / "big.ORec", folder.path() / "big").ok);
}

// Drains a ByteSource in 1000-byte reads. An empty optional from read means failure and returns
// "read failed: " plus the reason, so a comparison with the expected bytes fails and shows why. A
// count of 0 means the end, and the bytes gathered so far are returned.
std::string readAll(platform::ByteSource& source) {
  std::string bytes;
  std::vector<uint8_t> buffer(1000);
  while (const auto got = source.read(buffer)) {
    if (*got == 0) return bytes;
    bytes.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
  }
  return "read failed: " + source.failure();
}

TEST(ZipRecordingUnpacker, TakesOnlyTheMembersARecordingHasAndLeavesNothingNamed) {
  testing::TempFolder folder;
  // One frame: "r1" followed by the codec's frame separator. This is shorter than one 1000-byte
  // read.
  const std::string records =
      "r1" + std::string(codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  ostrel::testing::HandMadeZip zip;
  // The data member's name is stored as GBK bytes, the form claimSize also expects.
  zip.add(ostrel::testing::deflatedMember(platform::utf8ToGbk(kRecordingDataMember), records));
  zip.add(ostrel::testing::deflatedMember(kSettingsMember, "[a]\r\n"));
  // 200 MiB that nothing reads, whose CRC is wrong: taking it would fail.
  ostrel::testing::HandMadeMember stray = ostrel::testing::zeroMember("notes.bin", 200);
  // Flipping the CRC's low bit makes the stray member's checksum wrong. The test passes only if
  // that member is never extracted or verified.
  stray.crc ^= 1;
  zip.add(stray);
  testing::writeFile(folder.path() / "a.ORec", zip.finish());

  // The player's road: the data member in a file without a name, its folder
  // gone again at once.
  const fs::path play = folder.path() / "cache" / "Play";
  // Unpacking into play/aTemp must leave `play` empty afterwards. The data is still readable
  // through result.data, so the unpacker keeps it open in a file without a name.
  UnpackResult result = ZipRecordingUnpacker().unpack(folder.path() / "a.ORec", play / "aTemp");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(fs::is_empty(play));
  ASSERT_TRUE(result.data);
  EXPECT_EQ(readAll(*result.data), records);
  EXPECT_EQ(result.settings, std::optional<std::string>("[a]\r\n"));
  // All three members are listed, including the one not taken. 200 << 20 = 209715200 shows that
  // zeroMember's 200 counts MiB.
  ASSERT_EQ(result.members.size(), 3u);
  EXPECT_EQ(result.members[1].name, "notes.bin");
  EXPECT_EQ(result.members[1].size, uintmax_t{200} << 20);
  EXPECT_EQ(result.members[2].name, kRecordingDataMember);

  // The command line's road: read straight from the archive, twice over.
  result = ZipRecordingUnpacker().unpack(folder.path() / "a.ORec", {});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(readAll(*result.data), records);
  result.data->rewind();
  EXPECT_EQ(readAll(*result.data), records);

  // Unpacked into a folder with the same limits, the stray member stays out.
  const auto unpacked =
      platform::unpackZipArchive(folder.path() / "a.ORec", folder.path() / "all", recordingUnzipLimits());
  ASSERT_TRUE(unpacked.ok) << unpacked.error;
  EXPECT_EQ(unpacked.written, (std::vector<fs::path>{folder.path() / "all" / kRecordingDataMember,
                                                     folder.path() / "all" / kSettingsMember}));
}

TEST(ZipRecordingUnpacker, SaysWhichKindOfProblemKeepsAFileFromPlaying) {
  testing::TempFolder folder;
  testing::writeFile(folder.path() / "data", std::string(5000, 'd'));
  const platform::ZipMemberSource members[] = {{kRecordingDataMember, folder.path() / "data"}};
  ASSERT_TRUE(platform::writeZipArchive(folder.path() / "whole.ORec", members).ok);
  const std::string whole = ostrel::testing::readFileBytes(folder.path() / "whole.ORec");
  // Only the first half of the archive is kept, which loses its end, including the central
  // directory. This is expected to count as Damaged, not NotARecording.
  testing::writeFile(folder.path() / "cut.ORec", whole.substr(0, whole.size() / 2));
  testing::writeFile(folder.path() / "notes.ORec", "plain text, no archive");
  // A regular file used as the cache parent means no folder can be made below it, which gives
  // CacheUnusable.
  testing::writeFile(folder.path() / "cache-is-a-file", "x");
  // A folder carrying a recording's name is expected to be reported as NotARecording.
  fs::create_directories(folder.path() / "folder.ORec");

  const struct {
    const char* file;
    const char* unpackTo;
    PlaybackProblem problem;
  } cases[] = {
      {"whole.ORec", "out", PlaybackProblem::None},
      {"missing.ORec", "out", PlaybackProblem::FileMissing},
      {"folder.ORec", "out", PlaybackProblem::NotARecording},
      {"notes.ORec", "out", PlaybackProblem::NotARecording},
      {"cut.ORec", "out", PlaybackProblem::Damaged},
      {"whole.ORec", "cache-is-a-file/out", PlaybackProblem::CacheUnusable},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.file) + " into " + test.unpackTo);
    const UnpackResult result =
        ZipRecordingUnpacker().unpack(folder.path() / test.file, folder.path() / test.unpackTo);
    EXPECT_EQ(result.ok, test.problem == PlaybackProblem::None) << result.error;
    EXPECT_EQ(result.problem, test.problem) << result.error;
    // Every failure except CacheUnusable must name the input file, since in that case the fault
    // lies with the target path.
    if (!result.ok && test.problem != PlaybackProblem::CacheUnusable) {
      EXPECT_NE(result.error.find(test.file), std::string::npos) << result.error;
    }
  }
}

}  // namespace
}  // namespace ostrel::playback
