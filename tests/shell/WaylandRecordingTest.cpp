// The desktop program in a Wayland session: the screen comes from the desktop
// portal (the real frontend with a fake backend) and a private PipeWire; the
// windows themselves are drawn on the tests' X server.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <array>

#include "pipewire/PipeWireStack.h"
#include "shell/DesktopUnderTest.h"
#include "shell/MainWindow.h"
#include "shell/ShellTestEnvironment.h"
#include "support/ExportedFrame.h"
#include "support/PortalStack.h"
#include "support/ScopedVariable.h"

namespace ostrel::shell {
namespace {

constexpr int kWidth = 96, kHeight = 64;

QString u8(const char* text) { return QString::fromUtf8(text); }

// A portal stack whose backend shares one producer's picture.
struct SharedDesktop {
  ostrel::test::PortalStack stack;
  std::unique_ptr<ostrel::test::TestVideoProducer> producer;
  std::vector<uint32_t> picture = ostrel::test::pattern(kWidth, kHeight, 5);

  explicit SharedDesktop(const ostrel::test::PortalStackOptions& options) : stack(options) {
    if (!stack.running()) return;
    producer = ostrel::test::startProducer(stack.pipeWire(), {.width = kWidth, .height = kHeight});
    producer->hideCursor();
    producer->show(picture);
    stack.setStreams({{producer->nodeId(), std::array{0, 0}, std::array{kWidth, kHeight}}});
  }
};

void recordAMoment(test::DesktopUnderTest& p, test::MessageBoxWatcher& watcher) {
  p.menus.startRecording->trigger();
  ASSERT_TRUE(test::waitUntil(
      [&] { return !watcher.captions.isEmpty() || p.menus.stopRecording->isVisible(); }, 20000));
  if (!p.menus.stopRecording->isVisible()) return;  // refused
  test::waitUntil([] { return false; }, 500);
  p.menus.stopRecording->trigger();
  ASSERT_TRUE(test::waitUntil([&] { return !watcher.captions.isEmpty(); }, 20000));
}

// The share is asked for at the first start, not at launch; what is recorded
// is the shared picture.
TEST(WaylandRecording, RecordsTheScreenTheDesktopShares) {
  SharedDesktop desktop({});
  ASSERT_TRUE(desktop.stack.running()) << desktop.stack.error();
  const testing::ScopedVariable screen("OSTREL_SCREEN", "portal");
  const testing::ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", desktop.stack.busAddress().c_str());
  test::DesktopUnderTest p;
  EXPECT_TRUE(desktop.stack.backendCalls("Start").empty()) << "no share dialog at launch";

  test::MessageBoxWatcher watcher;
  recordAMoment(p, watcher);
  EXPECT_EQ(watcher.captions, QStringList{u8("生成完毕")}) << watcher.text.toStdString();
  EXPECT_EQ(desktop.stack.backendCalls("Start").size(), 1u);
  const std::filesystem::path recording = p.saved("录像1.ORec").toStdString();
  EXPECT_TRUE(testing::exportedFrameIs(recording, 1, kWidth, kHeight, desktop.picture));
}

// 复制当前帧 puts the shared screen on the clipboard, not the X11 root window
// (black under Wayland), asking for the share first.
TEST(WaylandRecording, CopyCurrentFrameTakesTheSharedScreen) {
  SharedDesktop desktop({});
  ASSERT_TRUE(desktop.stack.running()) << desktop.stack.error();
  const testing::ScopedVariable screen("OSTREL_SCREEN", "portal");
  const testing::ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", desktop.stack.busAddress().c_str());
  test::DesktopUnderTest p;
  QGuiApplication::clipboard()->clear();
  p.menus.copyFrame->trigger();
  ASSERT_TRUE(test::waitUntil([] { return !QGuiApplication::clipboard()->image().isNull(); }, 10000));
  const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(copied.size(), QSize(kWidth, kHeight));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(copied.pixel(x, y) & 0xFFFFFF, desktop.picture[std::size_t(y) * kWidth + x]) << x << "," << y;
    }
  }
  EXPECT_EQ(desktop.stack.backendCalls("Start").size(), 1u);
}

// A share the user declines refuses the start, in the window's language.
TEST(WaylandRecording, ADeclinedShareRefusesTheStart) {
  SharedDesktop desktop({.answer = ostrel::test::PortalStackOptions::Answer::Cancel});
  ASSERT_TRUE(desktop.stack.running()) << desktop.stack.error();
  const testing::ScopedVariable screen("OSTREL_SCREEN", "portal");
  const testing::ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", desktop.stack.busAddress().c_str());
  test::DesktopUnderTest p;
  test::MessageBoxWatcher watcher;
  recordAMoment(p, watcher);
  EXPECT_EQ(watcher.captions, QStringList{u8("无法读取屏幕")});
  EXPECT_TRUE(watcher.text.startsWith(u8("无法开始录制：屏幕共享已被取消"))) << watcher.text.toStdString();
  EXPECT_TRUE(p.menus.startRecording->isVisible());
  EXPECT_FALSE(QFileInfo::exists(p.saved("录像1.ORec")));
}

}  // namespace
}  // namespace ostrel::shell
