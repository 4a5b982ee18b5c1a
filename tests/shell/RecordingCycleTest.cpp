/*
 * Drives the recording cycle through the main window's menu on the test X server: start, pause,
 * resume and stop, exit while paused, a disk-space probe that refuses a start or stops a running
 * recording, the proposed file name with its keep-or-replace choice, and a save folder that cannot
 * be made. Each test builds a fresh Program, triggers menu actions and waits, pumping events, for
 * the menu state or for the message boxes a MessageBoxWatcher records and answers. The idle and
 * recording checks read which menu entries are visible and enabled and whether the mode tabs are
 * locked.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>

#include "shell/DesktopDiskSpace.h"
#include "shell/DesktopUnderTest.h"
#include "shell/MainWindow.h"
#include "shell/PackingWindow.h"
#include "shell/PreviewCanvas.h"
#include "shell/ShellTestEnvironment.h"

namespace ostrel::shell {
namespace {

using test::application;

QString u8(const char* text) { return QString::fromUtf8(text); }

struct Program : test::DesktopUnderTest {
  // Idle means start shown, stop hidden, pause shown but disabled, resume hidden and the mode tabs
  // usable.
  bool idleMenu() const {
    return menus.startRecording->isVisible() && !menus.stopRecording->isVisible() &&
           menus.pauseRecording->isVisible() && !menus.pauseRecording->isEnabled() &&
           !menus.resumeRecording->isVisible() && window.form().modeTabs->isEnabled();
  }
  // Recording hides start, shows stop, enables pause and locks the mode tabs; resume is not looked
  // at.
  bool recordingMenu() const {
    return !menus.startRecording->isVisible() && menus.stopRecording->isVisible() &&
           menus.pauseRecording->isVisible() && menus.pauseRecording->isEnabled() &&
           !window.form().modeTabs->isEnabled();
  }
  // Scans every top-level widget, so a hidden packing window still counts as present.
  bool noPackingWindow() const {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<PackingWindow*>(w)) return false;
    return true;
  }
};

TEST(RecordingCycle, StartPauseResumeStopThroughTheMenuWritesTheRecording) {
  Program p;
  ASSERT_TRUE(p.idleMenu());
  EXPECT_EQ(p.window.form().previewCanvas->width(), 1280) << "the preview is as large as the screen";

  p.menus.startRecording->trigger();
  EXPECT_TRUE(test::waitUntil([&] { return p.recordingMenu(); }));
  // The capture timer fires every 125 ms, so the 400 ms wait below spans about three captures.
  EXPECT_EQ(p.window.form().recordTimer->interval(), 125);
  EXPECT_TRUE(p.window.form().recordTimer->isActive());
  // A predicate that is never true makes waitUntil a 400 ms sleep that keeps processing events.
  test::waitUntil([] { return false; }, 400);

  p.menus.pauseRecording->trigger();
  EXPECT_FALSE(p.window.form().recordTimer->isActive());
  EXPECT_TRUE(p.menus.resumeRecording->isVisible());
  EXPECT_FALSE(p.menus.pauseRecording->isVisible());
  p.menus.resumeRecording->trigger();
  EXPECT_TRUE(p.recordingMenu());
  test::waitUntil([] { return false; }, 400);

  test::MessageBoxWatcher watcher;
  p.menus.stopRecording->trigger();
  // Packing may take long, so up to 20 s is allowed for the result box to appear and the packing
  // window to go.
  ASSERT_TRUE(test::waitUntil([&] { return !watcher.caption.isEmpty() && p.noPackingWindow(); }, 20000));

  EXPECT_EQ(watcher.caption, u8("生成完毕"));
  EXPECT_TRUE(watcher.text.startsWith(u8("生成Orec完毕,大小:")) &&
              watcher.text.endsWith(QStringLiteral("Kb")))
      << watcher.text.toStdString();
  EXPECT_TRUE(watcher.packingWindowWasOpen);
  EXPECT_TRUE(p.noPackingWindow());
  EXPECT_TRUE(QFileInfo(p.saved("录像1.ORec")).size() > 0);
  // Once 录像1 is saved, the proposed name moves on to the next free number.
  EXPECT_EQ(p.window.form().fileName->text(), u8("录像2"));
  EXPECT_TRUE(p.idleMenu());
  EXPECT_TRUE(QDir(p.folder + QStringLiteral("/TempFiles/"))
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                  .isEmpty())
      << "the gathered files are gone from the cache";
}

TEST(RecordingCycle, ExitWhilePausedPackagesTheRecordingFirst) {
  Program p;
  p.menus.startRecording->trigger();
  ASSERT_TRUE(test::waitUntil([&] { return p.recordingMenu(); }));
  test::waitUntil([] { return false; }, 300);
  p.menus.pauseRecording->trigger();

  test::MessageBoxWatcher watcher;
  p.menus.exit->trigger();
  // No wait here: exit packs the paused recording before it returns, so the result box is already
  // recorded.
  EXPECT_EQ(watcher.caption, u8("生成完毕"));
  EXPECT_TRUE(QFileInfo::exists(p.saved("录像1.ORec")));
  EXPECT_FALSE(p.window.isVisible());
}

TEST(RecordingCycle, AShortDiskRefusesTheStartAndStopsARunningRecordingThatItSaves) {
  Program p;
  constexpr uint64_t MB = uint64_t{1} << 20;
  uint64_t freeBytes = 120 * MB;
  // The probe captures freeBytes by reference, so each later assignment changes what the program
  // sees at its next check.
  p.program.diskSpace().setProbe([&](const std::filesystem::path&) { return std::optional(freeBytes); });
  test::MessageBoxWatcher watcher;

  p.menus.startRecording->trigger();
  // 120 MB is too little to start: exactly one box, and the menu stays idle.
  ASSERT_TRUE(test::waitUntil([&] { return watcher.captions.size() == 1; }));
  EXPECT_EQ(watcher.caption, u8("磁盘空间不足"));
  EXPECT_TRUE(watcher.text.startsWith(u8("无法开始录制：缓存文件夹"))) << watcher.text.toStdString();
  EXPECT_TRUE(p.idleMenu());

  freeBytes = 4096 * MB;
  p.menus.startRecording->trigger();
  ASSERT_TRUE(test::waitUntil([&] { return p.recordingMenu(); }));
  test::waitUntil([] { return false; }, 300);
  // Dropping to 150 MB while recording makes the program stop, so three boxes are expected in all:
  // the first refusal, the package result and the stop reason.
  freeBytes = 150 * MB;
  ASSERT_TRUE(test::waitUntil([&] { return watcher.captions.size() == 3; }, 20000));
  // The recording is saved first; the reason follows the package result.
  EXPECT_EQ(watcher.captions, (QStringList{u8("磁盘空间不足"), u8("生成完毕"), u8("磁盘空间不足")}));
  EXPECT_TRUE(watcher.texts[2].startsWith(u8("录制已自动停止：缓存文件夹"))) << watcher.text.toStdString();
  EXPECT_TRUE(watcher.texts[2].contains(u8("只剩 150 MB 可用空间"))) << watcher.text.toStdString();
  EXPECT_TRUE(QFileInfo(p.saved("录像1.ORec")).size() > 0);
  EXPECT_TRUE(p.idleMenu());
  EXPECT_FALSE(p.window.form().recordTimer->isActive());
}

// Records a moment and stops; the watcher answers the boxes on the way.
void recordAMoment(Program& p, test::MessageBoxWatcher& watcher, int boxes) {
  p.menus.startRecording->trigger();
  ASSERT_TRUE(test::waitUntil([&] { return p.recordingMenu(); }));
  test::waitUntil([] { return false; }, 300);
  p.menus.stopRecording->trigger();
  // boxes counts every box this watcher has seen, including those from earlier steps.
  ASSERT_TRUE(
      test::waitUntil([&] { return watcher.captions.size() == boxes && p.noPackingWindow(); }, 20000));
}

TEST(RecordingCycle, TheProposedNameFollowsTheSaveFolderAndARecordingIsReplacedOnlyWhenAsked) {
  Program p;
  QLineEdit& name = *p.window.form().fileName;
  QLineEdit& saveFolder = *p.window.form().saveFolder;
  const QString other = p.folder + QStringLiteral("/other");
  QDir().mkpath(other);
  QDir().mkpath(p.saveFolder());
  // Empty files numbered 1 and 2 in the other folder make 3 the next free number there.
  for (const char* file : {"/录像1.ORec", "/录像2.ORec"}) QFile(other + u8(file)).open(QIODevice::WriteOnly);
  saveFolder.setText(other);
  EXPECT_EQ(name.text(), u8("录像3"));
  saveFolder.setText(p.saveFolder());
  // The empty save folder brings the proposal back to 录像1.
  EXPECT_EQ(name.text(), u8("录像1"));
  name.setText(u8("会议"));
  saveFolder.setText(other);
  EXPECT_EQ(name.text(), u8("会议")) << "a name of the user's own stays";

  // The name is taken in the save folder: keeping the old file saves the new one under the next free name.
  saveFolder.setText(p.saveFolder());
  name.setText(u8("录像1"));
  QFile old(p.saved("录像1.ORec"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
  old.close();
  // Builds a watcher handler that clicks the first button whose text starts with the prefix,
  // returning false when none matches.
  const auto clicking = [](const char* prefix) {
    return [prefix](QMessageBox& box) {
      for (QAbstractButton* button : box.buttons()) {
        if (button->text().startsWith(u8(prefix))) {
          button->click();
          return true;
        }
      }
      return false;
    };
  };
  {
    test::MessageBoxWatcher watcher(clicking("另存为"));
    recordAMoment(p, watcher, 2);
    EXPECT_EQ(watcher.captions, (QStringList{u8("文件已存在"), u8("生成完毕")}));
    // Keeping the old file leaves its 3 bytes and saves the new recording as 录像2, so the next
    // proposal is 录像3.
    EXPECT_EQ(QFileInfo(p.saved("录像1.ORec")).size(), 3) << "the old recording is kept";
    EXPECT_GT(QFileInfo(p.saved("录像2.ORec")).size(), 3);
    EXPECT_EQ(name.text(), u8("录像3"));
  }
  name.setText(u8("录像1"));
  {
    test::MessageBoxWatcher watcher(clicking("替换"));
    recordAMoment(p, watcher, 2);
    EXPECT_GT(QFileInfo(p.saved("录像1.ORec")).size(), 3) << "replaced when the user said so";
  }
}

TEST(RecordingCycle, ASaveFolderThatCannotBeMadeIsSaidAsSuch) {
  Program p;
  // A folder cannot be made under /proc, so the start is refused with the folder named in the
  // text.
  p.window.form().saveFolder->setText(QStringLiteral("/proc/nope/"));
  test::MessageBoxWatcher watcher;
  p.menus.startRecording->trigger();
  ASSERT_TRUE(test::waitUntil([&] { return watcher.captions.size() == 1; }));
  EXPECT_EQ(watcher.caption, u8("无法使用文件夹"));
  EXPECT_EQ(watcher.text, u8("无法开始录制：保存文件夹“/proc/nope/”无法创建：该位置不能建立文件夹。"));
  EXPECT_TRUE(p.idleMenu());
}

}  // namespace
}  // namespace ostrel::shell
