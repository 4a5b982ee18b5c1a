// The player window, its control window and the snapshot commands, driven
// through the main window as a user would.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/StreamFormat.h"
#include "platform/text/GbkText.h"
#include "platform/zip/ZipWriter.h"
#include "playback/Player.h"
#include "shell/ControlWindow.h"
#include "shell/DesktopProgram.h"
#include "shell/MainWindow.h"
#include "shell/PlayerCanvas.h"
#include "shell/PlayerWindow.h"
#include "shell/ShellTestEnvironment.h"
#include "shell/X11Properties.h"
#include "support/BmpFixture.h"

namespace ostrel::shell {
namespace {

namespace fs = std::filesystem;
using test::application;

// Decodes the literal as UTF-8, so the Chinese captions and titles compare as the program shows
// them.
QString u8(const char* text) { return QString::fromUtf8(text); }

void writeFile(const fs::path& path, const std::string& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before the zip writer reads it.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A bottom-up 32-bit bitmap of one colour, as region payloads carry it.
std::vector<uint8_t> solid(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  ostrel::test::BmpLayout layout;
  layout.width = width;
  layout.height = height;
  std::vector<uint8_t> row;
  // Each pixel is four bytes in blue, green, red, pad order, and every row is identical, so the
  // bottom-up order of rows changes nothing here.
  for (int x = 0; x < width; ++x) row.insert(row.end(), {blue, green, red, 0});
  layout.rows.assign(static_cast<std::size_t>(height), row);
  return ostrel::test::makeBmp(layout);
}

// Five records on a 1280 × 800 screen: blue top-left, nothing, green
// top-right, nothing, yellow in the middle of the bottom-right quarter.
fs::path makeRecording(const fs::path& folder, int period) {
  // Each separator closes one frame, and a frame with no region record before its separator adds
  // nothing new; the five separators below make five frames.
  std::vector<uint8_t> stream;
  const auto endFrame = [&] {
    stream.insert(stream.end(), codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  };
  codec::appendRegionRecord(stream, 0, 0, solid(640, 400, 0, 0, 255));
  endFrame();
  endFrame();
  codec::appendRegionRecord(stream, 640, 0, solid(640, 400, 0, 255, 0));
  endFrame();
  endFrame();
  // Placed at (640, 400) and 320 × 200, the yellow covers screen x 640 to 959 and y 400 to 599.
  codec::appendRegionRecord(stream, 640, 400, solid(320, 200, 255, 255, 0));
  endFrame();
  writeFile(folder / "data", std::string(stream.begin(), stream.end()));
  // The settings are GBK text with CRLF lines: the period from the argument, and an overlay at
  // X=10, Y=20 that the canvas test expects drawn in red.
  const std::string config = platform::utf8ToGbk("[视频设置]\r\n周期=" + std::to_string(period) +
                                                 "\r\n[自设信息]\r\nX=10\r\nY=20\r\n内容=ABC测试\r\n");
  writeFile(folder / "config", config);
  const platform::ZipMemberSource members[] = {{playback::kRecordingDataMember, folder / "data"},
                                               {playback::kSettingsMember, folder / "config"}};
  const fs::path archive = folder / "a.b.ORec";
  EXPECT_TRUE(platform::writeZipArchive(archive, members).ok);
  return archive;
}

// Member order matters: the folder exists before the program is built, and form is bound after
// program because it refers into program's main window.
struct Program {
  QString folder = test::temporaryFolder();
  DesktopProgram program{application()};
  MainWindowForm& form = program.mainWindow().form();

  Program() {
    program.start();
    // Cache and save folders are pointed into this test's temporary folder, so played and saved
    // files stay out of the user's folders.
    form.cacheFolder->setText(folder + QStringLiteral("/TempFiles/"));
    form.saveFolder->setText(folder);
  }
  // Writes a fresh archive at the same path on each call, names it in the play path and presses
  // start; the result is null if no player window opened.
  PlayerWindow* openPlayer(int period = 20) {
    form.playPath->setText(QString::fromStdString(makeRecording(folder.toStdString(), period).string()));
    form.startPlay->click();
    return program.playerWindow();
  }
};

// Compares the three colour channels within 7 each way, so pixels blended by stretching near a
// region's edge still match.
bool near(QRgb pixel, QRgb want) {
  return std::abs(qRed(pixel) - qRed(want)) < 8 && std::abs(qGreen(pixel) - qGreen(want)) < 8 &&
         std::abs(qBlue(pixel) - qBlue(want)) < 8;
}

TEST(PlayerWindow, PlaysARecordingToItsEndAndStopThenPlayStartsItOver) {
  Program p;
  PlayerWindow* player = p.openPlayer();
  ASSERT_NE(player, nullptr);
  ControlWindow* control = player->controlWindow();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->windowTitle(), u8("控制窗口"));
  // The control window's opacity is 220 of 255, about 0.863.
  EXPECT_NEAR(control->windowOpacity(), 220.0 / 255.0, 0.01);
  EXPECT_EQ(player->canvas()->objectName(), u8("画板1"));
  EXPECT_EQ(player->canvas()->size(), QSize(752, 472));
  EXPECT_EQ(player->player().state().isPlaying, 0);
  const QPoint screenCorner = QGuiApplication::primaryScreen()->geometry().bottomRight() + QPoint(1, 1);
  // On the 1280 × 800 test screen the corner plus one is (1280, 800), so the control window sits
  // at (880, 650).
  EXPECT_EQ(control->pos(), screenCorner - QPoint(400, 150));

  QStringList captions;
  // Each frame shown renames the window, so captions gets one title per frame.
  QObject::connect(player, &QWidget::windowTitleChanged, [&](const QString& t) { captions << t; });
  const QString last = u8("播放窗口 当前帧:5 总帧数:5");
  // Playback has ended when the title shows frame 5 of 5 and the player no longer reports playing.
  const auto ended = [&] { return player->windowTitle() == last && player->player().state().isPlaying == 0; };

  control->playButton()->click();
  ASSERT_TRUE(test::waitUntil(ended));
  EXPECT_EQ(captions.first(), u8("播放窗口 当前帧:1 总帧数:5"));
  EXPECT_GE(control->pauseButton()->percent(), 100);

  // The 1280 × 800 frame stretched onto 752 × 472.
  const QImage canvas = player->canvas()->grab().toImage();
  ASSERT_EQ(canvas.size(), QSize(752, 472));
  // x scales by 752/1280 = 0.5875 and y by 472/800 = 0.59, so (150, 150) maps to about (255, 254),
  // inside the blue 640 × 400 at the origin.
  EXPECT_TRUE(near(canvas.pixel(150, 150), qRgb(0, 0, 255)));
  // (600, 150) maps to about (1021, 254), inside the green region from x 640.
  EXPECT_TRUE(near(canvas.pixel(600, 150), qRgb(0, 255, 0)));
  // (470, 300) maps to about (800, 508), inside yellow's x 640 to 959 and y 400 to 599.
  EXPECT_TRUE(near(canvas.pixel(470, 300), qRgb(255, 255, 0)));
  // (150, 400) and (700, 400) map to about (255, 678) and (1191, 678), where no record drew, so
  // both stay black.
  EXPECT_TRUE(near(canvas.pixel(150, 400), qRgb(0, 0, 0)));
  EXPECT_TRUE(near(canvas.pixel(700, 400), qRgb(0, 0, 0)));
  // The overlay: red text at (10, 20), unscaled, over the blue.
  int red = 0;
  // The overlay is drawn in canvas pixels, so the 100 × 30 box from (10, 20) is counted unscaled;
  // more than 20 red pixels shows text was drawn.
  for (int y = 20; y < 50; ++y)
    for (int x = 10; x < 110; ++x) red += near(canvas.pixel(x, y), qRgb(255, 0, 0)) ? 1 : 0;
  EXPECT_GT(red, 20);
  // (5, 10) lies left of and above the text, so it keeps the frame's blue.
  EXPECT_TRUE(near(canvas.pixel(5, 10), qRgb(0, 0, 255)));
  // The bar along the pause button's bottom is all green.
  const QImage pause = control->pauseButton()->grab().toImage();
  // x 4 and x 123 on rows 32 and 33 sit near both ends of the bar, full once the last frame has
  // played.
  EXPECT_TRUE(near(pause.pixel(4, 32), qRgb(0, 255, 0)));
  EXPECT_TRUE(near(pause.pixel(123, 33), qRgb(0, 255, 0)));

  // 停止 then 播放 loads the file again and counts from 1.
  control->stopButton()->click();
  EXPECT_EQ(player->player().state().currentFrame, 0);
  captions.clear();
  control->playButton()->click();
  // Play after stop reloads the archive at once, so the total is known before the first frame
  // shows.
  EXPECT_EQ(player->player().state().totalFrames, 5);
  ASSERT_TRUE(test::waitUntil(ended));
  EXPECT_EQ(captions.first(), u8("播放窗口 当前帧:1 总帧数:5"));
  // Five title changes, one per frame, with nothing left from the first run since the list was
  // cleared.
  EXPECT_EQ(captions.size(), 5);
  // The test expects the archive's working folder under the cache's Play folder to be gone once
  // playback has ended.
  EXPECT_FALSE(fs::exists(fs::path(p.folder.toStdString()) / "TempFiles" / "Play" / "a.bTemp"));

  // A second press on the same file keeps the one player.
  p.form.startPlay->click();
  EXPECT_EQ(p.program.playerWindow(), player);
}

// The caption as the window manager reads it from the window.
QString captionOnTheServer(QWidget& window) {
  // Reads _NET_WM_NAME as UTF8_STRING from the X server, so the check sees the title the window
  // manager gets, not the widget's own.
  return QString::fromUtf8(test::windowProperty(static_cast<xcb_window_t>(window.winId()), "_NET_WM_NAME",
                                                test::internAtom("UTF8_STRING")));
}

TEST(PlayerWindow, CaptionLooksEmptyUntilTheFirstFrame) {
  Program p;
  PlayerWindow* player = p.openPlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return player->isVisible(); }));
  // Pumps pending events so the title set when the window appeared reaches the server before it is
  // read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(captionOnTheServer(*player).trimmed().isEmpty())
      << "not the program's name: " << captionOnTheServer(*player).toStdString();

  player->controlWindow()->playButton()->click();
  EXPECT_TRUE(
      test::waitUntil([&] { return captionOnTheServer(*player).startsWith(u8("播放窗口 当前帧:")); }));
}

TEST(PlayerWindow, WithoutItsControlWindowPlaysOnAndClosesAtTheEnd) {
  Program p;
  // The QPointer turns null when the window is deleted, which is how the end is seen below.
  QPointer<PlayerWindow> player = p.openPlayer(30);
  ASSERT_TRUE(player);
  player->controlWindow()->playButton()->click();
  // Closing the control window leaves playback running; the player window goes away after the last
  // frame and the program drops its pointer.
  player->controlWindow()->close();
  ASSERT_TRUE(test::waitUntil([&] { return player.isNull(); }));
  EXPECT_EQ(p.program.playerWindow(), nullptr);
}

TEST(PlayerWindow, AnEmptyPathSaysSoAndOpensNothing) {
  Program p;
  p.form.playPath->clear();
  QString said;
  QTimer answer;
  // Polls every 50 ms for the modal box the click raises, keeps its text and accepts it, so the
  // click returns with no one at the keyboard.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      said = box->text();
      box->accept();
    }
  });
  answer.start(50);
  p.form.startPlay->click();
  EXPECT_FALSE(said.isEmpty());
  EXPECT_EQ(p.program.playerWindow(), nullptr);
}

// Builds the value from byte at+3 down to byte at, so the bytes 00 05 00 00 read as 0x500, 1280.
uint32_t le32(const QByteArray& b, int at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

TEST(Snapshot, SaveFrameWritesA24BitBmpOfTheScreenAndCopyFillsTheClipboard) {
  Program p;
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  const QString chosen = p.folder + QStringLiteral("/shot");
  QString title;
  int tries = 0;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      title = dialog->windowTitle();
      // Typed into the name box, as a user does: selectFile leaves that box
      // alone once it has the focus, which a busy machine may give it first.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name) name->setText(chosen);
      static_cast<QDialog*>(dialog)->accept();  // as the dialog's own button does
      // Never wait for ever on a dialog that will not take the name.
      if (++tries == 100) dialog->reject();
    }
  });
  answer.start(50);
  p.form.menus.saveFrame->trigger();
  // Stopped once the action returns, so no later dialog in this test is answered by it.
  answer.stop();
  EXPECT_EQ(title, u8("保存到"));

  // The program adds the .Bmp extension to the name typed in the dialog.
  QFile file(chosen + QStringLiteral(".Bmp"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bmp = file.readAll();
  // Rows of a 24-bit bitmap pad to four bytes: width 1280 gives (30720 + 31) / 32 = 960, times 4
  // is 3840, and height 800 makes the file 54 + 3840 × 800 = 3,072,054 bytes.
  const int row = ((24 * screen.width() + 31) / 32) * 4;
  ASSERT_EQ(bmp.size(), 54 + row * screen.height());
  EXPECT_EQ(bmp.left(2), QByteArray("BM"));
  EXPECT_EQ(le32(bmp, 18), static_cast<uint32_t>(screen.width()));
  EXPECT_EQ(le32(bmp, 22), static_cast<uint32_t>(screen.height()));
  // Header offsets 18 and 22 hold width and height, and the low 16 bits at 28 hold bits per pixel.
  EXPECT_EQ(le32(bmp, 28) & 0xFFFF, 24u);

  // Clearing first means ownership afterwards can only come from the copy command.
  QGuiApplication::clipboard()->clear();
  p.form.menus.copyFrame->trigger();
  EXPECT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), screen);
}

}  // namespace
}  // namespace ostrel::shell
