#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace ostrel::shell {

class TitleStrip;

// The small window shown while a recording file is written: a progress bar
// and a hint. It has no close command and refuses every close request; the
// package step destroys it when done. Packing may start from a global hotkey
// while another program is in front, so it comes to the front and stays on
// top; its caption is its own, so no window manager adds buttons to it.
class PackingWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 392;  // outer size, caption included
  static constexpr int kHeight = 102;
  static constexpr int kMaxProgress = 120;  // 10, 20, then 20 + percent

  explicit PackingWindow(QWidget* owner);

  void setHint(const QString& text);
  void setProgress(int position);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TitleStrip* title_;
  QProgressBar* progress_;
  QLabel* hint_;
};

}  // namespace ostrel::shell
