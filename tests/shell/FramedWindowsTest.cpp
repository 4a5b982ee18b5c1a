// Windows as a window manager frames them: maximising, restoring and which
// window comes to the front.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <memory>

#include "shell/ControlWindow.h"
#include "shell/DesktopHosts.h"
#include "shell/DesktopUnderTest.h"
#include "shell/MainWindow.h"
#include "shell/PackingWindow.h"
#include "shell/PlayerCanvas.h"
#include "shell/PlayerWindow.h"
#include "shell/ShellTestEnvironment.h"
#include "shell/X11Properties.h"

namespace ostrel::shell {
namespace {

// Maximises or restores `window` the way its title bar button or a pager
// does: a request to the window manager, which the program only hears about.
void askWindowManagerToMaximise(QWidget& window, bool maximise) {
  xcb_connection_t* connection = test::toolkitConnection();
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window.winId());
  message.type = test::internAtom("_NET_WM_STATE");
  message.data.data32[0] = maximise ? 1 : 0;  // add or remove
  message.data.data32[1] = test::internAtom("_NET_WM_STATE_MAXIMIZED_VERT");
  message.data.data32[2] = test::internAtom("_NET_WM_STATE_MAXIMIZED_HORZ");
  message.data.data32[3] = 2;  // from a pager, that is from the user
  xcb_send_event(connection, 0, test::rootWindow(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}

// Double-clicks the window's title bar, as a user maximises or restores it;
// again if the two clicks were taken for single ones. True once the window
// is in the state asked for.
bool toggleMaximisedFromTitleBar(QWidget& window, bool maximised) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const QRect frame = window.frameGeometry();
    const QPoint title(frame.center().x(), frame.top() + (window.geometry().top() - frame.top()) / 2);
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(title.x()), QString::number(title.y()),
                       QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                       QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    if (test::waitUntil([&] { return window.isMaximized() == maximised; }, 3000)) return true;
  }
  return false;
}

class FramedWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host_ = std::make_unique<test::HostedProgram>();
    ASSERT_TRUE(test::startWindowManager(*host_)) << "openbox did not start";
  }
  static void TearDownTestSuite() { host_.reset(); }

  static QRect screen() { return QGuiApplication::primaryScreen()->geometry(); }

 private:
  static inline std::unique_ptr<test::HostedProgram> host_;
};

TEST_F(FramedWindows, MaximisedPlayerKeepsItsFrameOnTheScreenAndTheCanvasFillsIt) {
  PlayerWindow* player = new PlayerWindow(QString(), [] { return std::filesystem::path("/nonexistent"); });
  const QPointer<PlayerWindow> guard(player);
  ASSERT_TRUE(test::waitUntil([&] { return test::framed(*player); }, 10000))
      << player->isVisible() << " " << player->frameGeometry().height() << " " << player->geometry().height();

  askWindowManagerToMaximise(*player, true);
  ASSERT_TRUE(test::waitUntil(
      [&] { return player->isMaximized() && player->width() > 1000 && test::framed(*player); }, 10000));
  // The picture stays on the screen with room above it for the caption and
  // its buttons. (The toolkit's idea of the frame's margins may lag a pixel
  // behind the window manager's, so the picture is what is measured.)
  const auto roomAbove = [&] {
    return screen().contains(player->geometry()) && player->geometry().top() >= 10;
  };
  EXPECT_TRUE(test::waitUntil(roomAbove))
      << "picture at " << player->geometry().x() << "," << player->geometry().y() << " " << player->width()
      << "x" << player->height();
  EXPECT_TRUE(test::waitUntil([&] { return player->canvas()->size() == player->size(); }));
  EXPECT_EQ(player->canvas()->pos(), QPoint(0, 0));
  player->close();
  EXPECT_TRUE(test::waitUntil([&] { return guard.isNull(); }));
}

TEST_F(FramedWindows, MainWindowRestoresItsNormalSizeAfterMaximising) {
  // A panel that reserves a strip of the screen, as on a desktop: the window
  // manager then gives a maximised window other frame margins than a normal one.
  test::HostedProgram panel;
  ASSERT_TRUE(test::startTrayPanel(panel));
  test::DesktopUnderTest program;  // limits first, worked out again once framed
  MainWindow& window = program.window;
  ASSERT_TRUE(test::waitUntil([&] { return test::framed(window); }, 10000));
  ASSERT_TRUE(test::waitUntil(
      [&] { return window.frameGeometry().size() == QSize(MainWindow::kFormWidth, MainWindow::kFormHeight); },
      10000));
  const QRect normal = window.geometry();

  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(toggleMaximisedFromTitleBar(window, true));
    ASSERT_TRUE(test::waitUntil([&] { return window.width() > normal.width(); }, 10000));
    ASSERT_TRUE(toggleMaximisedFromTitleBar(window, false));
    EXPECT_TRUE(test::waitUntil([&] { return window.size() == normal.size(); }, 10000))
        << "round " << round << ": " << window.width() << " x " << window.height();
    EXPECT_TRUE(test::waitUntil([&] {
      return window.frameGeometry().size() == QSize(MainWindow::kFormWidth, MainWindow::kFormHeight);
    })) << window.frameGeometry().width()
        << " x " << window.frameGeometry().height();
  }
}

TEST_F(FramedWindows, PackingWindowComesToTheFrontOverTheActiveWindow) {
  QWidget owner;
  owner.show();
  QWidget other;  // another program's window, where the user is working
  other.setGeometry(20, 20, 600, 400);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(test::waitUntil([&] { return other.isActiveWindow(); }, 10000));

  PackingWindow packing(&owner);
  packing.show();
  EXPECT_TRUE(test::waitUntil([&] { return packing.isActiveWindow(); }, 10000));
  EXPECT_EQ(packing.frameGeometry(), packing.geometry())
      << "no frame, so no buttons, from the window manager";
}

}  // namespace
}  // namespace ostrel::shell
