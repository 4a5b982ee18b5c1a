// The desktop program in a Wayland session: the screen comes from the desktop
// portal (the real frontend with a fake backend) and a private PipeWire; the
// windows themselves are drawn on the tests' X server.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <array>
#include <optional>

#include "pipewire/PipeWireStack.h"
#include "shell/DesktopUnderTest.h"
#include "shell/GlobalHotkeys.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowForm.h"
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

// The desktop program in a Wayland session whose portal is `desktop`'s.
struct WaylandProgram {
  SharedDesktop desktop;
  testing::ScopedVariable screen{"OSTREL_SCREEN", "portal"};
  testing::ScopedVariable bus;
  std::optional<test::DesktopUnderTest> program;

  explicit WaylandProgram(const ostrel::test::PortalStackOptions& options = {})
      : desktop(options), bus("DBUS_SESSION_BUS_ADDRESS", desktop.stack.busAddress().c_str()) {
    if (desktop.stack.running()) program.emplace();
  }
  ostrel::test::PortalStack& stack() { return desktop.stack; }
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
  WaylandProgram w;
  ASSERT_TRUE(w.program) << w.stack().error();
  test::DesktopUnderTest& p = *w.program;
  const SharedDesktop& desktop = w.desktop;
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
  WaylandProgram w;
  ASSERT_TRUE(w.program) << w.stack().error();
  test::DesktopUnderTest& p = *w.program;
  const SharedDesktop& desktop = w.desktop;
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
  WaylandProgram w({.answer = ostrel::test::PortalStackOptions::Answer::Cancel});
  ASSERT_TRUE(w.program) << w.stack().error();
  test::DesktopUnderTest& p = *w.program;
  test::MessageBoxWatcher watcher;
  recordAMoment(p, watcher);
  EXPECT_EQ(watcher.captions, QStringList{u8("无法读取屏幕")});
  EXPECT_TRUE(watcher.text.startsWith(u8("无法开始录制：屏幕共享已被取消"))) << watcher.text.toStdString();
  EXPECT_TRUE(p.menus.startRecording->isVisible());
  EXPECT_FALSE(QFileInfo::exists(p.saved("录像1.ORec")));
}

// The hotkeys of a Wayland session come from the desktop's global shortcuts:
// "设置" asks for both groups with the chosen keys, and a press the desktop
// reports drives the recording.
TEST(WaylandHotkeys, ComeFromTheDesktopsGlobalShortcuts) {
  WaylandProgram w;
  ASSERT_TRUE(w.program) << w.stack().error();
  test::DesktopUnderTest& p = *w.program;
  HotkeyPage& page = p.program.hotkeyPage();
  EXPECT_TRUE(p.window.form().hotkeyNotice->isHidden());
  page.OnKeyCodeKeyDown(0, 82, 1 | 4);  // Ctrl+Alt+R
  page.OnKeyCodeKeyDown(1, 120, 2);     // Shift+F9
  EXPECT_EQ(page.applyHotkeys(),
            u8("设置成功！桌面设定的快捷键：\n开始/结束：CTRL+ALT+r\n暂停/继续：SHIFT+F9"));
  const std::vector<std::string> binds = w.stack().backendCalls("BindShortcuts");
  ASSERT_EQ(binds.size(), 1u) << "both groups in one request";
  EXPECT_NE(
      binds[0].find(R"(["start-stop", {"description": "开始/结束录制", "preferred_trigger": "CTRL+ALT+r"}])"),
      std::string::npos)
      << binds[0];
  EXPECT_NE(binds[0].find(R"("preferred_trigger": "SHIFT+F9")"), std::string::npos) << binds[0];

  test::MessageBoxWatcher watcher;
  ASSERT_TRUE(w.stack().pressShortcut("start-stop"));
  ASSERT_TRUE(test::waitUntil([&] { return p.menus.stopRecording->isVisible(); }, 20000));
  ASSERT_TRUE(w.stack().pressShortcut("pause-resume"));
  ASSERT_TRUE(test::waitUntil([&] { return p.menus.resumeRecording->isVisible(); }));
  ASSERT_TRUE(w.stack().pressShortcut("start-stop"));
  EXPECT_TRUE(test::waitUntil(
      [&] { return p.menus.startRecording->isVisible() && !watcher.captions.isEmpty(); }, 20000));
}

// Where the desktop gives no shortcuts, the page says so before anyone asks;
// where its user declines them, "设置" says that. Neither claims success.
TEST(WaylandHotkeys, SayPlainlyWhenTheDesktopGivesNone) {
  struct Case {
    ostrel::test::PortalStackOptions options;
    const char* says;
    bool noticed;  // shown on the page from the start
  };
  const Case cases[] = {
      {{.globalShortcuts = false}, "此桌面不提供全局快捷键", true},
      {{.shortcutsAnswer = ostrel::test::PortalStackOptions::Answer::Cancel},
       "快捷键没有设置：系统的快捷键对话框已被取消。",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    WaylandProgram w(c.options);
    ASSERT_TRUE(w.program) << w.stack().error();
    MainWindowForm& form = w.program->window.form();
    EXPECT_EQ(!form.hotkeyNotice->isHidden(), c.noticed);
    if (c.noticed) {
      EXPECT_TRUE(form.hotkeyNotice->text().startsWith(u8(c.says)))
          << form.hotkeyNotice->text().toStdString();
    }
    w.program->program.hotkeyPage().OnKeyCodeKeyDown(0, 82, 1 | 4);
    const QString said = w.program->program.hotkeyPage().applyHotkeys();
    EXPECT_TRUE(said.startsWith(u8(c.says))) << said.toStdString();
  }
}

}  // namespace
}  // namespace ostrel::shell
