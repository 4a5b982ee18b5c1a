#include "shell/PackingWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOption>

#include "shell/FormHelpers.h"
#include "shell/TitleStrip.h"

namespace ostrel::shell {

namespace {

constexpr int kBorder = 1;

}  // namespace

PackingWindow::PackingWindow(QWidget* owner)
    // Owned by the main window; no frame from the window manager, so no
    // minimise, maximise or close buttons: the caption is drawn below.
    : QWidget(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("PackingWindow"));
  setWindowTitle(QStringLiteral("正在生成录制文件,请稍后..."));
  setFixedSize(kWidth, kHeight);
  move(50, 50);
  title_ = new TitleStrip(this);
  title_->setGeometry(kBorder, kBorder, kWidth - 2 * kBorder, TitleStrip::kHeight);
  // The form's controls are placed in the client area below the caption.
  auto* client = new QWidget(this);
  client->setGeometry(kBorder, kBorder + TitleStrip::kHeight, kWidth - 2 * kBorder,
                      kHeight - 2 * kBorder - TitleStrip::kHeight);
  progress_ = placeControl<QProgressBar>(client, "进度条", 16, 11, 360, 24);
  progress_->setRange(0, kMaxProgress);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  hint_ = placeControl<QLabel>(client, "标签_提示", 16, 48, 296, 16, "准备生成...");
}

void PackingWindow::setHint(const QString& text) {
  hint_->setText(text);
  // Packing runs on the interface thread: let the new text paint.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void PackingWindow::setProgress(int position) {
  progress_->setValue(std::clamp(position, 0, kMaxProgress));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void PackingWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

void PackingWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  raise();
  activateWindow();
}

void PackingWindow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  // The skin's background, which a plain widget only gets when it draws it.
  QStyleOption option;
  option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  // Without a frame of the window manager's, a thin edge of our own.
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace ostrel::shell
