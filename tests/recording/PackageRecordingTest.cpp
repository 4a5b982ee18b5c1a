/*
 * Tests the packaging of a recording into a ".ORec" zip archive holding the frame data, the Config
 * profile and optional sound. PackageRecording takes a RecordingStream, kept in memory or backed
 * by a journal that BeginJournal opens in the cache folder, plus a PackageRequest and a
 * PackagingView. It writes the members into a folder under the cache and archives them into the
 * save folder. On success it empties the stream and leaves the cache as it found it. On failure it
 * keeps the staged files, or leaves the stream untouched when nothing could be staged. Callbacks
 * on the request replace the archive writer, free-space query, sound source and grabber shutdown.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codec/StreamFormat.h"
#include "platform/zip/ZipReader.h"
#include "recording/PackageRecording.h"
#include "recording/RecordingConfig.h"
#include "recording/RecordingJournal.h"
#include "recording/RecordingNames.h"
#include "recording/UnfinishedJournalList.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchFolder.h"

namespace ostrel::recording {
namespace {

namespace fs = std::filesystem;
using testing::readFileBytes;
using testing::ScratchFolder;
using testing::writeFileBytes;

// Expected profiles are compared byte for byte, so these prefixes pin the exact encoded bytes the
// writer emits, not just the text.
const std::string kVideo = "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=";  // [视频设置] 周期=
const std::string kOverlay = "[\xD7\xD4\xC9\xE8\xD0\xC5\xCF\xA2]\r\n";                 // [自设信息]
const std::string kText = "\xC4\xDA\xC8\xDD=";                                         // 内容=

TEST(RecordingConfig, BytesAreWhatTheProfileWriterMakes) {
  struct Case {
    RecordingSettings settings;
    std::string bytes;
  };
  // The period is 1000 divided by a frame rate held to 1..25: the default gives 125, 25 gives 40,
  // 0 is treated as 1 and gives 1000, and 99 is capped to 25 and gives 40. X and Y are copied as
  // given, even when not numbers, and a character the written encoding cannot hold, such as the
  // emoji, becomes '?'.
  const std::vector<Case> cases = {
      {{}, kVideo + "125\r\n" + kOverlay + "X=0\r\nY=0\r\n" + kText + "\r\n"},
      {{25, "10", "-20", "测试文字"},
       kVideo + "40\r\n" + kOverlay + "X=10\r\nY=-20\r\n" + kText + "\xB2\xE2\xCA\xD4\xCE\xC4\xD7\xD6\r\n"},
      {{0, "a", "", "x😀"}, kVideo + "1000\r\n" + kOverlay + "X=a\r\nY=\r\n" + kText + "x?\r\n"},
      {{99, "0", "0", ""}, kVideo + "40\r\n" + kOverlay + "X=0\r\nY=0\r\n" + kText + "\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeRecordingConfig(c.settings).serialize(), c.bytes) << c.settings.frameRate;
  }
}

TEST(RecordingConfig, ParsesBackToTheFormsTexts) {
  // Parsing the written bytes back must return the original texts, so the encoding the writer
  // applies is undone on reading.
  const auto written = platform::IniDocument::parse(MakeRecordingConfig({8, "10", "20", "你好"}).serialize());
  EXPECT_EQ(written.get(kVideoSection, kPeriodKey), "125");
  EXPECT_EQ(written.get(kOverlaySection, kOverlayXKey), "10");
  EXPECT_EQ(written.get(kOverlaySection, kOverlayYKey), "20");
  EXPECT_EQ(written.get(kOverlaySection, kOverlayTextKey), "你好");
}

TEST(FormatKilobytes, ThreeDecimalsAndGroupedThousands) {
  // Kilobytes are bytes divided by 1024, rounded to three decimals: 1234567 / 1024 = 1205.6318…
  // gives "1,205.632", 1023 / 1024 = 0.99902… gives "0.999", and -1 rounds to "-0.001" with its
  // sign kept.
  const std::pair<int64_t, const char*> cases[] = {
      {1234567, "1,205.632"},
      {0, "0.000"},
      {-1, "-0.001"},
      {1024, "1.000"},
      {1023, "0.999"},
      {1024 * 1000, "1,000.000"},
      {1073741824, "1,048,576.000"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatKilobytes(bytes), text) << bytes;
}

// Logs every call the packager makes to its view, so a test can check both the order of hints and
// the progress values.
class RecordingView : public PackagingView {
 public:
  std::vector<std::string> events;
  std::vector<int> positions;
  PackageResult shown;
  void setHint(std::string_view text) override { events.push_back(std::string(text)); }
  void setProgress(int position) override { positions.push_back(position); }
  void refreshPreview() override { events.push_back("preview"); }
  void showResult(const PackageResult& result) override {
    events.push_back("result");
    shown = result;
  }
};

// Builds a stream in which every third frame, those with i % 3 == 1, is empty. The others carry
// one region record whose payload of 100 + 37 * i bytes is filled with i. Every frame ends with
// the separator, so 300 frames give 300 separators and 200 records.
std::vector<uint8_t> sampleRecording(int frames) {
  std::vector<uint8_t> stream;
  for (int i = 0; i < frames; ++i) {
    if (i % 3 != 1) {
      std::vector<uint8_t> payload(100 + i * 37, static_cast<uint8_t>(i));
      codec::appendRegionRecord(stream, i * 16, i, payload);
    }
    stream.insert(stream.end(), codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  }
  return stream;
}

struct PackageFixture : ::testing::Test {
  ScratchFolder root;
  // Points XDG_STATE_HOME into the scratch folder, so anything the code keeps under the XDG state
  // folder, such as the unfinished-journal list read back below, belongs to this test alone.
  void SetUp() override { setenv("XDG_STATE_HOME", (root / "state").c_str(), 1); }
  // These initializers use root, so root must stay declared above them; members are built in
  // declaration order.
  fs::path cache = root / "TempFiles";
  fs::path save = root / "SaveFiles";
  codec::RecordingStream stream{4096};
  std::vector<uint8_t> recorded = sampleRecording(300);
  RecordingView view;
  bool grabberClosed = false;

  // Builds a request for the fixture's current cache and save folders; the settings are fixed so
  // the Config member can be compared with MakeRecordingConfig of the same settings.
  PackageRequest request(const std::string& name = "录像1") {
    PackageRequest r;
    r.cacheFolder = cache;
    r.saveFolder = save;
    r.fileName = name;
    r.settings = {10, "5", "6", "文字"};
    r.closeGrabber = [this] { grabberClosed = true; };
    return r;
  }
};

TEST_F(PackageFixture, RoundTripGivesTheSameRecords) {
  // Runs once with the stream only in memory and once with a journal on disk. Each run uses its
  // own scratch folder and a fresh view so the two cannot share files or events.
  for (const bool journalled : {false, true}) {
    SCOPED_TRACE(journalled ? "journal" : "memory");
    ScratchFolder run;
    cache = run / "TempFiles";
    save = run / "SaveFiles";
    view = {};
    fs::create_directories(cache);
    writeFileBytes(cache / "unrelated", "kept");
    if (journalled) {
      // Opening a journal must list it as unfinished at once; packaging has to remove it from that
      // list again.
      const JournalStart start = BeginJournal(stream, cache, {"录像1", save, request().settings, 2, 0});
      ASSERT_TRUE(start.ok) << start.error;
      EXPECT_EQ(ReadUnfinishedJournalList(), std::vector<fs::path>{start.journal});
    }
    stream.append(recorded);

    const PackageResult result = PackageRecording(stream, request(), view);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(grabberClosed);
    EXPECT_TRUE(stream.empty());
    EXPECT_FALSE(stream.journaling());
    EXPECT_EQ(result.recordingFile, save / "录像1.ORec");
    EXPECT_EQ(result.sizeBytes, static_cast<int64_t>(fs::file_size(save / "录像1.ORec")));
    EXPECT_EQ(result.message, "生成Orec完毕,大小:" + FormatKilobytes(result.sizeBytes) + "Kb");
    EXPECT_EQ(result.caption, "生成完毕");
    EXPECT_EQ(result.nextFileName, "录像2");
    // The preview refresh comes before any hint, and the result is shown last.
    EXPECT_EQ(view.events, (std::vector<std::string>{"preview", "正在生成录制文件...", "正在写出配置文件...",
                                                     "正在保存为OREC文件...", "result"}));
    // Progress starts at 10, then 20, never goes backward and ends at 120; the count in between
    // depends on the archive writer.
    ASSERT_GE(view.positions.size(), 3u);
    EXPECT_EQ(view.positions[0], 10);
    EXPECT_EQ(view.positions[1], 20);
    EXPECT_EQ(view.positions.back(), 120);
    EXPECT_TRUE(std::is_sorted(view.positions.begin(), view.positions.end()));
    // Only what the step wrote is gone (the journal too); the cache keeps everything else.
    EXPECT_EQ(std::distance(fs::directory_iterator(cache), {}), 1);
    EXPECT_EQ(readFileBytes(cache / "unrelated"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(save), {}), 1);
    EXPECT_TRUE(ReadUnfinishedJournalList().empty());

    const platform::UnzipResult unpacked = platform::unpackZipArchive(result.recordingFile, run / "play");
    ASSERT_TRUE(unpacked.ok) << unpacked.error;
    // Member order is fixed: the frame data first, then Config.
    EXPECT_EQ(unpacked.written,
              (std::vector<fs::path>{run / "play" / "录制文件Temp", run / "play" / "Config"}));
    codec::RecordingStream loaded;
    ASSERT_TRUE(loaded.loadFromFile(run / "play" / "录制文件Temp"));
    std::vector<std::vector<uint8_t>> expected;
    // Splitting the loaded data on the separator must give the same records as the recorded bytes,
    // empty frames included.
    for (codec::Bytes r : codec::splitFrameRecords(recorded)) expected.emplace_back(r.begin(), r.end());
    EXPECT_EQ(loaded.split(codec::FRAME_SEPARATOR), expected);
    EXPECT_EQ(readFileBytes(run / "play" / "Config"), MakeRecordingConfig(request().settings).serialize());
  }
}

TEST_F(PackageFixture, AnEmptyRecordingStillMakesAFileAndSoundIsAdded) {
  PackageRequest r = request();
  // A sound buffer from takeSound becomes a third member, Music, after the data and Config.
  r.takeSound = [] {
    const std::string wave = "RIFF....WAVE";
    return std::optional(std::vector<uint8_t>(wave.begin(), wave.end()));
  };
  const PackageResult result = PackageRecording(stream, r, view);
  ASSERT_TRUE(result.ok) << result.error;
  const platform::UnzipResult unpacked = platform::unpackZipArchive(result.recordingFile, root / "play");
  ASSERT_TRUE(unpacked.ok) << unpacked.error;
  EXPECT_EQ(unpacked.written, (std::vector<fs::path>{root / "play" / "录制文件Temp", root / "play" / "Config",
                                                     root / "play" / "Music"}));
  // An empty stream is still packaged, as a zero-length data member.
  EXPECT_EQ(fs::file_size(root / "play" / "录制文件Temp"), 0u);
}

TEST_F(PackageFixture, AFailedArchiveKeepsTheDataAndTheOlderRecording) {
  fs::create_directories(save);
  writeFileBytes(save / "录像1.ORec", "older recording");
  stream.append(recorded);
  PackageRequest r = request();
  // Leaves a partial file at the target and then reports failure, as a writer that runs out of
  // disk partway would.
  r.writeArchive = [](const fs::path& path, auto, auto) {
    writeFileBytes(path, "half an archive");
    return platform::ZipWriteResult{false, "disk full"};
  };
  const PackageResult result = PackageRecording(stream, r, view);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.caption, "生成失败");
  // The staged files stay in the cache under the recording name plus "Temp", and the message names
  // that folder along with the writer's error.
  EXPECT_EQ(result.keptFolder, cache / "录像1Temp");
  EXPECT_NE(result.message.find((cache / "录像1Temp").string()), std::string::npos) << result.message;
  EXPECT_NE(result.message.find("disk full"), std::string::npos);
  // The archive is written elsewhere first, so the failed attempt neither replaces the older
  // recording nor leaves its partial file in the save folder.
  EXPECT_EQ(readFileBytes(save / "录像1.ORec"), "older recording");
  EXPECT_EQ(std::distance(fs::directory_iterator(save), {}), 1);  // no temporary left
  const std::string kept = readFileBytes(cache / "录像1Temp" / "录制文件Temp");
  EXPECT_EQ(kept, std::string(recorded.begin(), recorded.end()));
  EXPECT_TRUE(fs::exists(cache / "录像1Temp" / "Config"));

  // The next recording of the same name does not touch the kept files.
  codec::RecordingStream next;
  next.append(recorded);
  // A fresh stream under the same name must stage elsewhere and succeed, leaving the kept folder
  // and its data as they were.
  const PackageResult second = PackageRecording(next, request(), view);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(readFileBytes(cache / "录像1Temp" / "录制文件Temp"), kept);
  // No numbered sibling of the kept folder remains after the second packaging.
  EXPECT_FALSE(fs::exists(cache / "录像1Temp2"));
  EXPECT_NE(readFileBytes(save / "录像1.ORec"), "older recording");
}

TEST_F(PackageFixture, AnUnusableNameKeepsTheStreamAndAnUnusableCacheIsNotNeeded) {
  writeFileBytes(root / "blocker", "a file where the cache should be");
  stream.append(recorded);
  // A name that climbs out of the save folder and an empty name are both refused before anything
  // is staged. No folder is kept, and the stream still holds every byte for another try.
  for (const std::string name : {"../../escape", ""}) {
    const PackageResult result = PackageRecording(stream, request(name), view);
    EXPECT_FALSE(result.ok) << name;
    EXPECT_TRUE(result.keptFolder.empty());
    EXPECT_EQ(result.caption, "生成失败");
    EXPECT_EQ(stream.bytes(), recorded);
  }
  EXPECT_FALSE(fs::exists(root / "escape"));
  EXPECT_FALSE(fs::exists(root / "escape.ORec"));

  PackageRequest r = request();
  // The cache path runs through a file, yet packaging a memory-only stream still succeeds, so that
  // path never needs the cache.
  r.cacheFolder = root / "blocker" / "TempFiles";
  const PackageResult result = PackageRecording(stream, r, view);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.recordingFile, save / "录像1.ORec");
}

TEST_F(PackageFixture, ACacheThatRefusesTheJournalLosesNoFrame) {
  const JournalStart start = BeginJournal(stream, cache, {"录像1", save, request().settings, 2, 0});
  ASSERT_TRUE(start.ok) << start.error;
  // The cache fills after 1000 bytes: the rest of the recording waits in memory.
  std::optional<testing::FileSizeLimit> full(std::in_place, 1000);
  stream.append(recorded);
  // Only part of the data reached the journal; the rest stays in memory.
  ASSERT_TRUE(stream.journalBehind());

  // Room in the save folder only: the archive takes the journal and the memory.
  PackageRequest r = request();
  // The limit is lifted just before the archive is written, so only the save folder has room. The
  // data member must then join the journal's bytes with those still in memory, in order.
  r.writeArchive = [&full](const fs::path& path, auto members, auto progress) {
    full.reset();
    return platform::writeZipArchive(path, members, progress);
  };
  const PackageResult packed = PackageRecording(stream, r, view);
  ASSERT_TRUE(packed.ok) << packed.error;
  const platform::UnzipResult unpacked = platform::unpackZipArchive(packed.recordingFile, root / "play");
  ASSERT_TRUE(unpacked.ok) << unpacked.error;
  EXPECT_EQ(readFileBytes(root / "play" / "录制文件Temp"), std::string(recorded.begin(), recorded.end()));
  EXPECT_FALSE(fs::exists(start.journal));
  EXPECT_TRUE(ReadUnfinishedJournalList().empty());

  // No room anywhere: the journal keeps what it has and the memory keeps the rest.
  const JournalStart again = BeginJournal(stream, cache, {"录像2", save, request().settings, 2, 0});
  ASSERT_TRUE(again.ok) << again.error;
  full.emplace(1000);
  stream.append(recorded);
  const PackageResult failed = PackageRecording(stream, request("录像2"), view);
  full.reset();
  EXPECT_FALSE(failed.ok);
  // After the failure the stream still reads as exactly one recording's bytes, split between
  // journal and memory.
  EXPECT_EQ(stream.bytes(), recorded);
}

TEST_F(PackageFixture, TheLongestNameTheFolderTakesRecordsPacksAndKeeps) {
  std::string longest;
  while (longest.size() + 3 <= 255 - kRecordingExtension.size()) longest += "字";
  for (const bool journalled : {false, true}) {
    SCOPED_TRACE(journalled ? "journal" : "memory");
    // Clears the whole scratch tree, state folder included, so each pass starts with no cache or
    // save folder and the code must create them.
    fs::remove_all(root.path());
    if (journalled) {
      const JournalStart start = BeginJournal(stream, cache, {longest, save, request().settings, 2, 0});
      ASSERT_TRUE(start.ok) << start.error;
      // The journal file name, with the suffix its settings file adds, must also fit the 255-byte
      // limit.
      EXPECT_LE(start.journal.filename().string().size() + kJournalSettingsSuffix.size(), 255u);
    }
    stream.append(recorded);
    const PackageResult packed = PackageRecording(stream, request(longest), view);
    ASSERT_TRUE(packed.ok) << packed.error;
    EXPECT_EQ(packed.recordingFile, save / (longest + ".ORec"));
  }
  // A failed archive keeps the recording under a shortened folder name.
  stream.append(recorded);
  PackageRequest r = request(longest);
  r.writeArchive = [](const fs::path&, auto, auto) { return platform::ZipWriteResult{false, "disk full"}; };
  const PackageResult failed = PackageRecording(stream, r, view);
  ASSERT_FALSE(failed.ok);
  ASSERT_FALSE(failed.keptFolder.empty());
  // The kept folder's name is returned rather than derived, because the full name plus "Temp"
  // would not fit.
  EXPECT_EQ(readFileBytes(failed.keptFolder / "录制文件Temp"), std::string(recorded.begin(), recorded.end()));
}

TEST_F(PackageFixture, ASaveFolderWithoutRoomForTheArchiveFailsBeforeItAndKeepsEverything) {
  const uint64_t megabyte = uint64_t{1} << 20;
  const uint64_t dataBytes = recorded.size();
  struct Case {
    const char* name;
    std::optional<uint64_t> freeBytes;
    bool ok;
  };
  // The margin lies between 100 bytes and 2 MiB past the data. When free space cannot be read,
  // packaging goes ahead.
  const std::vector<Case> cases = {
      {"nothing free", 0, false},
      {"room for the data but not for Config and the margin", dataBytes + 100, false},
      {"room for the data, Config and the margin", dataBytes + 2 * megabyte, true},
      {"a file system that cannot be asked", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case appends afresh, so the kept data below equals one recording only if an earlier
    // failure that kept a folder also emptied the stream.
    fs::remove_all(root.path());
    fs::create_directories(save);
    writeFileBytes(save / "录像1.ORec", "older recording");
    stream.append(recorded);
    PackageRequest r = request();
    std::vector<fs::path> asked;
    // Records each folder asked about and returns the case's free space.
    r.freeSpace = [&](const fs::path& folder) {
      asked.push_back(folder);
      return c.freeBytes;
    };
    const PackageResult result = PackageRecording(stream, r, view);
    // Free space is asked about once and only for the save folder, before any archive is begun.
    EXPECT_EQ(asked, std::vector<fs::path>{save});
    ASSERT_EQ(result.ok, c.ok) << result.error;
    // A successful case needs no further checks; the next case clears the tree again.
    if (c.ok) continue;
    EXPECT_EQ(result.caption, "生成失败");
    EXPECT_EQ(result.keptFolder, cache / "录像1Temp");
    EXPECT_NE(result.message.find("保存文件夹“" + save.string() + "”只剩 "), std::string::npos)
        << result.message;
    EXPECT_EQ(readFileBytes(save / "录像1.ORec"), "older recording");
    EXPECT_EQ(std::distance(fs::directory_iterator(save), {}), 1) << "no archive was begun";
    EXPECT_EQ(readFileBytes(cache / "录像1Temp" / "录制文件Temp"),
              std::string(recorded.begin(), recorded.end()));
    EXPECT_TRUE(fs::exists(cache / "录像1Temp" / "Config"));
  }
}

}  // namespace
}  // namespace ostrel::recording
