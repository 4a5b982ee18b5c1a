/*
 * Drives the `info` and `export` command handlers in-process on small recordings built in a
 * temporary root, capturing their standard output and error. Each recording is a ZIP with a frame
 * stream member of bitmap region records and frame separators, plus a Config member. `recording`
 * builds it with the platform ZIP writer, and `handMade` rebuilds it with the hand-made ZIP helper
 * so that odd members, flags and overlay text can be added. TMPDIR points into the root, so each
 * test can check that the commands left no scratch files behind.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/PlaybackCommands.h"
#include "codec/StreamFormat.h"
#include "platform/image/ImageCodec.h"
#include "platform/text/GbkText.h"
#include "platform/text/Utf8Text.h"
#include "platform/zip/ZipWriter.h"
#include "support/HandMadeZip.h"
#include "support/ScratchFolder.h"

namespace ostrel::cli {
namespace {

namespace fs = std::filesystem;

// A name as long as the data member's (12 bytes), as a reader that compares
// the local header's name length with the directory's would want.
std::string aliasName(int i) {
  const std::string number = std::to_string(i);
  // The number is zero-padded to six digits, so i = 7 gives "member000007", 12 bytes. This holds
  // for i up to 999999.
  return "member" + std::string(6 - number.size(), '0') + number;
}

// A 32-bit bitmap region of one colour, laid out as the recorder writes it.
std::vector<uint8_t> solidBmp(int width, int height, uint8_t blue, uint8_t green, uint8_t red) {
  // The 54-byte header holds 'BM', the size at 2, the pixel offset 54 at 10, the header size 40 at
  // 14, width and height at 18 and 22, and 1 plane with 32 bits at 26 and 28. Pixels follow as
  // blue, green, red and a zero byte. A 4 × 2 region is 86 bytes, and its size field reads 32.
  std::vector<uint8_t> out(54, 0);
  const auto put32 = [&](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B', out[1] = 'M';
  put32(2, static_cast<uint32_t>(width * height * 4));  // pixel bytes only, as the recorder does
  put32(10, 54), put32(14, 40), put32(18, static_cast<uint32_t>(width)),
      put32(22, static_cast<uint32_t>(height));
  out[26] = 1, out[28] = 32;
  for (int i = 0; i < width * height; ++i) out.insert(out.end(), {blue, green, red, 0});
  return out;
}

class PlaybackCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-cli-test-XXXXXX").string();
    // mkdtemp fills in the X's to make a fresh folder, so tests don't share files.
    root_ = ::mkdtemp(pattern.data());
    fs::create_directories(root_ / "tmp");
    oldTmp_ = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);  // so the test sees every scratch folder
  }
  void TearDown() override {
    // An empty saved value is taken to mean TMPDIR was unset, so it is removed again.
    if (oldTmp_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    fs::remove_all(root_);
  }

  void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Frame 1: a red 4 × 2 block at (0, 0) with a blue 2 × 2 block over its right
  // half; frame 2: nothing changed; frame 3: a green pixel at (5, 3).
  fs::path recording(const std::string& name = "a.b.ORec", std::vector<platform::ZipMemberSource> extra = {},
                     bool withData = true) {
    std::vector<uint8_t> stream;
    const auto separator = [&] {
      stream.insert(stream.end(), codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
    };
    // Frame 1 is these two regions up to the first separator. The second separator alone makes
    // frame 2 empty, and frame 3 is the green pixel. The 1 × 1 region at (5, 3) makes the bounding
    // size 6 × 4.
    codec::appendRegionRecord(stream, 0, 0, solidBmp(4, 2, 0, 0, 255));
    codec::appendRegionRecord(stream, 2, 0, solidBmp(2, 2, 255, 0, 0));
    separator();
    separator();
    codec::appendRegionRecord(stream, 5, 3, solidBmp(1, 1, 0, 255, 0));
    separator();
    writeFile(root_ / "录制文件Temp", stream);
    // The Config text carries 125, which info reports as the frame period. Three frames of 125 ms
    // give the 0.375 s duration.
    const std::string config = "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=125\r\n";
    writeFile(root_ / "Config", {config.begin(), config.end()});
    std::vector<platform::ZipMemberSource> members = {{"Config", root_ / "Config"}};
    // The data member goes first, ahead of Config, and `extra` members follow both. withData false
    // leaves Config as the only own member.
    if (withData) members.insert(members.begin(), {"录制文件Temp", root_ / "录制文件Temp"});
    members.insert(members.end(), extra.begin(), extra.end());
    const fs::path archive = root_ / name;
    EXPECT_TRUE(platform::writeZipArchive(archive, members).ok);
    return archive;
  }

  struct Run {
    int status;
    std::string out, err;
  };
  Run run(std::vector<std::string> words) {
    std::vector<char*> args;
    for (auto& word : words) args.push_back(word.data());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Any first word other than "info" is sent to the export handler.
    const int status = words[0] == "info" ? runInfo(args) : runExport(args);
    std::string out = ::testing::internal::GetCapturedStdout();
    return {status, std::move(out), ::testing::internal::GetCapturedStderr()};
  }

  std::vector<uint8_t> pixelAt(const platform::DecodedImage& image, int x, int y) {
    // Pixels are four bytes each in rows of `width`. The first three are returned, so red reads
    // {0, 0, 255}.
    const auto* p = &image.bgrx[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2]};
  }

  platform::DecodedImage readPng(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    auto image = platform::decodeImage(bytes);
    EXPECT_TRUE(image.has_value()) << path;
    // A decode failure is recorded above, and an empty image is returned so callers don't throw.
    return image.value_or(platform::DecodedImage{});
  }

  bool scratchLeftEmpty() { return fs::is_empty(root_ / "tmp"); }

  // The recording above, put together by hand with `extra` members after its
  // own and `overlay` as the overlay text of its settings (GBK).
  fs::path handMade(const std::string& name, const std::vector<testing::HandMadeMember>& extra,
                    const std::string& overlay = {}) {
    // recording() is called only to write the stream and Config files into the root, which are
    // then re-packed here.
    recording();
    const std::string config = testing::readFileBytes(root_ / "Config") +
                               platform::utf8ToGbk("[自设信息]\r\nX=1\r\nY=2\r\n内容=") + overlay + "\r\n";
    testing::HandMadeZip zip;
    zip.add(testing::deflatedMember(platform::utf8ToGbk("录制文件Temp"),
                                    testing::readFileBytes(root_ / "录制文件Temp")));
    zip.add(testing::deflatedMember("Config", config));
    for (const auto& member : extra) zip.add(member);
    testing::writeFileBytes(root_ / name, zip.finish());
    return root_ / name;
  }

  fs::path root_;
  std::string oldTmp_;
};

TEST_F(PlaybackCommandsTest, InfoReportsTheRecording) {
  const fs::path file = recording();
  const Run text = run({"info", file.string()});
  EXPECT_EQ(text.status, 0) << text.err;
  for (const char* expected :
       {"录制文件Temp", "Config", "125 ms", "frames:    3 (1 empty)", "bmp 3", "6x4", "0.375 s"})
    EXPECT_NE(text.out.find(expected), std::string::npos) << expected << " in\n" << text.out;

  const Run json = run({"info", file.string(), "--json"});
  EXPECT_EQ(json.status, 0);
  for (const char* expected :
       {"\"framePeriod\":125", "\"frames\":3", "\"emptyFrames\":1", "\"bmp\":3", "\"width\":6",
        "\"height\":4", "\"durationMs\":375", "\"name\":\"录制文件Temp\""})
    EXPECT_NE(json.out.find(expected), std::string::npos) << expected << " in\n" << json.out;
  EXPECT_TRUE(scratchLeftEmpty());
}

TEST_F(PlaybackCommandsTest, ExportWritesTheBackBufferAfterAFrame) {
  const fs::path file = recording();
  const fs::path first = root_ / "first.png";
  ASSERT_EQ(run({"export", file.string(), "--frame", "1", "--out", first.string()}).status, 0);
  const auto picture = readPng(first);
  // The export without --size takes the bounding size of all regions.
  ASSERT_EQ(picture.width, 6);  // the bounding size of all regions
  ASSERT_EQ(picture.height, 4);
  const std::vector<uint8_t> red = {0, 0, 255}, blue = {255, 0, 0}, black = {0, 0, 0}, green = {0, 255, 0};
  EXPECT_EQ(pixelAt(picture, 1, 1), red);
  // Frame 1 draws the red 4 × 2 block first and the blue 2 × 2 block over columns 2 and 3.
  EXPECT_EQ(pixelAt(picture, 2, 0), blue) << "the later region wins";
  EXPECT_EQ(pixelAt(picture, 5, 3), black);

  const fs::path last = root_ / "last.png";
  // With no --frame the last frame is exported, and --size sets the picture size, here 8 × 8.
  ASSERT_EQ(run({"export", file.string(), "--size", "8x8", "--out", last.string()}).status, 0);
  const auto lastPicture = readPng(last);
  EXPECT_EQ(lastPicture.width, 8);
  EXPECT_EQ(pixelAt(lastPicture, 5, 3), green);
  EXPECT_EQ(pixelAt(lastPicture, 3, 1), blue);

  const fs::path sequence = root_ / "frames";
  ASSERT_EQ(run({"export", file.string(), "--all", "--out", sequence.string()}).status, 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(sequence))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Sequence names are numbered from 1 with six digits.
  EXPECT_EQ(names, (std::vector<std::string>{"frame-000001.png", "frame-000002.png", "frame-000003.png"}));
  EXPECT_EQ(pixelAt(readPng(sequence / "frame-000002.png"), 5, 3), black);
  EXPECT_EQ(pixelAt(readPng(sequence / "frame-000003.png"), 5, 3), green);
  EXPECT_TRUE(scratchLeftEmpty());
}

TEST_F(PlaybackCommandsTest, ExportAtATimeWritesTheFrameOnScreenThen) {
  // Frames of 125 ms: the third, the first with the green pixel, shows from 250 ms on.
  const fs::path file = recording();
  const std::vector<uint8_t> black = {0, 0, 0}, green = {0, 255, 0};
  // Frame k shows from (k - 1) × 125 ms. So 0.249 s is still frame 2, which is black at (5, 3),
  // and 250 ms is frame 3. An hour lies past the 375 ms end and still gives the last frame.
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"0", black}, {"0.249", black}, {"0:00.25", green}, {"1:00:00", green}};
  for (const auto& [time, colour] : cases) {
    SCOPED_TRACE(time);
    const fs::path out = root_ / "at.png";
    const Run result = run({"export", file.string(), "--at", time, "--out", out.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(pixelAt(readPng(out), 5, 3), colour);
  }
}

TEST_F(PlaybackCommandsTest, BadInputFailsClearlyAndWritesNothing) {
  writeFile(root_ / "notes.txt", {'h', 'e', 'l', 'l', 'o'});
  writeFile(root_ / "evil", {'x'});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* mentions;
  };
  const fs::path good = recording();
  const fs::path out = root_ / "out.png";
  testing::HandMadeZip withoutSettings;
  withoutSettings.add(testing::deflatedMember(platform::utf8ToGbk("录制文件Temp"),
                                              testing::readFileBytes(root_ / "录制文件Temp")));
  // This archive has no Config member, so it gives no frame period for --at.
  testing::writeFileBytes(root_ / "noperiod.ORec", withoutSettings.finish());
  // Status 1 marks a file that cannot be used, and 2 marks arguments that don't fit together or
  // cannot be read.
  const std::vector<Case> cases = {
      {"not a ZIP", {"export", (root_ / "notes.txt").string(), "--out", out.string()}, 1, "not a recording"},
      {"missing file", {"info", (root_ / "none.ORec").string()}, 1, "none.ORec"},
      {"frame past the end", {"export", good.string(), "--frame", "4", "--out", out.string()}, 1, "3 frames"},
      {"frame and all",
       {"export", good.string(), "--frame", "1", "--all", "--out", out.string()},
       2,
       "exclude"},
      {"no out", {"export", good.string()}, 2, "--out"},
      {"time not understood", {"export", good.string(), "--at", "1:99", "--out", out.string()}, 2, "--at"},
      {"time and frame",
       {"export", good.string(), "--at", "1", "--frame", "1", "--out", out.string()},
       2,
       "exclude"},
      {"time without a frame period",
       {"export", (root_ / "noperiod.ORec").string(), "--at", "1", "--out", out.string()},
       1,
       "no frame period"},
      {"bad size", {"export", good.string(), "--size", "0x5", "--out", out.string()}, 2, "--size"},
      {"no data member", {"info", recording("nodata.ORec", {}, false).string()}, 1, "录制文件Temp"},
      {"member leaving its folder",
       {"info", recording("evil.ORec", {{"../escaped", root_ / "evil"}}).string()},
       1,
       "leaves"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const Run result = run(test.args);
    EXPECT_EQ(result.status, test.status);
    EXPECT_NE(result.err.find(test.mentions), std::string::npos) << result.err;
    // Each case must also fail before writing the picture, escaping the folder or leaving scratch
    // files.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(root_ / "escaped"));
    EXPECT_TRUE(scratchLeftEmpty());
  }
}

TEST_F(PlaybackCommandsTest, InfoAndExportWriteNothingSoNeedNoFolderToWriteIn) {
  const fs::path file = recording();
  // The temporary folder is a plain file: nothing could be unpacked into it.
  writeFile(root_ / "no-folder", {'x'});
  // TMPDIR is now a plain file, so any attempt to unpack into it would fail and show as a non-zero
  // status.
  setenv("TMPDIR", (root_ / "no-folder").c_str(), 1);
  const Run info = run({"info", file.string()});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("frames:    3 (1 empty)"), std::string::npos) << info.out;
  const Run exported = run({"export", file.string(), "--out", (root_ / "last.png").string()});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(readPng(root_ / "last.png").width, 6);
}

TEST_F(PlaybackCommandsTest, OverlappingEntriesAreRefusedBeforeAnythingIsRead) {
  // 255 entries for one data member of 64 MiB, in 70 KB.
  const testing::HandMadeMember shared = testing::zeroMember(platform::utf8ToGbk("录制文件Temp"), 64);
  testing::HandMadeZip zip;
  const uint64_t at = zip.add(shared);
  for (int i = 1; i < 255; ++i) {
    testing::HandMadeMember alias = shared;
    // The alias name has the data member's 12-byte length, so only the shared offset shows the
    // entries overlap.
    alias.name = aliasName(i);
    zip.addEntry(alias, at);
  }
  testing::writeFileBytes(root_ / "bomb.ORec", zip.finish());
  const std::string bomb = (root_ / "bomb.ORec").string();
  for (const auto& args : {std::vector<std::string>{"info", bomb},
                           std::vector<std::string>{"export", bomb, "--out", (root_ / "x.png").string()}}) {
    SCOPED_TRACE(args[0]);
    const Run result = run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("is damaged (two of its members overlap)"), std::string::npos) << result.err;
    EXPECT_TRUE(scratchLeftEmpty());
  }
}

TEST_F(PlaybackCommandsTest, MembersARecordingDoesNotHaveAreListedNeverRead) {
  // A gigabyte that fails its CRC: reading it would fail, and take seconds.
  testing::HandMadeMember junk = testing::zeroMember("junk.bin", 1024);
  junk.crc ^= 1;
  const fs::path file = handMade("junk.ORec", {junk});
  const Run info = run({"info", file.string()});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("junk.bin (1073741824 bytes)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("frames:    3 (1 empty)"), std::string::npos) << info.out;
  EXPECT_EQ(run({"export", file.string(), "--out", (root_ / "x.png").string()}).status, 0);
  EXPECT_TRUE(scratchLeftEmpty());
}

TEST_F(PlaybackCommandsTest, WhatTheFileSaysCannotSteerTheTerminal) {
  // Bit 11 of the ZIP general-purpose flags marks a name as UTF-8.
  const uint16_t utf8Flag = 1u << 11;
  const struct {
    const char* name;  // stored with the UTF-8 flag
    const char* text;
    const char* json;
  } names[] = {
      {"\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07", "\\u001b]0;pwned\\u0007"},
      {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H", "\\u001b[2J\\u001b[H"},
      {"del\x7f", "del\\x7f", "del\\u007f"},
      {"c1\xc2\x9b"
       "31m",
       "c1\\xc2\\x9b31m", "c1\\u009b31m"},
      {"bad\xff\xfe", "bad\\xff\\xfe", "bad\\ufffd\\ufffd"},
      {"cut\xe5\xbd", "cut\\xe5\\xbd", "cut\\ufffd\\ufffd"},
      {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80", "surrogate\\ufffd\\ufffd\\ufffd"},
  };
  std::vector<testing::HandMadeMember> extra;
  for (const auto& test : names) {
    extra.push_back(testing::storedMember(test.name, "x"));
    extra.back().flags = utf8Flag;
  }
  const fs::path file = handMade("a\x1b[2Jb.ORec", extra, "\x1b[31mred\x1b]0;t\x07");

  const Run text = run({"info", file.string()});
  ASSERT_EQ(text.status, 0) << text.err;
  const Run json = run({"info", file.string(), "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  for (const auto& test : names) {
    SCOPED_TRACE(test.text);
    EXPECT_NE(text.out.find(std::string(" ") + test.text + " (1 bytes)"), std::string::npos) << text.out;
    EXPECT_NE(json.out.find(std::string("{\"name\":\"") + test.json + "\",\"size\":1}"), std::string::npos)
        << json.out;
  }
  EXPECT_NE(text.out.find("a\\x1b[2Jb.ORec"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("overlay:   \"\\x1b[31mred\\x1b]0;t\\x07\" at (1, 2)"), std::string::npos)
      << text.out;
  EXPECT_NE(json.out.find("\"text\":\"\\u001b[31mred\\u001b]0;t\\u0007\""), std::string::npos) << json.out;
  for (const std::string& out : {text.out, json.out}) {
    // Every character of both outputs must be valid UTF-8, with no C0 control other than newline
    // and no DEL or C1 control.
    for (std::size_t at = 0; at < out.size();) {
      const auto character = platform::utf8CharacterAt(out, at);
      ASSERT_TRUE(character) << "not UTF-8 at " << at << " of\n" << out;
      EXPECT_TRUE(character->codePoint >= 0x20 || character->codePoint == '\n') << at;
      EXPECT_FALSE(character->codePoint >= 0x7F && character->codePoint <= 0x9F) << at;
      at += character->length;
    }
  }

  // Messages carry names too.
  testing::HandMadeMember leaving = testing::storedMember("../\x1b]0;x\x07", "x");
  const Run refused = run({"info", handMade("leaving.ORec", {leaving}).string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("leaves its folder: ../\\x1b]0;x\\x07"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace ostrel::cli
