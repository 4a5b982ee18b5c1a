/*
 * Builds the sound and hotkey settings pages at fixed positions and stores their controls in
 * MainWindowForm for the rest of the shell. Each control gets an object name through placeControl.
 * The two hotkey groups share one builder and differ only in their names, their x offset and their
 * index into the form's keyCode, shift, ctrl and alt arrays.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/FormHelpers.h"
#include "shell/MainWindowForm.h"

namespace ostrel::shell {

namespace {

QGroupBox* group(QWidget* parent, const char* name, int x, int y, int w, int h, const char* title) {
  auto* box = placeControl<QGroupBox>(parent, name, x, y, w, h);
  box->setTitle(QString::fromUtf8(title));
  return box;
}

// The object names and the title of one hotkey group, so the start/stop and pause/resume groups
// can share buildHotkeyGroup.
struct HotkeyGroupNames {
  const char *group, *title, *keyLabel, *keyCode, *modLabel, *shift, *ctrl, *alt;
};

void buildHotkeyGroup(QWidget* parent, int x, const HotkeyGroupNames& n, int index, MainWindowForm& form) {
  QGroupBox* box = group(parent, n.group, x, 16, 160, 136, n.title);
  placeControl<QLabel>(box, n.keyLabel, 8, 24, 56, 16, "主键代码:");
  QLineEdit* key = placeControl<QLineEdit>(box, n.keyCode, 72, 24, 72, 20);
  // The key code box is read-only and centred. It is stored in keyCode at the group's index,
  // beside that group's three modifier boxes.
  key->setReadOnly(true);
  key->setAlignment(Qt::AlignCenter);
  placeControl<QLabel>(box, n.modLabel, 9, 55, 56, 16, "功能键:");
  form.keyCode[index] = key;
  form.shift[index] = placeControl<QCheckBox>(box, n.shift, 80, 56, 56, 16, "Shift");
  form.ctrl[index] = placeControl<QCheckBox>(box, n.ctrl, 80, 80, 56, 16, "Ctrl");
  form.alt[index] = placeControl<QCheckBox>(box, n.alt, 80, 104, 56, 16, "Alt");
}

}  // namespace

void buildSoundSettingsPage(QWidget* page, MainWindowForm& form) {
  QGroupBox* box = group(page, "分组框6", 6, 8, 176, 160, "声音设置");
  form.stereo = placeControl<QCheckBox>(box, "选择框_立体声", 16, 24, 120, 24, "立体声录制");
  form.mouseSound = placeControl<QCheckBox>(box, "选择框_录制鼠标声音", 16, 56, 120, 24, "录制鼠标声音");
  // Mouse sound starts checked and stereo unchecked.
  form.mouseSound->setChecked(true);
  // The sound recorder (录音) is a control without a face; it lives in the shell's recorder object.
}

void buildHotkeyPage(QWidget* page, MainWindowForm& form) {
  QGroupBox* keys = group(page, "分组框7", 14, 8, 352, 160, "录制快捷键");
  // Index 0 is the start/stop group and index 1 the pause/resume group. The second group sits at x
  // 176, 8 pixels right of the first, which spans 8 to 168.
  buildHotkeyGroup(keys, 8,
                   {"分组框8", "开始/结束", "标签3", "编辑框_键代码1", "标签4", "选择框_shift1",
                    "选择框_ctrl1", "选择框_alt1"},
                   0, form);
  buildHotkeyGroup(keys, 176,
                   {"分组框9", "暂停/继续", "标签6", "编辑框_键代码2", "标签5", "选择框_shift2",
                    "选择框_ctrl2", "选择框_alt2"},
                   1, form);
  form.setHotkeys = placeControl<QPushButton>(page, "按钮_设置快捷键", 374, 136, 64, 32, "设置");
  form.hotkeyNotice = placeControl<QLabel>(page, "标签_快捷键说明", 448, 16, 248, 152);
  form.hotkeyNotice->setWordWrap(true);
  form.hotkeyNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The notice starts hidden. It wraps and aligns to the top so a long text fits its 248 by 152
  // box.
  form.hotkeyNotice->hide();
}

}  // namespace ostrel::shell
