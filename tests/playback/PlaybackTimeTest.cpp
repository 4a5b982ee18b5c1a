/*
 * Tests the playback time helpers: parsing second or clock text into milliseconds, mapping times
 * to frame numbers and frames to clock text, converting seek-bar pixels to frames and back, and
 * the pace that turns a speed and a recorded frame period into a timer period and a number of
 * records per tick. Each is checked against a table of inputs and expected outputs, with
 * PlaybackPace driven through setSpeed, tickPeriod and repeated takeDue calls.
 */
#include <gtest/gtest.h>

#include "playback/PlaybackPace.h"
#include "playback/PlaybackTime.h"
#include "playback/SeekBarScale.h"

namespace ostrel::playback {
namespace {

TEST(PlaybackTime, ReadsSecondsAndClockTimes) {
  // Accepted: whole or decimal seconds, mm:ss and h:mm:ss with an optional fraction on the
  // seconds. Rejected: signs, exponents, units, spaces, a dot with no digit on one side, empty
  // fields, 60 in a field that has a field above it, more than three fields, and 1234567890
  // seconds.
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"0", 0},
      {"90", 90'000},
      {"1.5", 1'500},
      {"2.0625", 2'062},  // beyond the millisecond only dropped
      {"1:30", 90'000},
      {"01:30.25", 90'250},
      {"75:00", 4'500'000},  // minutes of mm:ss may pass 59
      {"1:02:03", 3'723'000},
      {"10:00:00", 36'000'000},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"1e3", std::nullopt},
      {"5s", std::nullopt},
      {" 5", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {"1:", std::nullopt},
      {":30", std::nullopt},
      {"1::30", std::nullopt},
      {"1:60", std::nullopt},
      {"1:60:00", std::nullopt},
      {"1:2:3:4", std::nullopt},
      {"1234567890", std::nullopt},
  };
  for (const auto& [text, milliseconds] : cases)
    EXPECT_EQ(parseTimeText(text), milliseconds) << '"' << text << '"';
}

TEST(PlaybackTime, FrameAtATimeAndClockText) {
  // Frame N is on screen from (N - 1) × period; the last frame from then on.
  EXPECT_EQ(frameAtTime(0, 40, 100), 1);
  // With a 40 ms period, 39 ms is still frame 1 and 40 ms starts frame 2; 3960 / 40 + 1 gives
  // frame 100, and later times stay at the last frame.
  EXPECT_EQ(frameAtTime(39, 40, 100), 1);
  EXPECT_EQ(frameAtTime(40, 40, 100), 2);
  EXPECT_EQ(frameAtTime(3'960, 40, 100), 100);
  EXPECT_EQ(frameAtTime(4'000, 40, 100), 100);
  EXPECT_EQ(frameAtTime(999'999, 40, 100), 100);
  // Negative times give frame 1, while a zero period or zero frames give no frame at all.
  EXPECT_EQ(frameAtTime(-5, 40, 100), 1);
  EXPECT_EQ(frameAtTime(10, 0, 100), std::nullopt) << "no period, no time";
  EXPECT_EQ(frameAtTime(10, 40, 0), std::nullopt);
  // The reverse mapping: frame 26 starts at (26 − 1) × 40 = 1000 ms.
  EXPECT_EQ(frameStartMilliseconds(26, 40), 1'000);

  // The bool picks h:mm:ss; otherwise mm:ss, with the milliseconds dropped, so 61999 ms reads
  // 01:01.
  EXPECT_EQ(clockText(0, false), "00:00");
  EXPECT_EQ(clockText(61'999, false), "01:01");
  EXPECT_EQ(clockText(3'599'999, false), "59:59");
  EXPECT_EQ(clockText(3'600'000, true), "1:00:00");
  EXPECT_EQ(clockText(61'000, true), "0:01:01");
}

TEST(SeekBarScale, MapsFramesToTheTrackAndBackAndTellsThePosition) {
  // From pixel 10 over 100 pixels for 400 frames, frame 200 ends at 10 + 200 × 100 / 400 = 60, and
  // frames past the count stay at the right end, 110.
  const SeekBarScale scale(10, 100, 400);  // four frames a pixel
  EXPECT_EQ(scale.endOf(0), 10);
  EXPECT_EQ(scale.endOf(200), 60);
  EXPECT_EQ(scale.endOf(400), 110);
  EXPECT_EQ(scale.endOf(9999), 110);
  // Back the other way: pixel 60 is 50 pixels in, 50 × 4 + 1 = frame 201; pixels left of the track
  // give 1 and those past it stop at 99 × 4 + 1 = 397.
  EXPECT_EQ(scale.frameAt(-50), 1);
  EXPECT_EQ(scale.frameAt(10), 1);
  EXPECT_EQ(scale.frameAt(60), 201);
  EXPECT_EQ(scale.frameAt(109), 397);
  EXPECT_EQ(scale.frameAt(500), 397);
  const SeekBarScale wide(0, 1000, 3);  // a frame takes many pixels
  // Three frames over 1000 pixels: 333 × 3 / 1000 is below 1, so still frame 1, while 334 starts
  // frame 2.
  EXPECT_EQ(wide.frameAt(0), 1);
  EXPECT_EQ(wide.frameAt(333), 1);
  EXPECT_EQ(wide.frameAt(334), 2);
  EXPECT_EQ(wide.frameAt(999), 3);
  // A track with no frames gives frame 0.
  EXPECT_EQ(SeekBarScale(0, 100, 0).frameAt(50), 0);

  // The position is the frame's start, 2513 × 40 = 100520 ms (01:40), and the total is 4500 × 40 =
  // 180000 ms (03:00); with an hour-long total both sides use h:mm:ss, and a zero period shows
  // plain frame numbers.
  EXPECT_EQ(positionText(1, 4500, 40), "00:00 / 03:00");
  EXPECT_EQ(positionText(2514, 4500, 40), "01:40 / 03:00");
  EXPECT_EQ(positionText(90000, 90000, 40), "0:59:59 / 1:00:00");
  EXPECT_EQ(positionText(12, 300, 0), "12 / 300");
  // Trailing zeros are dropped from the speed.
  EXPECT_EQ(speedText(0.25), "0.25×");
  EXPECT_EQ(speedText(8), "8×");
}

TEST(PlaybackPace, PeriodsAndRecordsPerTickAtEachSpeed) {
  struct Case {
    double speed;
    int framePeriod;
    int tick;
    std::vector<int64_t> due;  // over the first ticks
  };
  // At 0.25× a 40 ms period becomes a 160 ms tick with one record each; at 8× over 40 ms the tick
  // stays at 20 ms and 4 records fall due per tick.
  const Case cases[] = {
      {1, 40, 40, {1, 1, 1}},  {1, 5, 5, {1, 1}},  // at 1× the recorded period stands, however short
      {0.25, 40, 160, {1, 1}}, {2, 40, 20, {1, 1}},
      {8, 40, 20, {4, 4}},     {8, 125, 20, {1, 1, 1, 2}},  // 1.28 records a tick, fractions carried
      {4, 10, 10, {4, 4}},                                  // a period below the shortest tick stays
      {8, 0, 0, {1}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.speed) + "x at " + std::to_string(test.framePeriod) + " ms");
    PlaybackPace pace;
    pace.setSpeed(test.speed);
    EXPECT_EQ(pace.tickPeriod(test.framePeriod), test.tick);
    std::vector<int64_t> due;
    // Fractions carry over between calls: at 8× over 125 ms each 20 ms tick adds 1.28 records,
    // giving 1.28, 1.56, 1.84 and 2.12 before each take, so 1, 1, 1, 2.
    for (std::size_t i = 0; i < test.due.size(); ++i) due.push_back(pace.takeDue(test.framePeriod));
    EXPECT_EQ(due, test.due);
  }
}

}  // namespace
}  // namespace ostrel::playback
