/*
 * Builds the basic settings page of the main window from five group boxes at fixed pixel positions
 * and keeps the controls that other code uses in the form's members. The save, rate and options
 * groups have fixed places. The output group is built before the overlay group because it can
 * widen to show its checkbox caption whole, and the overlay group starts at its right edge plus
 * kGroupGap. Some controls are created disabled, the PNG button starts checked, and the overlay
 * text is held to its limit by its own text-changed handler.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <algorithm>

#include "shell/FormHelpers.h"
#include "shell/MainWindowForm.h"

namespace ostrel::shell {

namespace {

// Counted in QString units, the same count the overlay handler trims to.
constexpr int kOverlayTextLimit = 50;
constexpr int kGroupGap = 8;  // between groups, and between a group's edge and its controls

// A group box at a fixed rectangle in the page, with its title taken as UTF-8.
QGroupBox* group(QWidget* page, const char* name, int x, int y, int w, int h, const char* title) {
  auto* box = placeControl<QGroupBox>(page, name, x, y, w, h);
  box->setTitle(QString::fromUtf8(title));
  return box;
}

void buildSaveGroup(QWidget* page, MainWindowForm& form) {
  QGroupBox* box = group(page, "分组框1", 8, 8, 432, 104, "保存设置");
  placeControl<QLabel>(box, "标签_缓存2", 19, 17, 48, 17, "文件名:");
  form.fileName = placeControl<QLineEdit>(box, "编辑框_文件名", 68, 16, 292, 20);
  form.checkExists = placeControl<QPushButton>(box, "按钮_判断存在", 366, 16, 56, 22, "是否存在");
  placeControl<QLabel>(box, "标签_缓存", 8, 43, 64, 17, "缓存位置:");
  form.cacheFolder = placeControl<QLineEdit>(box, "编辑框_临时文件夹", 68, 42, 292, 21);
  form.chooseCacheFolder = placeControl<QPushButton>(box, "按钮_选择缓存文件夹", 366, 43, 56, 22, "选择");
  placeControl<QLabel>(box, "标签_缓存1", 8, 75, 64, 17, "保存位置:");
  form.saveFolder = placeControl<QLineEdit>(box, "编辑框_保存文件夹", 68, 74, 292, 21);
  form.chooseSaveFolder = placeControl<QPushButton>(box, "按钮_选择保存文件夹", 366, 74, 56, 22, "选择");
}

void buildRateGroup(QWidget* page, MainWindowForm& form) {
  QGroupBox* box = group(page, "分组框2", 8, 112, 184, 56, "录制频率");
  placeControl<QLabel>(box, "标签_帧频", 8, 16, 72, 24, "帧频:(1~25)");
  form.frameRate = placeControl<QLineEdit>(box, "编辑框_帧频", 84, 18, 32, 20, "8");
  // Two characters with the digits-only validator below allow only 0 to 99, with empty text
  // allowed, so the 1 to 25 range must be checked elsewhere.
  form.frameRate->setMaxLength(2);
  // Digits only; the range is the text-changed check's business, which beeps.
  form.frameRate->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), form.frameRate));
  // The spin buttons sit beside the box, as an up-down control does.
  form.frameRateUp = placeControl<QToolButton>(box, "帧频_加", 117, 18, 16, 10);
  // Auto-repeat makes a held button fire repeatedly, for stepping through many values.
  form.frameRateUp->setArrowType(Qt::UpArrow);
  form.frameRateUp->setAutoRepeat(true);
  form.frameRateDown = placeControl<QToolButton>(box, "帧频_减", 117, 28, 16, 10);
  form.frameRateDown->setArrowType(Qt::DownArrow);
  form.frameRateDown->setAutoRepeat(true);
  placeControl<QLabel>(box, "标签_帧频1", 140, 16, 32, 24, "帧/秒");
}

void buildOptionsGroup(QWidget* page, MainWindowForm& form) {
  QGroupBox* box = group(page, "分组框3", 200, 112, 238, 56, "录制选项");
  form.recordSound = placeControl<QCheckBox>(box, "选择框_录制声音", 24, 24, 72, 16, "录制声音");
  form.recordSound->setEnabled(false);  // created disabled; nothing enables it
  form.layeredCapture = placeControl<QCheckBox>(box, "选择框_录制捕捉层", 136, 24, 86, 16, "录制捕捉层");
}

// Returns the group's right edge, where the next group may begin.
int buildOutputGroup(QWidget* page, MainWindowForm& form) {
  QGroupBox* box = group(page, "分组框5", 448, 8, 112, 160, "输出设置");
  form.directOutput = placeControl<QCheckBox>(box, "选择框_直接输出", 16, 24, 80, 24, "直接输出为EXE文件");
  // The form's width cuts this caption short at the fonts found here: the box
  // and its group grow to show it whole.
  QCheckBox* direct = form.directOutput;
  // The width grows to the caption's size hint but never drops below the placed 80 pixels.
  direct->resize(std::max(direct->width(), direct->sizeHint().width()), direct->height());
  // The box then reaches the checkbox's right edge plus a gap: a checkbox at x 16 with a hint of
  // 130 ends at pixel 145, so the box becomes at least 154 wide.
  box->resize(std::max(box->width(), direct->geometry().right() + 1 + kGroupGap), box->height());
  // The output checkbox is created disabled.
  form.directOutput->setEnabled(false);
  form.jpeg = placeControl<QRadioButton>(box, "单选框_JPG", 16, 56, 72, 24, "高速压缩");
  form.png = placeControl<QRadioButton>(box, "单选框_PNG", 16, 88, 72, 24, "平衡压缩");
  form.bmp = placeControl<QRadioButton>(box, "单选框_BMP", 16, 120, 72, 24, "质量压缩");
  // PNG starts checked; the three radio buttons share one box, so Qt keeps at most one of them
  // checked at a time.
  form.png->setChecked(true);
  // right() is x plus width minus one, so adding one gives the first pixel past the box: 560 for
  // the unwidened box at x 448, width 112.
  return box->geometry().right() + 1;
}

void buildOverlayGroup(QWidget* page, MainWindowForm& form, int left) {
  // `left` places this group after the output group, at 568 when that group keeps its width.
  QGroupBox* box = group(page, "分组框4", left, 8, 136, 160, "自设信息");
  placeControl<QLabel>(box, "标签1", 16, 32, 32, 40, " X：\n\n Y：");
  form.overlayX = placeControl<QLineEdit>(box, "编辑框_信息x", 48, 29, 64, 20, "0");
  // The validator has no range, so any integer text is accepted.
  form.overlayX->setValidator(new QIntValidator(form.overlayX));
  form.overlayY = placeControl<QLineEdit>(box, "编辑框_信息y", 48, 53, 64, 20, "0");
  form.overlayY->setValidator(new QIntValidator(form.overlayY));
  placeControl<QLabel>(box, "标签2", 13, 78, 107, 16, "内容(空为不添加)：");
  form.overlayText = placeControl<QPlainTextEdit>(box, "编辑框_信息内容", 8, 96, 120, 56);
  form.overlayText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPlainTextEdit* text = form.overlayText;
  // The handler is connected with the widget as its context, so it goes away with the widget.
  QObject::connect(text, &QPlainTextEdit::textChanged, text, [text] {
    const QString current = text->toPlainText();
    if (current.size() <= kOverlayTextLimit) return;
    // setPlainText fires textChanged again, but the text is now within the limit, so the second
    // call returns at once.
    text->setPlainText(current.left(kOverlayTextLimit));
    // Puts the cursor back at the end of the text, so typing continues there after the cut.
    text->moveCursor(QTextCursor::End);
  });
}

}  // namespace

// The output group must be built before the overlay group, because the overlay group's left edge
// depends on the output group's final width.
void buildBasicSettingsPage(QWidget* page, MainWindowForm& form) {
  buildSaveGroup(page, form);
  buildRateGroup(page, form);
  buildOptionsGroup(page, form);
  const int outputRight = buildOutputGroup(page, form);
  buildOverlayGroup(page, form, outputRight + kGroupGap);
}

}  // namespace ostrel::shell
