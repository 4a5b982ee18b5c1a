#pragma once

#include <QLabel>

namespace ostrel::shell {

// A caption drawn by the window itself, for a window that must show its
// title but none of the window manager's buttons: some window managers keep
// a close button on every frame they draw, whatever the window asks for.
// Follows its window's title, and dragging it moves the window.
class TitleStrip : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kHeight = 22;

  explicit TitleStrip(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace ostrel::shell
