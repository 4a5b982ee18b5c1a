/*
 * Tests the crash-safe recording journal: a RecordingStream started with BeginJournal writes
 * recorded bytes to a journal, and TrimJournal, FindUnfinishedJournals, RecoverJournal and
 * DiscardJournal later cut, find, package or remove what a dead recorder left. Each test builds
 * journals in a scratch folder, sometimes in a forked child that is killed mid-pack, and then
 * checks the folders, the list of unfinished journals and the frames in any recording file
 * produced. A journal is found through its settings file, through the unfinished-journal list, or
 * by its name in a cache folder. Settings files and the list must round-trip any text, and FIFOs
 * must never block the search.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/StreamFormat.h"
#include "platform/zip/ZipReader.h"
#include "recording/JournalSettingsFile.h"
#include "recording/PackInProgress.h"
#include "recording/RecordingJournal.h"
#include "recording/UnfinishedJournalList.h"
#include "support/ScratchFolder.h"

namespace ostrel::recording {
namespace {

namespace fs = std::filesystem;
using testing::readFileBytes;
using testing::ScratchFolder;
using testing::writeFileBytes;

// Builds a stream of `frames` frames, each ended by the frame separator, as a std::string so tests
// can append stray bytes to it.
std::string sampleRecording(int frames) {
  std::vector<uint8_t> stream;
  for (int i = 0; i < frames; ++i) {
    // Frames 1, 4, 7, … get no record, so empty frames are covered too; every other frame carries
    // a (50+i)-byte payload filled with the byte i.
    if (i % 3 != 1) codec::appendRegionRecord(stream, i * 16, i, std::vector<uint8_t>(50 + i, uint8_t(i)));
    stream.insert(stream.end(), codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  }
  return {stream.begin(), stream.end()};
}

codec::Bytes bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

const std::string kSeparator(codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());

// Packaging view that ignores hints and progress and keeps the last result it was shown.
class QuietView : public PackagingView {
 public:
  void setHint(std::string_view) override {}
  void setProgress(int) override {}
  void showResult(const PackageResult& result) override { shown = result; }
  PackageResult shown;
};

// Frame count of the data member of a recording file.
std::size_t framesIn(const fs::path& recording, const fs::path& scratch) {
  // Unpacks into `scratch`, which the caller picks per check; a recording that fails to unpack
  // counts as zero frames.
  const platform::UnzipResult unpacked = platform::unpackZipArchive(recording, scratch);
  if (!unpacked.ok) return 0;
  return codec::splitFrameRecords(bytesOf(readFileBytes(scratch / "录制文件Temp"))).size();
}

// Each test gets its own scratch root holding a cache folder, a save folder and a 40-frame
// recording.
struct JournalFixture : ::testing::Test {
  ScratchFolder root;
  fs::path cache = root / "TempFiles";
  fs::path save = root / "SaveFiles";
  std::string recorded = sampleRecording(40);
  QuietView view;

  // Points XDG_STATE_HOME into the scratch root, so state kept there belongs to this test alone.
  void SetUp() override { setenv("XDG_STATE_HOME", (root / "state").c_str(), 1); }

  JournalDescription description(const std::string& name, int64_t start) {
    // Frame rate 5, overlay at "1","2" with text "字", compression kind 2; the recovery test
    // expects exactly these values back.
    return {name, save, {5, "1", "2", "字"}, 2, start};
  }
  PackageRequest requestFor(const std::string& name) {
    PackageRequest r;
    r.cacheFolder = cache;
    r.saveFolder = save;
    r.fileName = name;
    // The same settings as description(), so a packed recording and a recovered journal carry
    // equal configs.
    r.settings = {5, "1", "2", "字"};
    return r;
  }
  // A journal of `bytes` as a recorder that died leaves it.
  fs::path leaveJournal(const fs::path& folder, const std::string& name, int64_t start,
                        const std::string& bytes) {
    codec::RecordingStream stream;
    const JournalStart begun = BeginJournal(stream, folder, description(name, start));
    EXPECT_TRUE(begun.ok) << begun.error;
    stream.append(bytesOf(bytes));
    // The stream is destroyed without clear(), and the tests that call this expect the journal and
    // its description to be left on disk.
    return begun.journal;
  }
};

TEST_F(JournalFixture, TrimCutsAfterTheLastCompleteFrame) {
  const std::string frames = sampleRecording(5);
  struct Case {
    const char* what;
    std::string bytes;
    // Complete frames the trim must report, and `kept` is how many leading bytes must remain.
    uint64_t frames;
    uint64_t kept;
  };
  // In "long", 4 MiB − 4 bytes plus the separator plus "xy" must keep 4 MiB + 6 bytes, which
  // implies a ten-byte separator that starts four bytes before the first block boundary.
  const std::vector<Case> cases = {
      {"exactly at a separator", frames, 5, frames.size()},
      {"inside a record", frames + "\xFF\xFF\x10\x00\xFF\xFF\x20", 5, frames.size()},
      {"inside the separator", frames + kSeparator.substr(0, 6), 5, frames.size()},
      {"no separator at all", "\xFF\xFF\x10\x00", 0, 0},
      {"empty", "", 0, 0},
      // Journals are read in blocks of 4 MiB: a separator across the first boundary.
      {"long", std::string((4 << 20) - 4, 'a') + kSeparator + "xy", 1, (4 << 20) + 6},
  };
  fs::create_directories(cache);
  for (const Case& c : cases) {
    // The same journal path is rewritten for every case, so each trim sees only its own bytes.
    const fs::path journal = cache / "clip.20260101-000000.ostrel-journal";
    writeFileBytes(journal, c.bytes);
    const JournalTrim trim = TrimJournal(journal);
    ASSERT_TRUE(trim.ok) << c.what << ": " << trim.error;
    EXPECT_EQ(trim.frames, c.frames) << c.what;
    EXPECT_EQ(trim.bytes, c.kept) << c.what;
    // Whatever is not kept must be reported as cut, so cut plus kept always equals the file size.
    EXPECT_EQ(trim.cutBytes, c.bytes.size() - c.kept) << c.what;
    EXPECT_EQ(readFileBytes(journal), c.bytes.substr(0, c.kept)) << c.what;
  }

  // Only journals are ever cut: not another file, not through a link.
  const std::string victim = frames + "tail";
  // The victim holds whole frames plus a tail, so a trim that went through would visibly shorten
  // it.
  writeFileBytes(root / "victim", victim);
  fs::create_symlink(root / "victim", cache / "link.ostrel-journal");
  EXPECT_FALSE(TrimJournal(cache / "link.ostrel-journal").ok);
  EXPECT_FALSE(TrimJournal(root / "victim").ok);
  EXPECT_FALSE(DiscardJournal(root / "victim"));
  EXPECT_EQ(readFileBytes(root / "victim"), victim);
}

TEST_F(JournalFixture, UnfinishedJournalsAreFoundRecoveredAndDiscarded) {
  // Not in the cache list passed to the search, so a journal here is reachable only through the
  // unfinished-journal list.
  const fs::path otherCache = root / "OtherCache";
  // Died in the middle of a frame; its own name is taken by now.
  const fs::path cut = leaveJournal(cache, "录像1", 1000, recorded + "\xFF\xFF\x01\x00\xFF");
  // Known only from the list of unfinished journals.
  const fs::path listed = leaveJournal(otherCache, "demo", 2000, recorded);
  // Neither described nor listed: found in the cache folder by its name.
  const fs::path bare = cache / "clip.20260101-120000.ostrel-journal";
  // Written directly, with no BeginJournal, so it has no settings file and is not in the list.
  writeFileBytes(bare, recorded);
  // A live recording is never offered.
  codec::RecordingStream live;
  // Still open while the search runs; it must be skipped because it is being recorded.
  ASSERT_TRUE(BeginJournal(live, cache, description("live", 3000)).ok);
  live.append(bytesOf(recorded));

  fs::create_directories(save);
  // Takes the name the cut journal was described with.
  writeFileBytes(save / "录像1.ORec", "older recording");

  const std::vector<fs::path> caches = {cache};
  std::vector<UnfinishedJournal> found = FindUnfinishedJournals(caches);
  ASSERT_EQ(found.size(), 3u);
  // The search promises no order, so results and expectations are both sorted before comparing.
  std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.journal < b.journal; });
  std::vector<fs::path> paths;
  for (const auto& j : found) paths.push_back(j.journal);
  std::vector<fs::path> expected = {cut, listed, bare};
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(paths, expected);
  for (const auto& j : found) {
    // The cut journal's trailing partial frame is not counted.
    EXPECT_EQ(j.completeFrames, 40u) << j.journal;
    if (j.journal == bare) {
      EXPECT_FALSE(j.described);
      // With no settings file, the name is taken from the journal's file name up to the timestamp.
      EXPECT_EQ(j.description.fileName, "clip");
    } else {
      EXPECT_TRUE(j.described);
      EXPECT_EQ(j.description.saveFolder, save);
      EXPECT_EQ(j.description.settings.overlayText, "字");
    }
  }
  // Dereferences the find result unchecked; the earlier path check guarantees each journal is
  // present.
  const auto entry = [&](const fs::path& p) {
    return *std::find_if(found.begin(), found.end(), [&](auto& j) { return j.journal == p; });
  };

  // Saved under the next free name, never over the older file; the cut frame is dropped.
  const PackageResult recovered = RecoverJournal(entry(cut), {}, view);
  ASSERT_TRUE(recovered.ok) << recovered.error;
  // "录像1.ORec" is taken, so the next free number is used.
  EXPECT_EQ(recovered.recordingFile, save / "录像2.ORec");
  EXPECT_EQ(readFileBytes(save / "录像1.ORec"), "older recording");
  EXPECT_EQ(framesIn(recovered.recordingFile, root / "play1"), 40u);
  // The unpacked Config member must match the settings in the journal's description.
  EXPECT_EQ(readFileBytes(root / "play1" / "Config"), MakeRecordingConfig({5, "1", "2", "字"}).serialize());
  EXPECT_FALSE(fs::exists(cut));
  // A successful recovery removes both the journal and its settings file.
  EXPECT_FALSE(fs::exists(JournalSettingsPath(cut)));

  // Without a save folder of its own it needs one from the caller.
  EXPECT_FALSE(RecoverJournal(entry(bare), {}, view).ok);
  // The refused recovery leaves the bare journal in place for a second attempt.
  EXPECT_TRUE(fs::exists(bare));
  const PackageResult named = RecoverJournal(entry(bare), root / "Elsewhere", view);
  ASSERT_TRUE(named.ok) << named.error;
  // The file name comes from the journal's own name, "clip".
  EXPECT_EQ(named.recordingFile, root / "Elsewhere" / "clip.ORec");

  EXPECT_TRUE(DiscardJournal(listed));
  EXPECT_FALSE(fs::exists(listed));
  // Refused because the live stream is still writing to this journal.
  EXPECT_FALSE(DiscardJournal(live.journalPath()));  // still recording
  EXPECT_TRUE(FindUnfinishedJournals(caches).empty());
  // Only the live journal is still listed: recovering and discarding removed the others from the
  // list.
  EXPECT_EQ(ReadUnfinishedJournalList(), std::vector<fs::path>{live.journalPath()});
  live.clear();
  // Once the live stream is cleared, pruning leaves nothing in the list.
  EXPECT_TRUE(PruneUnfinishedJournalList().empty());
}

TEST_F(JournalFixture, AFailedPackingKeepsTheJournalAndTheNextRecordingStartsFresh) {
  fs::create_directories(save);
  writeFileBytes(save / "录像1.ORec", "older recording");
  codec::RecordingStream stream;
  const JournalStart begun = BeginJournal(stream, cache, description("录像1", 1000));
  ASSERT_TRUE(begun.ok) << begun.error;
  stream.append(bytesOf(recorded));
  PackageRequest request = requestFor("录像1");
  // Leaves a partial archive behind and reports failure, as a full disk would.
  request.writeArchive = [](const fs::path& path, auto, auto) {
    writeFileBytes(path, "half an archive");
    return platform::ZipWriteResult{false, "disk full"};
  };
  const PackageResult result = PackageRecording(stream, request, view);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.keptJournal, begun.journal);
  // The message must name the kept journal and the command that recovers it.
  EXPECT_NE(result.message.find(begun.journal.string()), std::string::npos) << result.message;
  EXPECT_NE(result.message.find("ostrel recover"), std::string::npos) << result.message;
  // The journal still holds every recorded byte, and the older recording is untouched.
  EXPECT_EQ(readFileBytes(begun.journal), recorded);
  EXPECT_EQ(readFileBytes(save / "录像1.ORec"), "older recording");
  EXPECT_FALSE(fs::exists(cache / "录像1Temp"));
  EXPECT_EQ(ReadUnfinishedJournalList(), std::vector<fs::path>{begun.journal});

  // After the failure the stream is reset and no longer journaling, so it can start again.
  EXPECT_TRUE(stream.empty());
  EXPECT_FALSE(stream.journaling());
  // Same name folder and start time as the failed one, yet the new journal must get a different
  // path.
  const JournalStart next = BeginJournal(stream, cache, description("录像2", 1000));
  ASSERT_TRUE(next.ok) << next.error;
  EXPECT_NE(next.journal, begun.journal);
  EXPECT_EQ(stream.size(), 0u);
  // Ends the second journal, as live.clear() does in the test above.
  stream.clear();
}

TEST_F(JournalFixture, PackingKilledMidArchiveLeavesTheOlderFileAndTheJournal) {
  fs::create_directories(save);
  writeFileBytes(save / "录像1.ORec", "older recording");
  // Packing runs in a child so it can be killed for real while the archive is half written.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    codec::RecordingStream stream;
    // Exit code 3 means the journal never started and 4 means packing returned; the parent accepts
    // only death by SIGKILL.
    if (!BeginJournal(stream, cache, description("录像1", 1000)).ok) _exit(3);
    stream.append(bytesOf(recorded));
    PackageRequest request = requestFor("录像1");
    request.writeArchive = [](const fs::path& path, auto members, auto progress) {
      // Write a real archive, cut it, and die before it is complete.
      platform::writeZipArchive(path, members, progress);
      // Halves the finished archive so a truncated file is left at the destination.
      fs::resize_file(path, fs::file_size(path) / 2);
      raise(SIGKILL);
      // Not reached: SIGKILL ends the process first.
      return platform::ZipWriteResult{true, {}};
    };
    PackageRecording(stream, request, view);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  EXPECT_EQ(readFileBytes(save / "录像1.ORec"), "older recording");
  // No other .ORec file may appear next to the older one.
  for (const auto& item : fs::directory_iterator(save)) {
    if (item.path().extension() == ".ORec") {
      EXPECT_EQ(item.path(), save / "录像1.ORec");
    }
  }
  const std::vector<fs::path> caches = {cache};
  // The killed child's journal is found through the cache and still holds all 40 frames.
  const std::vector<UnfinishedJournal> found = FindUnfinishedJournals(caches);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].completeFrames, 40u);
  // Finding the journal cleared the killed pack's temporary away, though
  // the recording is now saved elsewhere.
  std::vector<fs::path> left;
  for (const auto& item : fs::directory_iterator(save)) left.push_back(item.path().filename());
  // Only the older recording is left in the save folder: the search removed the killed pack's
  // temporary.
  EXPECT_EQ(left, std::vector<fs::path>{"录像1.ORec"});
  // No notes of an unfinished pack remain after the search.
  EXPECT_TRUE(fs::is_empty(PackNotesFolder()));
  // Recovering into a folder without a "录像1.ORec" keeps the described name.
  const PackageResult recovered = RecoverJournal(found[0], root / "elsewhere", view);
  ASSERT_TRUE(recovered.ok) << recovered.error;
  EXPECT_EQ(recovered.recordingFile, root / "elsewhere" / "录像1.ORec");
  EXPECT_EQ(framesIn(recovered.recordingFile, root / "play"), 40u);
  EXPECT_EQ(readFileBytes(save / "录像1.ORec"), "older recording");
  // The journal is the only copy in the cache; packing leaves no temporary there.
  EXPECT_FALSE(fs::exists(cache / "录像1Temp")) << "packing writes nothing into the cache";
}

// Runs `work` in a child process; false when it has not finished in time.
bool finishesWithin(std::chrono::seconds limit, const std::function<void()>& work) {
  // If the work blocks, for example opening a FIFO that has no writer, only the child hangs and
  // the parent can kill it.
  const pid_t child = fork();
  if (child == 0) {
    work();
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // Polls every 20 ms without blocking until the child exits or the limit passes.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // Kills and reaps the child so no zombie is left behind.
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // True only for a normal exit with status 0; the work reports failures with _exit codes 1 and 2.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(JournalFixture, FifosWhereJournalsShouldBeAreSkippedWithoutWaiting) {
  // The one real journal, which the search must still return.
  const fs::path real = leaveJournal(cache, "录像1", 1000, recorded);
  // A FIFO as a journal in the cache, as an entry of the list, and as a settings file.
  fs::create_directories(root / "other");
  for (const fs::path& fifo : {cache / "trap.ostrel-journal", root / "other" / "listed.ostrel-journal",
                               root / "other" / "x.ostrel-journal.settings"}) {
    // Opening any of these FIFOs for reading would block until a writer appears, so the search
    // must skip them without opening them.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
  }
  // A real journal whose settings file is a FIFO: it must be found, but as not described.
  writeFileBytes(root / "other" / "x.ostrel-journal", recorded);
  ASSERT_TRUE(AddUnfinishedJournal(root / "other" / "listed.ostrel-journal"));
  ASSERT_TRUE(AddUnfinishedJournal(root / "other" / "x.ostrel-journal"));
  EXPECT_TRUE(finishesWithin(std::chrono::seconds(20), [&] {
    const std::vector<fs::path> caches = {cache};
    const std::vector<UnfinishedJournal> found = FindUnfinishedJournals(caches);
    // Expects exactly the real journal first and the FIFO-described one second, undescribed.
    if (found.size() != 2 || found[0].journal != real || found[1].described) _exit(1);
    // The FIFO in the cache must be neither discarded nor removed.
    if (DiscardJournal(cache / "trap.ostrel-journal") || !fs::exists(cache / "trap.ostrel-journal")) _exit(2);
  }));
}

TEST_F(JournalFixture, TheListOfUnfinishedJournalsKeepsAnyPath) {
  // Newline, backslash and carriage return in a path must all survive the list's encoding.
  const fs::path odd = root / "cache with\nnewline\\" / "名\r.ostrel-journal";
  ASSERT_TRUE(AddUnfinishedJournal(odd));
  ASSERT_TRUE(AddUnfinishedJournal(root / "plain.ostrel-journal"));
  // Entries read back in the order they were added.
  EXPECT_EQ(ReadUnfinishedJournalList(), (std::vector<fs::path>{odd, root / "plain.ostrel-journal"}));
  ASSERT_TRUE(RemoveUnfinishedJournal(odd));
  EXPECT_EQ(ReadUnfinishedJournalList(), std::vector<fs::path>{root / "plain.ostrel-journal"});

  // A list written by an older version, one raw path per line, still reads.
  writeFileBytes(UnfinishedJournalListPath(), "/a\\b.ostrel-journal\n/c.ostrel-journal\n");
  // Each raw line is taken literally, backslash included.
  EXPECT_EQ(ReadUnfinishedJournalList(), (std::vector<fs::path>{"/a\\b.ostrel-journal", "/c.ostrel-journal"}));
}

TEST(JournalSettingsFile, RoundTripsAnyText) {
  const JournalDescription d{
      "名 with\nnewline\\", "/tmp/保存", {25, "-3", "x=y", "行1\r\n行2"}, 3, 1765432100};
  // Newlines, CR/LF, '=' and backslashes in the fields must all survive a serialize and parse.
  const auto parsed = ParseJournalDescription(SerializeJournalDescription(d));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->fileName, d.fileName);
  EXPECT_EQ(parsed->saveFolder, d.saveFolder);
  EXPECT_EQ(parsed->settings.frameRate, 25);
  EXPECT_EQ(parsed->settings.overlayX, "-3");
  EXPECT_EQ(parsed->settings.overlayY, "x=y");
  EXPECT_EQ(parsed->settings.overlayText, d.settings.overlayText);
  EXPECT_EQ(parsed->compressionKind, 3);
  EXPECT_EQ(parsed->startTime, d.startTime);
  // Text not in the settings file's own format parses to nothing.
  EXPECT_FALSE(ParseJournalDescription("file-name=x\n").has_value());  // not one of ours
}

}  // namespace
}  // namespace ostrel::recording
