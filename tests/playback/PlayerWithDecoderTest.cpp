// The player over the real ZIP reader and frame decoder.
#include <gtest/gtest.h>

#include "codec/StreamFormat.h"
#include "platform/zip/ZipWriter.h"
#include "playback/FrameDecoderSink.h"
#include "playback/PlaybackFixtures.h"
#include "playback/Player.h"
#include "playback/ZipRecordingUnpacker.h"

namespace ostrel::playback {
namespace {

namespace fs = std::filesystem;

// One 2 × 2 region of one colour as a 24-bit bitmap payload.
std::vector<uint8_t> solidBmp(uint8_t blue, uint8_t green, uint8_t red) {
  // The listed bytes are followed by zeros up to 54 bytes, then two rows of 8 bytes each: two
  // pixels in blue, green, red order and two zero bytes.
  std::vector<uint8_t> out = {'B', 'M', 16, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                              0,   0,   0,  2, 0, 0, 0, 2, 0, 0, 0,  1, 0, 24, 0};
  out.resize(54, 0);
  for (int row = 0; row < 2; ++row) out.insert(out.end(), {blue, green, red, blue, green, red, 0, 0});
  return out;
}

TEST(PlayerWithDecoder, FiveRecordsChangeThePictureOnTicksOneThreeAndFive) {
  testing::TempFolder folder;
  std::vector<uint8_t> stream;
  const auto separator = [&] {
    stream.insert(stream.end(), codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  };
  // Odd frames get a region record at x = frame × 4, y = 10 whose red grows by 50 a frame; even
  // frames stay empty records, so only ticks 1, 3 and 5 change the picture, and frame 5 puts red
  // 250 at (20, 10).
  for (int frame = 1; frame <= 5; ++frame) {
    if (frame % 2 == 1)
      codec::appendRegionRecord(stream, frame * 4, 10, solidBmp(0, 0, static_cast<uint8_t>(50 * frame)));
    separator();
  }
  ASSERT_TRUE(testing::writeRecording(folder.path() / "a.b.ORec", testing::asText(stream)));

  testing::QuietView view;
  view.cache = folder.path() / "cache";
  testing::ManualTimer timer;
  FrameDecoder decoder;
  // Sized to QuietView's 64 × 48 screen.
  ASSERT_TRUE(decoder.Init(64, 48, true, 6));
  FrameDecoderSink sink(decoder);
  ZipRecordingUnpacker unpacker;
  Player player(view, timer, sink, unpacker);
  player.state().recordingPath = folder.path() / "a.b.ORec";

  player.PlayRecording();
  ASSERT_TRUE(view.errors.empty()) << view.errors.front();
  EXPECT_EQ(timer.period, 40);
  // Loading creates the Play folder under the cache but removes the a.bTemp unpack folder before
  // any tick.
  EXPECT_TRUE(fs::is_directory(view.cache / "Play"));
  EXPECT_FALSE(fs::exists(view.cache / "Play" / "a.bTemp"));
  std::vector<int> changedOnTicks;
  for (int tick = 1; tick <= 5; ++tick) {
    player.OnFrameTick();
    if (sink.lastApplied().changed.width() > 0) changedOnTicks.push_back(tick);
  }
  EXPECT_EQ(changedOnTicks, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(view.captions.back(), "播放窗口 当前帧:5 总帧数:5");
  // Row 10 starts at 10 × stride, and with 4 bytes a pixel column 20 begins 80 bytes in; the check
  // reads byte 2 of that pixel for the red value.
  const uint8_t* pixel = decoder.backBuffer().pixels() + 10 * decoder.backBuffer().stride() + 20 * 4;
  EXPECT_EQ(pixel[2], 250) << "the fifth record's red square at (20, 10)";
}

}  // namespace
}  // namespace ostrel::playback
