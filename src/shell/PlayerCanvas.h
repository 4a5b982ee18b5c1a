#pragma once

#include <QFont>
#include <QWidget>

#include "platform/ScreenRect.h"
#include "playback/PlaybackSettings.h"

namespace ostrel::playback {
class BackBuffer;
}

namespace ostrel::shell {

// The player's canvas `画板1`: shows the decoded picture stretched to the
// canvas (with smooth filtering when asked), and the overlay text on top,
// unscaled.
class PlayerCanvas : public QWidget {
  Q_OBJECT

 public:
  PlayerCanvas(const playback::BackBuffer& picture, bool smooth, QWidget* parent);

  // Repaints only the canvas pixels that show `frameArea` of the picture.
  void frameChanged(const ScreenRect& frameArea);
  // The overlay is part of every paint from now on; repaints where it was and is.
  void setOverlay(const playback::Overlay& overlay);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect overlayRect() const;

  const playback::BackBuffer& picture_;
  bool smooth_;
  playback::Overlay overlay_;
  QFont font_;
};

}  // namespace ostrel::shell
