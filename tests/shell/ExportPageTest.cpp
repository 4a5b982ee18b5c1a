#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>

#include "export/ExportFixtures.h"
#include "shell/DesktopUnderTest.h"
#include "shell/ExportPage.h"
#include "shell/ShellTestEnvironment.h"

namespace ostrel::shell {
namespace {

// The page proposes the file from the recording's name in the save folder,
// follows the format, exports off the window's thread and says where the
// file went; 取消 leaves nothing; a file that is no recording gets a Chinese
// reason and no file.
TEST(ExportPage, ExportsToTheProposedFileAndExplainsFailures) {
  test::DesktopUnderTest desktop;
  MainWindowForm& form = desktop.window.form();
  QDir().mkpath(desktop.saveFolder());
  const std::filesystem::path folder = desktop.folder.toStdString();
  const auto recording = video::testing::writeScene(folder, video::testing::DesktopScene{});

  form.exportSource->setText(QString::fromStdString(recording.string()));
  EXPECT_EQ(form.exportTarget->text(), QDir(desktop.saveFolder()).filePath(QStringLiteral("scene.mp4")));
  form.exportFormat->setCurrentIndex(2);
  const QString target = QDir(desktop.saveFolder()).filePath(QStringLiteral("scene.gif"));
  EXPECT_EQ(form.exportTarget->text(), target);

  test::MessageBoxWatcher boxes;
  form.startExport->click();
  EXPECT_FALSE(form.startExport->isEnabled());
  EXPECT_TRUE(form.cancelExport->isEnabled());
  ASSERT_TRUE(test::waitUntil([&] { return form.startExport->isEnabled(); }, 60000));
  ASSERT_TRUE(test::waitUntil([&] { return !boxes.texts.isEmpty(); }));
  EXPECT_TRUE(boxes.texts.last().contains(target)) << boxes.texts.last().toStdString();
  EXPECT_EQ(form.exportProgress->value(), 100);
  EXPECT_TRUE(std::filesystem::exists(target.toStdString()));

  // Exporting to that file again asks first; 否 leaves it as it is.
  const auto writtenAt = std::filesystem::last_write_time(target.toStdString());
  form.startExport->click();
  ASSERT_EQ(boxes.texts.size(), 2);
  EXPECT_TRUE(boxes.texts.last().contains(QStringLiteral("已经存在"))) << boxes.texts.last().toStdString();
  EXPECT_TRUE(form.startExport->isEnabled());
  EXPECT_EQ(std::filesystem::last_write_time(target.toStdString()), writtenAt);

  // 取消 stops a long export at once and leaves nothing.
  video::testing::DesktopScene longer;
  longer.frames = 3000;
  const auto longRecording = video::testing::writeScene(folder, longer, false, "long.ORec");
  form.exportTarget->clear();
  form.exportSource->setText(QString::fromStdString(longRecording.string()));
  form.startExport->click();
  form.cancelExport->click();
  ASSERT_TRUE(test::waitUntil([&] { return form.startExport->isEnabled(); }, 60000));
  EXPECT_EQ(form.exportStatus->text(), QStringLiteral("导出已取消，未留下任何文件。"));
  EXPECT_EQ(QDir(desktop.saveFolder()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("scene.gif")});

  const std::filesystem::path notes = folder / "notes.ORec";
  video::testing::writeBytes(notes, "not a recording");
  form.exportTarget->clear();
  form.exportSource->setText(QString::fromStdString(notes.string()));
  form.startExport->click();
  ASSERT_TRUE(test::waitUntil([&] { return boxes.texts.size() == 3; }, 60000));
  EXPECT_TRUE(boxes.texts.last().startsWith(QStringLiteral("所选文件不是可以读取的录像文件")))
      << boxes.texts.last().toStdString();
  EXPECT_FALSE(std::filesystem::exists(
      QDir(desktop.saveFolder()).filePath(QStringLiteral("notes.gif")).toStdString()));
}

}  // namespace
}  // namespace ostrel::shell
