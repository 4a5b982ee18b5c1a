#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "export/RecordingExporter.h"
#include "export/ExportFixtures.h"

namespace ostrel::video {
namespace {

using namespace testing;

// The least PSNR here catches misplaced, late or miscoloured pictures (they
// score about 24 dB); the fixture is all high-contrast text at 161 × 91,
// harder than a desktop, whose figures bench/README.md gives.
struct FormatCase {
  const char* name;
  double leastPsnr;
  int paddedWidth, paddedHeight;  // what the file shows of the 161 × 91 scene
};

class ExportRoundTrip : public ::testing::TestWithParam<FormatCase> {
 protected:
  ostrel::testing::ScratchFolder folder_;
};

ExportResult exportScene(const fs::path& recording, const fs::path& out, ExportRequest request = {},
                         const OverlayPainter& painter = {}) {
  request.recording = recording;
  request.output = out;
  return exportRecording(request, painter);
}

// Every decoded picture is the player's picture at its time, within the
// format's loss, and the last frame ends the file at the recording's length.
TEST_P(ExportRoundTrip, PicturesAndTimesMatchThePlayer) {
  const DesktopScene scene;
  const fs::path recording = writeScene(folder_.path(), scene);
  const fs::path out = folder_ / (std::string("clip.") + GetParam().name);
  const ExportResult result = exportScene(recording, out);
  ASSERT_EQ(result.outcome, ExportResult::Outcome::Written) << result.error;
  EXPECT_EQ(result.width, GetParam().paddedWidth);
  EXPECT_EQ(result.height, GetParam().paddedHeight);
  EXPECT_EQ(result.lengthMs, scene.frames * scene.periodMs);

  const DecodedFile decoded = decodeFile(out);
  ASSERT_TRUE(decoded.opened);
  ASSERT_FALSE(decoded.frames.empty());
  EXPECT_EQ(static_cast<int64_t>(decoded.frames.size()), result.frames);
  EXPECT_NEAR(decoded.frames.back().ms, result.lengthMs, scene.periodMs);
  for (const DecodedFrame& frame : decoded.frames) {
    ASSERT_EQ(frame.picture.width, GetParam().paddedWidth);
    const Picture expected = scenePicture(scene, frame.ms);
    EXPECT_GE(psnr(frame.picture, expected, scene.width, scene.height), GetParam().leastPsnr) << "at " << frame.ms;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportRoundTrip,
                         ::testing::Values(FormatCase{"mp4", 32, 162, 92}, FormatCase{"mkv", 32, 162, 92},
                                           FormatCase{"webm", 30, 162, 92}, FormatCase{"gif", 30, 161, 91}),
                         [](const auto& info) { return std::string(info.param.name); });

class ExportOptions : public ::testing::Test {
 protected:
  ostrel::testing::ScratchFolder folder_;
  DesktopScene scene_;
};

// Still stretches get a frame a second, changes get theirs, and at a
// constant rate every period has one.
TEST_F(ExportOptions, VariableRateWritesChangesAndASecondOfStillnessConstantRateEveryPeriod) {
  const fs::path recording = writeScene(folder_.path(), scene_);
  ASSERT_EQ(exportScene(recording, folder_ / "v.mp4").outcome, ExportResult::Outcome::Written);
  const DecodedFile vfr = decodeFile(folder_ / "v.mp4");
  // A window move every third tick: 13 changes, the first picture and the closing frame.
  EXPECT_EQ(vfr.frames.size(), 15u);
  for (std::size_t i = 1; i < vfr.frames.size(); ++i)
    EXPECT_LE(vfr.frames[i].ms - vfr.frames[i - 1].ms, 1000);

  ExportRequest constant;
  constant.constantRate = true;
  ASSERT_EQ(exportScene(recording, folder_ / "c.mp4", constant).outcome, ExportResult::Outcome::Written);
  const DecodedFile cfr = decodeFile(folder_ / "c.mp4");
  ASSERT_EQ(cfr.frames.size(), static_cast<std::size_t>(scene_.frames));
  for (std::size_t i = 0; i < cfr.frames.size(); ++i) EXPECT_EQ(cfr.frames[i].ms, static_cast<int64_t>(i) * 100);
}

// Key frames come by time, every 10 s, whatever the frame rate.
TEST_F(ExportOptions, KeyFramesEveryTenSeconds) {
  DesktopScene longer = scene_;
  longer.frames = 250;
  const fs::path recording = writeScene(folder_.path(), longer);
  for (const char* name : {"k.mp4", "k.webm"}) {
    ASSERT_EQ(exportScene(recording, folder_ / name).outcome, ExportResult::Outcome::Written);
    const DecodedFile decoded = decodeFile(folder_ / name);
    ASSERT_EQ(decoded.keyFrameMs.size(), 3u) << name;
    EXPECT_EQ(decoded.keyFrameMs[0], 0);
    for (std::size_t i = 1; i < decoded.keyFrameMs.size(); ++i) {
      const int64_t gap = decoded.keyFrameMs[i] - decoded.keyFrameMs[i - 1];
      EXPECT_TRUE(gap >= 10000 && gap <= 10300) << name << ": " << gap;
    }
  }
}

// A trimmed export starts with the picture at --from and lasts to --to.
TEST_F(ExportOptions, TrimStartsAtFromAndEndsAtTo) {
  const fs::path recording = writeScene(folder_.path(), scene_);
  ExportRequest trim;
  trim.fromMs = 1050;
  trim.toMs = 2500;
  const ExportResult result = exportScene(recording, folder_ / "t.mp4", trim);
  ASSERT_EQ(result.outcome, ExportResult::Outcome::Written) << result.error;
  EXPECT_EQ(result.lengthMs, 1450);
  const DecodedFile decoded = decodeFile(folder_ / "t.mp4");
  ASSERT_FALSE(decoded.frames.empty());
  EXPECT_EQ(decoded.frames.front().ms, 0);
  EXPECT_NEAR(decoded.frames.back().ms, 1450, scene_.periodMs);
  for (const DecodedFrame& frame : decoded.frames)
    EXPECT_GE(psnr(frame.picture, scenePicture(scene_, 1050 + frame.ms), scene_.width, scene_.height), 32);
}

// --size fits the picture into the box with its aspect kept, even for 4:2:0.
TEST_F(ExportOptions, SizeScalesIntoTheBoxKeepingTheAspect) {
  const fs::path recording = writeScene(folder_.path(), scene_);
  ExportRequest small;
  small.size = std::pair{80, 80};
  for (const char* name : {"s.mp4", "s.gif"}) {
    const ExportResult result = exportScene(recording, folder_ / name, small);
    ASSERT_EQ(result.outcome, ExportResult::Outcome::Written) << result.error;
    const DecodedFile decoded = decodeFile(folder_ / name);
    ASSERT_FALSE(decoded.frames.empty());
    EXPECT_EQ(decoded.frames[0].picture.width, 80) << name;
    EXPECT_EQ(decoded.frames[0].picture.height, std::string(name) == "s.mp4" ? 44 : 45) << name;
  }
}

// The recording's sound becomes the file's sound track, as long as the pictures.
TEST_F(ExportOptions, SoundBecomesAacOrOpusOfTheSameLength) {
  const fs::path recording = writeScene(folder_.path(), scene_, true);
  for (const auto& [name, codec] : {std::pair{"a.mp4", AV_CODEC_ID_AAC}, std::pair{"a.webm", AV_CODEC_ID_OPUS}}) {
    const ExportResult result = exportScene(recording, folder_ / name);
    ASSERT_EQ(result.outcome, ExportResult::Outcome::Written) << result.error;
    EXPECT_TRUE(result.hasSound);
    const DecodedFile decoded = decodeFile(folder_ / name);
    EXPECT_EQ(decoded.audioCodec, codec) << name;
    EXPECT_NEAR(decoded.audioMs, result.lengthMs, 100) << name;
  }
}

// The overlay lies on every picture unless left out.
TEST_F(ExportOptions, OverlayIsLaidOverThePicture) {
  const fs::path recording = writeScene(folder_.path(), scene_);
  const OverlayPainter redBlock = [](const playback::Overlay&, int, int) {
    OverlayLayer layer;
    layer.area = {10, 10, 30, 20};
    for (int i = 0; i < 20 * 10; ++i) layer.bgra.insert(layer.bgra.end(), {0, 0, 255, 255});
    return layer;
  };
  ExportRequest without;
  without.overlay = false;
  for (const bool overlay : {true, false}) {
    const fs::path out = folder_ / (overlay ? "o.mp4" : "n.mp4");
    ASSERT_EQ(exportScene(recording, out, overlay ? ExportRequest{} : without, redBlock).outcome,
              ExportResult::Outcome::Written);
    const DecodedFile decoded = decodeFile(out);
    ASSERT_FALSE(decoded.frames.empty());
    const uint8_t* pixel = &decoded.frames.back().picture.bgra[(15 * 162 + 20) * 4];
    EXPECT_EQ(pixel[2] > 200 && pixel[1] < 60, overlay) << int(pixel[0]) << "," << int(pixel[1]) << "," << int(pixel[2]);
  }
}

// Animated WebP: FFmpeg 5.1 cannot decode it, so its chunks are counted.
TEST_F(ExportOptions, WebpHoldsTheFramesForTheRecordingsLength) {
  const fs::path recording = writeScene(folder_.path(), scene_);
  const ExportResult result = exportScene(recording, folder_ / "w.webp");
  ASSERT_EQ(result.outcome, ExportResult::Outcome::Written) << result.error;
  const WebpAnimation animation = readWebpAnimation(folder_ / "w.webp");
  EXPECT_EQ(animation.width, scene_.width);
  EXPECT_EQ(animation.height, scene_.height);
  ASSERT_FALSE(animation.durations.empty());
  int total = 0;
  for (const int duration : animation.durations) total += duration;
  EXPECT_NEAR(total, result.lengthMs, scene_.periodMs);
}

}  // namespace
}  // namespace ostrel::video
