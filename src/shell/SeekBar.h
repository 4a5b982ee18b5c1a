#pragma once

#include <QTimer>
#include <QWidget>

namespace ostrel::playback {
class Player;
class SeekBarScale;
}  // namespace ostrel::playback

namespace ostrel::shell {

// The bar along the bottom edge of the player window: the part played, the
// part indexed, the position as time and the speed. A click or a drag seeks,
// and the picture follows. Hidden until revealed; hides again two seconds
// after the last reveal unless the pointer rests on it.
class SeekBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 36;
  static constexpr int kHideAfterMs = 2000;

  SeekBar(playback::Player& player, QWidget* parent);

  // Shows the bar (or keeps it shown) for another two seconds.
  void reveal();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A double click on the bar is two seeks, not a change to full screen.
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  playback::SeekBarScale scale() const;
  void seekTo(int x);
  void hideUnlessHeld();

  playback::Player& player_;
  QTimer hideTimer_;
  QTimer refreshTimer_;  // the position and the indexed part move on their own
  bool dragging_ = false;
};

}  // namespace ostrel::shell
