/*
 * Draws the player's seek bar and turns clicks and drags on it into seeks. A SeekBarScale, built
 * from the widget's width and the player's total frame count, maps frames to x positions for
 * painting and maps x back to frames for seeking. Two timers share the bar's visibility. The
 * single-shot hide timer counts down again from each reveal, and the repeating refresh timer
 * repaints while the bar is shown, so the played and indexed parts keep moving.
 */
#include "shell/SeekBar.h"

#include <QMouseEvent>
#include <QPainter>

#include "playback/Player.h"
#include "playback/SeekBarScale.h"

namespace ostrel::shell {

namespace {

constexpr int kMargin = 12;
constexpr int kTrackTop = 7;
constexpr int kTrackHeight = 6;
constexpr int kTextTop = 15;
constexpr int kRefreshMs = 100;

}  // namespace

SeekBar::SeekBar(playback::Player& player, QWidget* parent) : QWidget(parent), player_(player) {
  setObjectName(QStringLiteral("SeekBar"));
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  hide();
  hideTimer_.setSingleShot(true);
  hideTimer_.setInterval(kHideAfterMs);
  connect(&hideTimer_, &QTimer::timeout, this, &SeekBar::hideUnlessHeld);
  refreshTimer_.setInterval(kRefreshMs);
  connect(&refreshTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void SeekBar::reveal() {
  if (isHidden()) {
    show();
    raise();
    // The refresh timer runs only while the bar is visible, and hideUnlessHeld stops it when the
    // bar hides.
    refreshTimer_.start();
  }
  update();
  hideTimer_.start();
}

void SeekBar::hideUnlessHeld() {
  // While a drag is under way or the pointer rests on the bar, the countdown restarts instead of
  // hiding, so a held bar never disappears.
  if (dragging_ || underMouse()) {
    hideTimer_.start();
    return;
  }
  refreshTimer_.stop();
  hide();
}

playback::SeekBarScale SeekBar::scale() const {
  // The track runs from kMargin to width minus kMargin. On a 400-pixel-wide bar that is x 12 to
  // 388, which is 376 pixels for all the frames.
  return {kMargin, width() - 2 * kMargin, player_.state().totalFrames};
}

void SeekBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 170));
  const playback::SeekBarScale track = scale();
  const int64_t shown = player_.shownFrame();
  const int right = width() - kMargin;
  painter.fillRect(QRect(QPoint(kMargin, kTrackTop), QPoint(right, kTrackTop + kTrackHeight - 1)),
                   QColor(255, 255, 255, 55));
  const int indexedEnd = track.endOf(player_.indexedFrames());
  // The indexed part is painted first and the played part over it, so where both cover the track
  // the played colour shows.
  painter.fillRect(QRect(kMargin, kTrackTop, indexedEnd - kMargin, kTrackHeight), QColor(255, 255, 255, 120));
  const int playedEnd = track.endOf(shown);
  painter.fillRect(QRect(kMargin, kTrackTop, playedEnd - kMargin, kTrackHeight), QColor(61, 155, 255));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::white);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(playedEnd, kTrackTop + kTrackHeight / 2.0), 6, 6);

  QFont font = painter.font();
  font.setPixelSize(13);
  painter.setFont(font);
  painter.setPen(Qt::white);
  const auto& state = player_.state();
  const QRect text(kMargin, kTextTop, right - kMargin, height() - kTextTop);
  painter.drawText(
      text, Qt::AlignLeft | Qt::AlignVCenter,
      QString::fromStdString(playback::positionText(shown, state.totalFrames, state.framePeriod)));
  painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(playback::speedText(player_.speed())));
}

void SeekBar::seekTo(int x) {
  const int64_t frame = scale().frameAt(x);
  // Only a frame above 0 that differs from the one shown is sought, so a drag that stays on one
  // spot does not repeat the same seek.
  if (frame > 0 && frame != player_.shownFrame()) player_.Seek(frame);
  update();
}

void SeekBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  seekTo(event->position().toPoint().x());
}

void SeekBar::mouseMoveEvent(QMouseEvent* event) {
  // Any pointer movement over the bar renews its two seconds, even without a button held.
  reveal();
  if (dragging_) seekTo(event->position().toPoint().x());
}

void SeekBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

void SeekBar::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

}  // namespace ostrel::shell
