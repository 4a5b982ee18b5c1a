/*
 * Tests the desktop-shell helpers without real user input: file-dialog filter parsing, the 24-bit
 * BMP encoder and screen capture, the packing window's form and flags, message-box widening, and
 * the Chinese Qt translations. Widget tests first call test::application(), which brings up the
 * toolkit on the test display. The translation test installs translators and then removes them, so
 * later tests see the toolkit's own texts.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <cstring>
#include <vector>

#include "shell/CaptionedMessageBox.h"
#include "shell/CommonDialogs.h"
#include "shell/FileDialogFilter.h"
#include "shell/PackingWindow.h"
#include "shell/QtTranslations.h"
#include "shell/ScreenPicture.h"
#include "shell/ShellTestEnvironment.h"

namespace ostrel::shell {
namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// Input is "description|pattern" pairs separated by '|'; each pair becomes one Qt name filter.
TEST(FileDialogFilter, TurnsThePipeListIntoNameFilters) {
  struct Case {
    const char* text;
    std::vector<const char*> filters;
  };
  // Spaces, the ideographic U+3000 among them, are removed from descriptions; a description
  // without parentheses gets its ';'-separated patterns appended in them; a description with no
  // pattern yields nothing.
  const std::vector<Case> cases = {
      {"所有文件(*.*)|*.*", {"所有文件(*.*)"}},
      {"Ostrel播放文件(*.ORec)|*.ORec|所有文件(*.*)|*.*", {"Ostrel播放文件(*.ORec)", "所有文件(*.*)"}},
      {"位图 文件(*.Bmp)|*.Bmp|所有\u3000文件(*.*)|*.*", {"位图文件(*.Bmp)", "所有文件(*.*)"}},
      {"Pictures|*.png;*.jpg", {"Pictures (*.png *.jpg)"}},
      {"dangling description", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    QStringList want;
    for (const char* f : c.filters) want << u8(f);
    EXPECT_EQ(nameFiltersFromText(u8(c.text)), want) << c.text;
  }
  // Maps a zero-based filter index to a one-based number, and anything below zero is treated as
  // the first filter.
  EXPECT_EQ(filterNumberForIndex(-1), 1);
  EXPECT_EQ(filterNumberForIndex(0), 1);
  EXPECT_EQ(filterNumberForIndex(1), 2);
  EXPECT_EQ(withoutTrailingSlash(QStringLiteral("/home/u/Videos/")), QStringLiteral("/home/u/Videos"));
  // The root keeps its only slash.
  EXPECT_EQ(withoutTrailingSlash(QStringLiteral("/")), QStringLiteral("/"));
}

// Reads `bytes` little-endian bytes starting at `at`, the byte order of BMP header fields.
uint32_t le(const QByteArray& b, int at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

TEST(ScreenPicture, IsABottomUp24BitBmpWithPaddedRows) {
  // 3 × 2 BGRX pixels: rows of 9 bytes pad to 12.
  const std::vector<uint8_t> pixels = {1,  2,  3,  0, 4,  5,  6,  0, 7,  8,  9,  0,  // top row
                                       10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0};
  // Row stride 12 is 4 bytes per BGRX pixel times 3; the output drops X, so 9-byte rows pad to 12,
  // giving 24 pixel bytes after the 54-byte headers.
  const QByteArray bmp = makeBmp24(pixels.data(), 3, 2, 12);
  ASSERT_EQ(bmp.size(), 54 + 24);
  EXPECT_EQ(bmp.left(2), QByteArray("BM"));
  EXPECT_EQ(le(bmp, 2, 4), 78u);   // file size
  EXPECT_EQ(le(bmp, 6, 4), 0u);    // reserved
  EXPECT_EQ(le(bmp, 10, 4), 54u);  // pixel offset
  // Info header of 40 bytes, then width 3 and height 2.
  EXPECT_EQ(le(bmp, 14, 4), 40u);
  EXPECT_EQ(le(bmp, 18, 4), 3u);
  EXPECT_EQ(le(bmp, 22, 4), 2u);  // positive height: bottom-up
  // One plane at 24 bits per pixel, uncompressed.
  EXPECT_EQ(le(bmp, 26, 2), 1u);
  EXPECT_EQ(le(bmp, 28, 2), 24u);
  EXPECT_EQ(le(bmp, 30, 4), 0u);
  EXPECT_EQ(le(bmp, 34, 4), 24u);  // image size
  // Resolution and palette fields stay zero.
  for (int i = 38; i < 54; ++i) EXPECT_EQ(bmp[i], 0) << "byte " << i;
  const QByteArray rows = bmp.mid(54);
  // The bottom row comes first, and each pixel keeps its B, G, R order with X dropped.
  const QByteArray want(
      "\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\0\0\0\x01\x02\x03\x04\x05\x06\x07\x08\x09\0\0\0", 24);
  EXPECT_EQ(rows, want);
  // A zero width yields an empty picture rather than a header with no pixels.
  EXPECT_TRUE(makeBmp24(pixels.data(), 0, 2, 12).isEmpty());
}

TEST(ScreenPicture, CapturesThePrimaryScreen) {
  test::application();
  const QByteArray bmp = CaptureScreenPicture();
  ASSERT_GE(bmp.size(), 54);
  // Expects the test display's 1280×800 primary screen.
  EXPECT_EQ(le(bmp, 18, 4), 1280u);
  EXPECT_EQ(le(bmp, 22, 4), 800u);
  EXPECT_EQ(static_cast<qsizetype>(le(bmp, 2, 4)), bmp.size());
  // 1280 × 3 = 3840 bytes per row is already a multiple of four, so no padding is added.
  EXPECT_EQ(bmp.size(), 54 + 3840 * 800);
}

TEST(PackingWindow, HasItsFormAndRefusesToClose) {
  test::application();
  QWidget owner;
  PackingWindow packing(&owner);
  packing.show();
  ASSERT_TRUE(test::waitUntil([&] { return packing.isVisible(); }));
  EXPECT_EQ(packing.windowTitle(), u8("正在生成录制文件,请稍后..."));
  // The form's fixed size and child geometry are checked in pixels.
  EXPECT_EQ(packing.size(), QSize(392, 102));
  auto* bar = packing.findChild<QProgressBar*>(u8("进度条"));
  auto* hint = packing.findChild<QLabel*>(u8("标签_提示"));
  ASSERT_TRUE(bar && hint);
  EXPECT_EQ(bar->geometry(), QRect(16, 11, 360, 24));
  EXPECT_EQ(hint->geometry(), QRect(16, 48, 296, 16));
  EXPECT_EQ(hint->text(), u8("准备生成..."));
  // Without a close button, and close() is refused, so the window stays up while packing runs.
  EXPECT_FALSE(packing.windowFlags() & Qt::WindowCloseButtonHint);
  packing.setProgress(70);
  EXPECT_EQ(bar->value(), 70);
  EXPECT_FALSE(packing.close());
  EXPECT_TRUE(packing.isVisible());
}

TEST(PackingWindow, ShowsOnlyItsOwnCaptionAndStaysOnTop) {
  test::application();
  QWidget owner;
  PackingWindow packing(&owner);
  const Qt::WindowFlags flags = packing.windowFlags();
  // The window draws its own caption instead of the window manager's frame.
  EXPECT_TRUE(flags & Qt::FramelessWindowHint) << "no frame of the window manager's, with its buttons";
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  for (Qt::WindowType button : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint})
    EXPECT_FALSE(flags & button) << std::hex << button;
  auto* caption = packing.findChild<QLabel*>(u8("标题栏"));
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), packing.windowTitle());
  EXPECT_EQ(caption->geometry().top(), 1);
  // The caption sits one pixel in from the top and from each side.
  EXPECT_EQ(caption->width(), packing.width() - 2);
  auto* bar = packing.findChild<QProgressBar*>(u8("进度条"));
  ASSERT_NE(bar, nullptr);
  // The progress bar is mapped to window coordinates to compare it with the caption's bottom edge.
  EXPECT_GT(bar->mapTo(&packing, QPoint(0, 0)).y(), caption->geometry().bottom()) << "the form sits below it";
}

TEST(CaptionedMessageBox, LeavesRoomForTheCaptionBesideTheFrameButtons) {
  test::application();
  QMessageBox plain(QMessageBox::Information, u8("信息："), u8("设置成功！"), QMessageBox::Ok);
  QMessageBox widened(QMessageBox::Information, u8("信息："), u8("设置成功！"), QMessageBox::Ok);
  // Only `widened` is adjusted; `plain` is the baseline it must exceed.
  widenForCaption(widened);
  plain.show();
  widened.show();
  ASSERT_TRUE(test::waitUntil([&] { return plain.isVisible() && widened.isVisible(); }));
  QFont bold = widened.font();
  bold.setBold(true);
  // The caption is measured in bold, as the check below assumes a title bar draws it.
  const int captionWidth = QFontMetrics(bold).horizontalAdvance(widened.windowTitle());
  // Three buttons and an icon of about a title bar's height each, with margins.
  EXPECT_GE(widened.width(), captionWidth + 4 * 24) << "plain: " << plain.width();
  // Widening must change the width only, never the height.
  EXPECT_GT(widened.width(), plain.width());
  EXPECT_EQ(widened.height(), plain.height()) << "only wider";
}

TEST(QtTranslations, StandardButtonsAndDialogsSpeakChinese) {
  QApplication& app = test::application();
  // Installs translators on the application; the check fails if they cannot be loaded.
  ASSERT_TRUE(installQtTranslations(app));
  struct Case {
    QDialogButtonBox::StandardButton button;
    const char* text;
  };
  const std::vector<Case> cases = {{QDialogButtonBox::Ok, "确定"},
                                   {QDialogButtonBox::Cancel, "取消"},
                                   {QDialogButtonBox::Yes, "是"},
                                   {QDialogButtonBox::No, "否"}};
  QDialogButtonBox buttons;
  for (const Case& c : cases) {
    QPushButton* button = buttons.addButton(c.button);
    // Removes '&' and any one-character "(X)" accelerator mark before comparing with the plain
    // Chinese text.
    EXPECT_EQ(button->text().remove(QLatin1Char('&')).remove(QRegularExpression(QStringLiteral("\\(.\\)"))),
              u8(c.text));
  }
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Labels of the non-native dialog may contain no run of three Latin letters, so no English text
  // is left.
  for (QFileDialog::DialogLabel label : {QFileDialog::LookIn, QFileDialog::FileType})
    EXPECT_FALSE(dialog.labelText(label).contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))))
        << dialog.labelText(label).toStdString();
  // Taken out again: the other tests see the toolkit's own texts.
  for (QTranslator* translator : app.findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    // Each translator is removed before it is deleted, so the application never keeps a pointer to
    // a deleted one.
    delete translator;
  }
}

}  // namespace
}  // namespace ostrel::shell
