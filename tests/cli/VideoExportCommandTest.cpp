/*
 * Runs the export command in process through runExport, capturing stdout and stderr, against a
 * small hand-built recording. A video name must produce an H.264 MP4 and a summary line. A table
 * of bad argument sets must each be refused with a given status and message and must leave no
 * output file behind. Only --replace lets an existing output be written again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/PlaybackCommands.h"
#include "codec/StreamFormat.h"
#include "platform/zip/ZipWriter.h"
#include "support/ScratchFolder.h"

namespace ostrel::cli {
namespace {

namespace fs = std::filesystem;

struct CommandRun {
  int status;
  std::string out, err;
};
// Puts "export" first so the vector reads as a command line. args points into the strings of
// words, which live until the function returns.
CommandRun runExportCommand(std::vector<std::string> words) {
  words.insert(words.begin(), "export");
  std::vector<char*> args;
  for (auto& word : words) args.push_back(word.data());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Both captures must start before runExport and be read after it, or its output goes to the real
  // terminal.
  const int status = runExport(args);
  std::string out = ::testing::internal::GetCapturedStdout();
  return {status, std::move(out), ::testing::internal::GetCapturedStderr()};
}

// A 4 × 2 picture that changes once: two frames of 100 ms.
fs::path tinyRecording(const fs::path& folder) {
  // The 54-byte header says 'BM', pixel data at offset 54, a 40-byte info header, width 4, height
  // 2, one plane and 32 bits per pixel. Each of the eight pixels is bytes 40 80 C0 00, which
  // decodeBmp reads as 0xC08040.
  std::vector<uint8_t> stream;
  std::vector<uint8_t> bmp(54, 0);
  bmp[0] = 'B', bmp[1] = 'M', bmp[2] = 32, bmp[10] = 54, bmp[14] = 40, bmp[18] = 4, bmp[22] = 2, bmp[26] = 1,
  bmp[28] = 32;
  for (int i = 0; i < 8; ++i) bmp.insert(bmp.end(), {0x40, 0x80, 0xC0, 0});
  // One region at (0, 0) makes the first record. The two separators close it and then close an
  // empty record, which gives the "2 frames" the summary must report.
  codec::appendRegionRecord(stream, 0, 0, bmp);
  stream.insert(stream.end(), codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  stream.insert(stream.end(), codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  ostrel::testing::writeFileBytes(folder / "data", std::string(stream.begin(), stream.end()));
  ostrel::testing::writeFileBytes(folder / "config",
                                  "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=100\r\n");
  const platform::ZipMemberSource members[] = {{"录制文件Temp", folder / "data"},
                                               {"Config", folder / "config"}};
  platform::writeZipArchive(folder / "tiny.ORec", members);
  return folder / "tiny.ORec";
}

// A video name makes a video, and says what it made; it never becomes a PNG.
TEST(VideoExportCommand, VideoNamesMakeVideosWithASummary) {
  const ostrel::testing::ScratchFolder folder;
  const std::string recording = tinyRecording(folder.path()).string();
  // "ftyp" is the box an MP4 file carries, so its presence shows a video was written rather than a
  // picture.
  const CommandRun made = runExportCommand({recording, "--out", (folder / "a.mp4").string()});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("a.mp4: "), std::string::npos) << made.out;
  EXPECT_NE(made.out.find("H.264, 4x2, 2 frames"), std::string::npos) << made.out;
  EXPECT_NE(ostrel::testing::readFileBytes(folder / "a.mp4").find("ftyp"), std::string::npos);

  struct Refused {
    std::vector<std::string> words;
    int status;
    const char* says;
  };
  // Status 2 marks arguments refused outright and status 1 a range that selects nothing. The last
  // case is refused only because the first run already made a.mp4.
  const Refused refused[] = {
      {{recording, "--frame", "1", "--out", (folder / "b.mp4").string()}, 2, "writes PNG pictures"},
      {{recording, "--out", (folder / "b.gif").string(), "--fps", "0"}, 2, "--fps wants"},
      {{recording, "--out", (folder / "b.webm").string(), "--from", "2", "--to", "1"},
       2,
       "--to must lie after"},
      {{recording, "--out", (folder / "b.mp4").string(), "--from", "5"}, 1, "nothing of it lies between"},
      {{recording, "--out", (folder / "a.mp4").string()}, 2, "a.mp4 exists; give --replace"},
  };
  for (const Refused& r : refused) {
    const CommandRun run = runExportCommand(r.words);
    EXPECT_EQ(run.status, r.status) << run.err;
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  }
  // No refusal may leave even a partial b.mp4.
  EXPECT_FALSE(fs::exists(folder / "b.mp4"));
  EXPECT_EQ(runExportCommand({recording, "--out", (folder / "a.mp4").string(), "--replace"}).status, 0);
}

}  // namespace
}  // namespace ostrel::cli
