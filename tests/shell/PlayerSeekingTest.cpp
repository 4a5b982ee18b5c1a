// Moving about a recording in the player window as a user does: keys sent
// through the X server, the seek bar under the pointer, full screen and back.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/StreamFormat.h"
#include "platform/image/ImageCodec.h"
#include "platform/text/GbkText.h"
#include "platform/zip/ZipWriter.h"
#include "playback/Player.h"
#include "shell/ControlWindow.h"
#include "shell/DesktopHosts.h"
#include "shell/PlayerCanvas.h"
#include "shell/PlayerWindow.h"
#include "shell/SeekBar.h"
#include "shell/ShellTestEnvironment.h"
#include "support/ScratchFolder.h"

namespace ostrel::shell {
namespace {

namespace fs = std::filesystem;

// The 40 ms period comes from the recording's config.
constexpr int kFrames = 400;  // 16 s at 40 ms

// Frame k paints a block in the top-left corner in a colour of its own.
QRgb frameColour(int64_t frame) {
  // Frame 300 gives red 44 and green 40 + 1 × 100 = 140; frameOnCanvas inverts this as 44 + (140 −
  // 40) / 100 × 256 = 300. With 400 frames, frame / 256 is at most 1, so green stays within
  // 40..140.
  return qRgb(static_cast<int>(frame % 256), static_cast<int>(40 + frame / 256 * 100), 200);
}

// Each frame is a solid 96×96 PNG, stored as one region record at (0, 0) and followed by the frame
// separator. The stream and the config are then zipped under the player's member names.
fs::path makeRecording(const fs::path& folder) {
  std::string stream;
  for (int64_t frame = 1; frame <= kFrames; ++frame) {
    const QRgb colour = frameColour(frame);
    std::vector<uint8_t> bgrx;
    // Pixels are written as four bytes in BGRX order, which matches the 96 × 4 byte stride passed
    // to encodePng.
    for (int i = 0; i < 96 * 96; ++i)
      bgrx.insert(bgrx.end(), {static_cast<uint8_t>(qBlue(colour)), static_cast<uint8_t>(qGreen(colour)),
                               static_cast<uint8_t>(qRed(colour)), 0});
    std::vector<uint8_t> png, record;
    platform::encodePng({bgrx.data(), 96, 96, 96 * 4}, png);
    codec::appendRegionRecord(record, 0, 0, png);
    stream.append(record.begin(), record.end());
    stream.append(codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  }
  testing::writeFileBytes(folder / "data", stream);
  // The settings text is GBK-encoded with CRLF line ends, and it sets the 40 ms period that
  // kFrames' timings assume.
  testing::writeFileBytes(folder / "config", platform::utf8ToGbk("[视频设置]\r\n周期=40\r\n"));
  const platform::ZipMemberSource members[] = {{playback::kRecordingDataMember, folder / "data"},
                                               {playback::kSettingsMember, folder / "config"}};
  // EXPECT rather than ASSERT, because this function returns a value; on failure the path is still
  // returned and the test fails later.
  EXPECT_TRUE(platform::writeZipArchive(folder / "seek.ORec", members).ok);
  return folder / "seek.ORec";
}

bool xdotool(const QStringList& arguments) {
  // True only on a zero exit status, so both a failed start and a crash count as failure.
  return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

class PlayerSeeking : public ::testing::Test {
 protected:
  // One window manager serves the whole suite, since the tests need framed windows that can be
  // activated.
  static void SetUpTestSuite() {
    test::application();
    host_ = std::make_unique<test::HostedProgram>();
    ASSERT_TRUE(test::startWindowManager(*host_)) << "openbox did not start";
  }
  static void TearDownTestSuite() { host_.reset(); }

  // Each test gets a fresh recording in its scratch folder and starts it playing. It then
  // activates the window, so that keys sent through the X server reach it.
  void SetUp() override {
    const fs::path file = makeRecording(folder_.path());
    window_ =
        new PlayerWindow(QString::fromStdString(file.string()), [this] { return folder_.path() / "cache"; });
    ASSERT_TRUE(test::waitUntil([&] { return test::framed(*window_); }, 10000));
    window_->controlWindow()->playButton()->click();
    window_->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return window_->isActiveWindow(); }, 10000));
  }
  // If the window has already been deleted, the QPointer is null and the delete does nothing.
  void TearDown() override { delete window_.data(); }

  playback::Player& player() { return window_->player(); }

  // The frame whose colour the canvas shows, from the middle of its block.
  int64_t frameOnCanvas() {
    const QImage canvas = window_->canvas()->grab().toImage();
    // The sample point is taken as a fraction of the canvas size, so it stays inside the top-left
    // block however large the picture is drawn.
    const QRgb pixel = canvas.pixel(canvas.width() * 20 / 1280, canvas.height() * 20 / 800);
    return qRed(pixel) + (qGreen(pixel) - 40) / 100 * 256;
  }

  // Sends `key` and waits until the player goes to `frame` and shows it.
  void pressAndExpect(const char* key, int64_t frame) {
    SCOPED_TRACE(key);
    // The key goes through the X server to the focused window, as a real keypress would.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(key)}));
    // Both must agree: the player's current frame and the colour actually painted.
    EXPECT_TRUE(
        test::waitUntil([&] { return player().shownFrame() == frame && frameOnCanvas() == frame; }, 10000))
        << "at " << player().shownFrame() << ", showing " << frameOnCanvas() << ", not " << frame;
  }

  testing::ScratchFolder folder_;
  QPointer<PlayerWindow> window_;

 private:
  static inline std::unique_ptr<test::HostedProgram> host_;
};

TEST_F(PlayerSeeking, KeysMoveThePictureAndChangeTheSpeed) {
  // Pausing first means each seek lands on an exact frame, with no playback running on past it.
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
  ASSERT_TRUE(test::waitUntil([&] { return !player().running(); }, 10000)) << "Space pauses";
  pressAndExpect("Home", 1);
  pressAndExpect("Right", 126);  // 5 s of 40 ms frames later
  pressAndExpect("period", 127);
  pressAndExpect("comma", 126);
  pressAndExpect("Up", kFrames);  // 60 s on is past the end
  pressAndExpect("Down", 1);
  pressAndExpect("End", kFrames);
  pressAndExpect("Left", 275);  // 15.96 s − 5 s
  EXPECT_FALSE(player().running());
  // The caption follows the seek while paused.
  EXPECT_EQ(window_->windowTitle().toStdString(), playback::playerCaption(275, kFrames));

  // The speed doubles on each ], halves on [, and returns to 1 on BackSpace: 2, 4, 2, 1.
  for (const auto& [key, speed] : {std::pair{"bracketright", 2.0}, std::pair{"bracketright", 4.0},
                                   std::pair{"bracketleft", 2.0}, std::pair{"BackSpace", 1.0}}) {
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(key)}));
    EXPECT_TRUE(test::waitUntil([&] { return player().speed() == speed; }, 10000)) << key;
  }
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
  // The frame must pass 276, at least two frames beyond the paused 275, to show that playback is
  // advancing again.
  EXPECT_TRUE(test::waitUntil([&] { return player().running() && player().shownFrame() > 276; }, 10000))
      << "Space resumes from where it stood";

  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("f")}));
  // Full screen counts only once the window spans the screen's width; Escape must bring it back
  // below that width.
  EXPECT_TRUE(
      test::waitUntil([&] { return window_->isFullScreen() && window_->width() == screen.width(); }, 10000));
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
  EXPECT_TRUE(
      test::waitUntil([&] { return !window_->isFullScreen() && window_->width() < screen.width(); }, 10000));
}

TEST_F(PlayerSeeking, TheSeekBarComesUpAtTheBottomAndAClickOnItSeeks) {
  SeekBar* bar = window_->seekBar();
  // The seek bar starts hidden.
  EXPECT_TRUE(bar->isHidden());
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
  ASSERT_TRUE(test::waitUntil([&] { return !player().running(); }, 10000));

  // The pointer moving over the lower part of the picture brings the bar up.
  const QPoint low = window_->mapToGlobal(QPoint(window_->width() / 3, window_->height() - 50));
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(low.x()), QString::number(low.y())}));
  // The second move, 5 pixels along, makes sure a motion event happens over the lower part of the
  // picture.
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(low.x() + 5), QString::number(low.y())}));
  ASSERT_TRUE(test::waitUntil([&] { return bar->isVisible(); }, 10000));
  // The bar is pinned to the window's bottom edge and spans its full width.
  EXPECT_EQ(bar->geometry().bottom(), window_->height() - 1);
  EXPECT_EQ(bar->width(), window_->width());

  // A click in the middle of the track: the frame half way, and its picture.
  const QPoint middle = bar->mapToGlobal(QPoint(bar->width() / 2, 10));
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                       QStringLiteral("click"), QStringLiteral("1")}));
  // The range 150..250 around frame 200 allows for the track's margins.
  ASSERT_TRUE(
      test::waitUntil([&] { return player().shownFrame() > 150 && player().shownFrame() < 250; }, 10000));
  const int64_t half = player().shownFrame();
  EXPECT_TRUE(test::waitUntil([&] { return frameOnCanvas() == half; }, 10000));
  EXPECT_FALSE(player().running()) << "a seek keeps a paused recording paused";

  // Out of the way, the bar goes two seconds after the pointer left it.
  ASSERT_TRUE(
      xdotool({QStringLiteral("mousemove"), QString::number(low.x()), QString::number(low.y() - 300)}));
  // Timing starts once the pointer has left; the 1500 ms floor leaves some slack below the
  // two-second delay.
  QElapsedTimer shown;
  shown.start();
  ASSERT_TRUE(test::waitUntil([&] { return bar->isHidden(); }, 15000));
  EXPECT_GE(shown.elapsed(), 1500);

  // A double click on the picture is full screen; F11 leaves it.
  const QPoint picture = window_->mapToGlobal(QPoint(window_->width() / 2, window_->height() / 3));
  // Two clicks 80 ms apart make a double click.
  ASSERT_TRUE(
      xdotool({QStringLiteral("mousemove"), QString::number(picture.x()), QString::number(picture.y()),
               QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
               QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
  EXPECT_TRUE(test::waitUntil([&] { return window_->isFullScreen(); }, 10000));
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("F11")}));
  EXPECT_TRUE(test::waitUntil([&] { return !window_->isFullScreen(); }, 10000));
  // The frame is still the one from the middle of the track.
  EXPECT_EQ(player().shownFrame(), half) << "neither click seeked";
}

}  // namespace
}  // namespace ostrel::shell
