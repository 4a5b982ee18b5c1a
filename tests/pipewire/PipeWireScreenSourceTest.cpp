/*
 * Tests the PipeWire screen source against a private daemon fed by test producers that show, paint
 * and move a cursor on command. The fixture's start() brings up the daemon, one producer and a
 * source on its stream, then waits until a full grab equals the shown picture. Because frames
 * arrive asynchronously, every later check waits through waitFor, which sleeps on the source's own
 * sleepWhileStill wake-ups until a condition holds or ten seconds pass. Row-wise helpers drive
 * grabRows and findRowsThatMayHaveChanged the way a recorder frame would.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "pipewire/PipeWireStack.h"

namespace ostrel::test {
namespace {

using platform::CursorInfo;
using platform::PipeWireScreenSource;
using platform::PixelTarget;
using platform::ScreenSource;
using Clock = std::chrono::steady_clock;

// Each row of the single-stream picture is 64 × 4 = 256 bytes.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The rectangle is half-open, {left, top, right, bottom}, and is not clipped, so it must lie
// inside the picture; {10, 30, 20, 34} fills columns 10 to 19 of rows 30 to 33.
std::vector<uint32_t> withRect(std::vector<uint32_t> pixels, int width, const ScreenRect& r, uint32_t rgb) {
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) pixels[std::size_t(y) * width + x] = rgb;
  }
  return pixels;
}

std::vector<int> allRows(int height) {
  std::vector<int> rows(std::size_t(height), 0);
  for (int y = 0; y < height; ++y) rows[std::size_t(y)] = y;
  return rows;
}

// Hands every row out through grabRows, as a frame of the recorder does.
std::vector<uint32_t> handOutAllRows(ScreenSource& source, int width, int height) {
  std::vector<uint32_t> pixels(std::size_t(width) * height);
  std::vector<PixelTarget> targets;
  // One target per row, each pointing at that row of `pixels` and width × 4 bytes long, so the
  // rows land packed as one picture.
  for (int y = 0; y < height; ++y)
    targets.push_back(
        {reinterpret_cast<uint8_t*>(&pixels[std::size_t(y) * width]), std::ptrdiff_t(width) * 4});
  const std::vector<int> rows = allRows(height);
  // Returns an empty vector on failure, so a comparison with any picture fails instead of matching
  // zeros.
  if (!source.grabRows(rows, targets)) return {};
  return pixels;
}

std::vector<int> rowsThatMayHaveChanged(ScreenSource& source, int height) {
  const std::vector<int> rows = allRows(height);
  // Marks start non-zero, so a row the source leaves untouched counts as changed; only a row it
  // clears explicitly counts as still.
  std::vector<uint8_t> marks(rows.size(), 7);
  source.findRowsThatMayHaveChanged(rows, marks);
  std::vector<int> changed;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (marks[i]) changed.push_back(rows[i]);
  }
  return changed;
}

// A private daemon, one producer and a source reading its stream.
class PipeWireScreenSourceTest : public ::testing::Test {
 protected:
  // Starts the producer showing `picture` and waits until the source shows it too.
  void start(const TestVideoOptions& options, const std::vector<uint32_t>& picture,
             bool cursorAsMetadata = true) {
    // A failed ASSERT here only leaves this function, which is why the tests call start() inside
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(server.running()) << server.error();
    producer = startProducer(server, options);
    producer->show(picture);
    // One stream placed at logical (0, 0) with the picture's own size, so logical and picture
    // pixels match one to one.
    source =
        openSource(server, {{producer->nodeId(), 0, 0, options.width, options.height}}, cursorAsMetadata);
    ASSERT_NE(source, nullptr);
    // The source may show an earlier or blank frame first, so this waits until a full grab equals
    // the picture.
    ASSERT_TRUE(waitFor(*source, [&] { return grabAll(*source) == picture; }));
  }

  // Members are destroyed in reverse order: the source first, then the producer, then the daemon
  // they both connect to.
  PipeWireServer server;
  std::unique_ptr<TestVideoProducer> producer;
  std::unique_ptr<PipeWireScreenSource> source;
};

struct PictureCase {
  const char* name;
  bool rgbx;
  // Selects whether the producer sends RGBx or BGRx; grabs must come out as 0x00RRGGBB either way.
  bool withMetas;  // false: no damage, stride 0, the picture repeated every tick
};

// Gives each parameter case its name in gtest output instead of a byte dump.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class PictureTest : public PipeWireScreenSourceTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureTest, GrabsShowExactlyWhatTheProducerShows) {
  const PictureCase& c = GetParam();
  const std::vector<uint32_t> first = pattern(kWidth, kHeight);
  ASSERT_NO_FATAL_FAILURE(
      start({.width = kWidth, .height = kHeight, .rgbx = c.rgbx, .withMetas = c.withMetas}, first));
  EXPECT_EQ(source->virtualScreenSize().width, kWidth);
  EXPECT_EQ(source->virtualScreenSize().height, kHeight);
  EXPECT_EQ(handOutAllRows(*source, kWidth, kHeight), first);

  // A rectangle hanging over the top-left corner: only its inside is written.
  std::vector<uint32_t> part(10 * 10, 0xabababab);
  // The target is 10 × 10 pixels with a 40-byte stride; screen pixel (x, y) lands at part[(y + 3)
  // * 10 + (x + 4)], so screen (0, 0) is part[34] and screen (5, 6) is part[99].
  ASSERT_TRUE(source->grab({-4, -3, 6, 7}, {reinterpret_cast<uint8_t*>(part.data()), 40}));
  // Screen (-4, -3) lies outside the picture, so its target pixel keeps the fill value.
  EXPECT_EQ(part[0], 0xababababu);
  EXPECT_EQ(part[3 * 10 + 4], first[0]);
  EXPECT_EQ(part[9 * 10 + 9], first[6 * kWidth + 5]);

  // Columns 5 to 36 of rows 20 to 28.
  const ScreenRect change{5, 20, 37, 29};
  const std::vector<uint32_t> second = withRect(first, kWidth, change, 0x123456);
  producer->paint(change, 0x123456);
  // The change reaches the source asynchronously; this waits until at least one row is reported.
  ASSERT_TRUE(waitFor(*source, [&] { return !rowsThatMayHaveChanged(*source, kHeight).empty(); }));
  // Damage or comparison, only the rows of the change count as changed.
  const std::vector<int> changed = rowsThatMayHaveChanged(*source, kHeight);
  // Rows are listed in ascending order, so bounding the first and last bounds them all within 20
  // to 28.
  EXPECT_GE(changed.front(), change.top);
  EXPECT_LT(changed.back(), change.bottom);
  // A changed row may be reported before the grab shows the new pixels, so this waits again.
  ASSERT_TRUE(waitFor(*source, [&] { return grabAll(*source) == second; }));
  EXPECT_EQ(handOutAllRows(*source, kWidth, kHeight), second);
  EXPECT_TRUE(source->failure().empty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, PictureTest,
                         ::testing::Values(PictureCase{"BgrxWithMetas", false, true},
                                           PictureCase{"RgbxWithMetas", true, true},
                                           PictureCase{"BgrxWithoutMetasStrideZero", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PipeWireScreenSourceTest, StillScreenCostsNothingAndTheChangeAfterItIsSeen) {
  const std::vector<uint32_t> first = pattern(kWidth, kHeight);
  ASSERT_NO_FATAL_FAILURE(start({.width = kWidth, .height = kHeight}, first));
  ASSERT_EQ(handOutAllRows(*source, kWidth, kHeight), first);
  CursorInfo cursor;
  source->queryCursor(cursor);

  // Nothing arrives for a still screen: the source sleeps to the deadline and
  // no row counts as changed. (A second buffer of the start may still be on
  // its way at first.)
  Clock::time_point sleptAt;
  // Each try first hands out all rows, clearing pending changes, then sleeps 300 ms; the try
  // succeeds only when no buffer arrived during that sleep.
  ASSERT_TRUE(waitFor(*source, [&] {
    handOutAllRows(*source, kWidth, kHeight);
    sleptAt = Clock::now();
    return source->sleepWhileStill(sleptAt + std::chrono::milliseconds(300)) ==
           ScreenSource::StillSleep::TimeUp;
  }));
  // TimeUp must mean the whole 300 ms was slept, not an early return.
  EXPECT_GE(Clock::now() - sleptAt, std::chrono::milliseconds(300));
  EXPECT_TRUE(rowsThatMayHaveChanged(*source, kHeight).empty());

  const uint64_t sentBefore = producer->buffersSent();
  producer->paint({10, 30, 20, 34}, 0xff00ff);
  // The paint must wake the sleep well before its 10-second deadline.
  EXPECT_EQ(source->sleepWhileStill(Clock::now() + std::chrono::seconds(10)),
            ScreenSource::StillSleep::Activity);
  // One paint sends exactly one buffer, so the marked rows below come from that buffer alone.
  EXPECT_EQ(producer->buffersSent(), sentBefore + 1);
  // The damage names rows 30 to 33 alone: nothing else is compared or marked.
  EXPECT_EQ(rowsThatMayHaveChanged(*source, kHeight), (std::vector<int>{30, 31, 32, 33}));
  EXPECT_EQ(handOutAllRows(*source, kWidth, kHeight), withRect(first, kWidth, {10, 30, 20, 34}, 0xff00ff));
  // Handing out the rows clears their marks, so nothing is reported again until the next buffer.
  EXPECT_TRUE(rowsThatMayHaveChanged(*source, kHeight).empty());
}

TEST_F(PipeWireScreenSourceTest, CursorFollowsTheCursorMeta) {
  ASSERT_NO_FATAL_FAILURE(start({.width = kWidth, .height = kHeight}, pattern(kWidth, kHeight)));

  // Premultiplied already; the second pixel's red above its alpha is clamped to it.
  const std::vector<uint32_t> arrow = {0xff102030, 0x80ff0000, 0x00000000,
                                       0xff00ff00, 0x40404040, 0xffffffff};
  // A 3 × 2 image with its hotspot at (1, 1).
  producer->setCursorImage(3, 2, arrow, 1, 1);
  producer->moveCursor(20, 10);
  CursorInfo cursor;
  // Waiting for x == 20 keeps an earlier cursor state from satisfying the wait.
  ASSERT_TRUE(waitFor(*source, [&] { return source->queryCursor(cursor) && cursor.x == 20; }));
  EXPECT_EQ(cursor.y, 10);
  EXPECT_EQ(cursor.hotX, 1);
  EXPECT_EQ(cursor.hotY, 1);
  EXPECT_EQ(cursor.width, 3);
  EXPECT_EQ(cursor.height, 2);
  EXPECT_EQ(cursor.argb,
            (std::vector<uint32_t>{0xff102030, 0x80800000, 0x00000000, 0xff00ff00, 0x40404040, 0xffffffff}));
  const uint32_t firstSerial = cursor.serial;

  // Moves come without a bitmap: the image is kept and so is the serial.
  producer->moveCursor(30, 15);
  ASSERT_TRUE(waitFor(*source, [&] { return source->queryCursor(cursor) && cursor.x == 30; }));
  EXPECT_EQ(cursor.y, 15);
  EXPECT_EQ(cursor.serial, firstSerial);
  // Six pixels: the 3 × 2 image from before is still held.
  EXPECT_EQ(cursor.argb.size(), 6u);

  // A new 1 × 1 image must get a new serial.
  producer->setCursorImage(1, 1, {0xff0000ff}, 0, 0);
  ASSERT_TRUE(waitFor(*source, [&] { return source->queryCursor(cursor) && cursor.width == 1; }));
  EXPECT_NE(cursor.serial, firstSerial);
  EXPECT_EQ(cursor.argb, std::vector<uint32_t>{0xff0000ff});

  producer->hideCursor();
  // Once hidden, queryCursor returns false and clears `exists`.
  ASSERT_TRUE(waitFor(*source, [&] { return !source->queryCursor(cursor); }));
  EXPECT_FALSE(cursor.exists);
}

TEST_F(PipeWireScreenSourceTest, EmbeddedCursorMeansNoCursorOfOurOwn) {
  ASSERT_NO_FATAL_FAILURE(
      start({.width = kWidth, .height = kHeight}, pattern(kWidth, kHeight), /*cursorAsMetadata=*/false));
  producer->setCursorImage(1, 1, {0xffffffff}, 0, 0);
  producer->moveCursor(5, 5);
  const uint64_t sent = producer->buffersSent();
  // Waits for one buffer sent after the cursor change, so the source has had the chance to see it
  // before queryCursor is checked.
  ASSERT_TRUE(producer->waitForBuffers(sent + 1));
  CursorInfo cursor;
  EXPECT_FALSE(source->queryCursor(cursor));
  EXPECT_FALSE(cursor.exists);
}

TEST_F(PipeWireScreenSourceTest, ProducerVanishingFailsEveryGrabWithoutHanging) {
  ASSERT_NO_FATAL_FAILURE(start({.width = kWidth, .height = kHeight}, pattern(kWidth, kHeight)));

  // The producer's stream ends while the daemon keeps running; the failure text must say so with
  // "ended".
  producer->vanish();
  const auto start = Clock::now();
  ASSERT_TRUE(waitFor(*source, [&] { return !source->failure().empty(); }));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(source->failure().find("ended"), std::string::npos) << source->failure();
  EXPECT_TRUE(grabAll(*source).empty());
  std::vector<uint32_t> row(kWidth);
  const int y = 0;
  const PixelTarget target{reinterpret_cast<uint8_t*>(row.data()), kWidth * 4};
  // Row grabs fail as whole grabs do.
  EXPECT_FALSE(source->grabRows(std::span(&y, 1), std::span(&target, 1)));
  // After failure, sleepWhileStill reports Activity instead of TimeUp.
  EXPECT_EQ(source->sleepWhileStill(Clock::now() + std::chrono::seconds(10)),
            ScreenSource::StillSleep::Activity);
}

TEST_F(PipeWireScreenSourceTest, DaemonGoingAwayFailsEveryGrabWithoutHanging) {
  ASSERT_NO_FATAL_FAILURE(start({.width = kWidth, .height = kHeight}, pattern(kWidth, kHeight)));
  // Stopping the daemon must surface as a failure mentioning "lost", not a hang.
  server.stop();
  ASSERT_TRUE(waitFor(*source, [&] { return !source->failure().empty(); }));
  EXPECT_NE(source->failure().find("lost"), std::string::npos) << source->failure();
  EXPECT_TRUE(grabAll(*source).empty());
  CursorInfo cursor;
  EXPECT_FALSE(source->queryCursor(cursor));
}

TEST_F(PipeWireScreenSourceTest, ShortBufferIsRefusedWithAReason) {
  ASSERT_TRUE(server.running()) << server.error();
  // The producer's chunks are four bytes shorter than the picture needs.
  producer = startProducer(server, {.width = kWidth, .height = kHeight, .chunkShortBy = 4});
  producer->show(pattern(kWidth, kHeight));
  std::string error;
  source = PipeWireScreenSource::open(
      {.remoteFd = server.connect(), .streams = {{producer->nodeId(), 0, 0, kWidth, kHeight}}}, &error);
  // The buffer may come before open() ends or after: either way, a reason and no pixels.
  if (source) {
    ASSERT_TRUE(waitFor(*source, [&] { return !source->failure().empty(); }));
    error = source->failure();
    EXPECT_TRUE(grabAll(*source).empty());
  }
  EXPECT_NE(error.find("bytes"), std::string::npos) << error;
}

// Logical placements are half the picture sizes, so each stream has a scale of 2.
TEST_F(PipeWireScreenSourceTest, StreamsSideBySideMakeOneScreenScaledToTheirPictures) {
  ASSERT_TRUE(server.running()) << server.error();
  // Logical sizes are half the picture sizes (a scale of 2): the right stream
  // starts at logical x 32, which is picture x 64.
  auto left = startProducer(server, {.width = 64, .height = 48});
  auto right = startProducer(server, {.width = 32, .height = 40});
  const std::vector<uint32_t> leftPicture = pattern(64, 48, 1);
  const std::vector<uint32_t> rightPicture = pattern(32, 40, 2);
  left->show(leftPicture);
  right->show(rightPicture);
  right->setCursorImage(1, 1, {0xffffffff}, 0, 0);
  right->moveCursor(3, 4);
  // Left at logical (0, 0) size 32 × 24, i.e. picture 64 × 48 at (0, 0); right at logical (32, 4)
  // size 16 × 20, i.e. picture 32 × 40 at (64, 8).
  source = openSource(server, {{left->nodeId(), 0, 0, 32, 24}, {right->nodeId(), 32, 4, 16, 20}});
  ASSERT_NE(source, nullptr);
  // Width 64 + 32 = 96; height max(48, 8 + 40) = 48.
  ASSERT_EQ(source->virtualScreenSize().width, 96);
  ASSERT_EQ(source->virtualScreenSize().height, 48);

  // Pixels covered by neither stream, such as rows 0 to 7 of columns 64 to 95, are expected as
  // zero.
  std::vector<uint32_t> expected(96 * 48, 0);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) expected[std::size_t(y) * 96 + x] = leftPicture[std::size_t(y) * 64 + x];
  }
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 32; ++x)
      expected[std::size_t(y + 8) * 96 + 64 + x] = rightPicture[std::size_t(y) * 32 + x];
  }
  ASSERT_TRUE(waitFor(*source, [&] { return grabAll(*source) == expected; }));
  CursorInfo cursor;
  ASSERT_TRUE(waitFor(*source, [&] { return source->queryCursor(cursor); }));
  // The cursor's picture position in the right stream (3, 4) is offset by that stream's picture
  // origin (64, 8).
  EXPECT_EQ(cursor.x, 64 + 3);
  EXPECT_EQ(cursor.y, 8 + 4);
}

TEST_F(PipeWireScreenSourceTest, OpenFailsWithAReasonTheUserCanActOn) {
  // A runtime folder where no daemon listens.
  std::string empty = std::filesystem::temp_directory_path() / "ostrel-no-pipewire-XXXXXX";
  ASSERT_NE(::mkdtemp(empty.data()), nullptr);
  ::setenv("XDG_RUNTIME_DIR", empty.c_str(), 1);
  ::unsetenv("PIPEWIRE_RUNTIME_DIR");
  ::unsetenv("PIPEWIRE_REMOTE");
  std::string error;
  EXPECT_EQ(PipeWireScreenSource::open({.streams = {{42, 0, 0, 64, 48}}}, &error), nullptr);
  EXPECT_NE(error.find("is it running"), std::string::npos) << error;
  std::filesystem::remove_all(empty);

  // Options with no streams are refused before any connection matters.
  EXPECT_EQ(PipeWireScreenSource::open({}, &error), nullptr);
  EXPECT_NE(error.find("no screen stream"), std::string::npos) << error;

  ASSERT_TRUE(server.running()) << server.error();
  // A connected daemon with no node 4242 must be refused with an error that names that id.
  EXPECT_EQ(
      PipeWireScreenSource::open({.remoteFd = server.connect(), .streams = {{4242, 0, 0, 64, 48}}}, &error),
      nullptr);
  EXPECT_NE(error.find("no screen stream 4242"), std::string::npos) << error;
}

}  // namespace
}  // namespace ostrel::test
