/*
 * Builds the main window's widget tree into a MainWindowForm: the central widget, the recording
 * timer, the mode tabs with their recording, post-production and playback pages, the recording
 * sub-tabs, the preview frame with its canvas, and the menus. Controls on mode-tab pages go
 * through placeOnModePage, which keeps each control's place in the tab control's coordinates in
 * form.tabPlaced; MainWindow shifts them by the page's offset once the toolkit has laid out the
 * tab bar. Controls outside the mode tabs are placed directly and sized by MainWindow.
 */
#include "shell/MainWindowForm.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "shell/FormHelpers.h"
#include "shell/PreviewCanvas.h"

namespace ostrel::shell {

namespace {

QWidget* addPage(QTabWidget* tabs, const char* caption) {
  // Parented to the tab widget at once; addTab then adds it as the last tab.
  auto* page = new QWidget(tabs);
  tabs->addTab(page, QString::fromUtf8(caption));
  return page;
}

// Records a control of a mode-tab page whose place the form gives in the tab
// control's coordinates.
template <typename Widget>
Widget* placeOnModePage(MainWindowForm& form, QWidget* page, const char* name, int x, int y, int w, int h) {
  auto* widget = placeControl<Widget>(page, name, x, y, w, h);
  // Kept alongside the widget so MainWindow can move it again whenever the page's offset within
  // the tab control changes.
  form.tabPlaced.append({widget, QPoint(x, y)});
  return widget;
}

}  // namespace

void buildMainWindowForm(QMainWindow& window, MainWindowForm& form) {
  window.setWindowTitle(QStringLiteral("Tavrelkin"));
  auto* client = new QWidget(&window);
  client->setObjectName(QStringLiteral("client"));
  window.setCentralWidget(client);

  form.recordTimer = new QTimer(&window);
  form.recordTimer->setObjectName(QStringLiteral("时钟_录制"));

  // The mode tabs' height stays fixed; MainWindow only adjusts their width to the client area.
  form.modeTabs = placeControl<QTabWidget>(client, "选择夹_模式", 5, 5, 727, 235);
  QWidget* recordPage = addPage(form.modeTabs, "  录制模式  ");
  // Pages are added in this order, so recording is tab 0, post-production tab 1 and playback tab
  // 2.
  buildPostProductionPage(addPage(form.modeTabs, "  后期制作  "), form);
  QWidget* playPage = addPage(form.modeTabs, "  播放模式  ");

  // The sub-tab control is itself a mode-page control, so it is shifted below the tab bar like the
  // others.
  form.recordTabs = placeOnModePage<QTabWidget>(form, recordPage, "选择夹_录制", 5, 27, 712, 200);
  buildBasicSettingsPage(addPage(form.recordTabs, "基本设置"), form);
  buildSoundSettingsPage(addPage(form.recordTabs, "声音设置"), form);
  buildHotkeyPage(addPage(form.recordTabs, "快捷键"), form);
  buildPlaybackPage(playPage, form);

  // Placed on the client, not a mode page, so it is not in tabPlaced; MainWindow resizes it or
  // hides it on short windows.
  form.previewFrame = placeControl<QFrame>(client, "外形框_图像", 6, 244, 728, 224);
  form.previewFrame->setFrameShape(QFrame::StyledPanel);
  form.previewFrame->setFrameShadow(QFrame::Sunken);
  // A child of the frame, so its place is relative to the frame's corner.
  form.previewCanvas = placeControl<PreviewCanvas>(form.previewFrame, "画板_图像", 10, 8, 656, 192);

  buildMainMenus(window, form.menus);
}

void buildPostProductionPage(QWidget* page, MainWindowForm& form) {
  placeOnModePage<QLabel>(form, page, "标签_导出录像", 43, 42, 72, 24)->setText(QStringLiteral("录像文件:"));
  form.exportSource = placeOnModePage<QLineEdit>(form, page, "编辑框_导出录像", 123, 42, 448, 24);
  form.browseExportSource = placeOnModePage<QPushButton>(form, page, "按钮_浏览导出录像", 571, 42, 40, 24);
  form.browseExportSource->setText(QStringLiteral("..."));
  placeOnModePage<QLabel>(form, page, "标签_导出格式", 43, 74, 72, 24)->setText(QStringLiteral("导出格式:"));
  form.exportFormat = placeOnModePage<QComboBox>(form, page, "组合框_导出格式", 123, 74, 120, 24);
  form.exportFormat->addItems({QStringLiteral("MP4"), QStringLiteral("WebM"), QStringLiteral("GIF"),
                               QStringLiteral("WebP")});
  placeOnModePage<QLabel>(form, page, "标签_导出到", 43, 106, 72, 24)->setText(QStringLiteral("导出到:"));
  form.exportTarget = placeOnModePage<QLineEdit>(form, page, "编辑框_导出到", 123, 106, 448, 24);
  form.browseExportTarget = placeOnModePage<QPushButton>(form, page, "按钮_浏览导出到", 571, 106, 40, 24);
  form.browseExportTarget->setText(QStringLiteral("..."));
  form.exportProgress = placeOnModePage<QProgressBar>(form, page, "进度条_导出", 123, 142, 448, 20);
  // The bar counts in percent, from 0 to 100.
  form.exportProgress->setRange(0, 100);
  form.exportProgress->setValue(0);
  form.exportStatus = placeOnModePage<QLabel>(form, page, "标签_导出状态", 123, 172, 256, 36);
  // Wraps so that a longer status or failure text fits in the fixed two-line box.
  form.exportStatus->setWordWrap(true);
  form.startExport = placeOnModePage<QPushButton>(form, page, "按钮_导出", 391, 172, 88, 36);
  form.startExport->setText(QStringLiteral("导出"));
  form.cancelExport = placeOnModePage<QPushButton>(form, page, "按钮_取消导出", 483, 172, 88, 36);
  form.cancelExport->setText(QStringLiteral("取消"));
  // Starts disabled, since no export is running when the form is built.
  form.cancelExport->setEnabled(false);
}

void buildPlaybackPage(QWidget* page, MainWindowForm& form) {
  placeOnModePage<QLabel>(form, page, "标签7", 43, 51, 72, 24)->setText(QStringLiteral("文件位置:"));
  form.playPath = placeOnModePage<QLineEdit>(form, page, "编辑框_播放位置", 123, 51, 448, 24);
  form.browsePlay = placeOnModePage<QPushButton>(form, page, "按钮_浏览播放", 571, 51, 40, 24);
  form.browsePlay->setText(QStringLiteral("..."));
  // Placed at the same x and width as the export page's cancel button, lower down and taller.
  form.startPlay = placeOnModePage<QPushButton>(form, page, "按钮_开始播放", 483, 123, 88, 40);
  form.startPlay->setText(QStringLiteral("开始播放"));
}

}  // namespace ostrel::shell
