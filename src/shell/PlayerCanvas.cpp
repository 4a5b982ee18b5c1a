#include "shell/PlayerCanvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include "playback/BackBuffer.h"
#include "overlay/OverlayText.h"
#include "playback/CanvasMapping.h"

namespace ostrel::shell {

namespace {

// A smoothing filter reads a pixel beyond the area it fills.
constexpr int kFilterMargin = 2;

}  // namespace

PlayerCanvas::PlayerCanvas(const playback::BackBuffer& picture, bool smooth, QWidget* parent)
    : QWidget(parent), picture_(picture), smooth_(smooth), font_(overlay::overlayFont()) {
  setObjectName(QStringLiteral("画板1"));
  // Every paint covers its whole area from the picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void PlayerCanvas::frameChanged(const ScreenRect& frameArea) {
  const playback::FrameAndCanvas sizes{picture_.width(), picture_.height(), width(), height()};
  const ScreenRect area = playback::mapToCanvas(frameArea, sizes, kFilterMargin);
  if (area.width() > 0 && area.height() > 0) update(area.left, area.top, area.width(), area.height());
}

QRect PlayerCanvas::overlayRect() const { return overlay::overlayRect(overlay_, font_); }

void PlayerCanvas::setOverlay(const playback::Overlay& overlay) {
  if (overlay.x == overlay_.x && overlay.y == overlay_.y && overlay.text == overlay_.text) return;
  const QRect before = overlayRect();
  overlay_ = overlay;
  update(before);
  update(overlayRect());
}

void PlayerCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const playback::BackBuffer& buffer = picture_;
  if (buffer.width() <= 0) {
    painter.fillRect(rect(), Qt::black);
  } else {
    // The back buffer's rows are 0xFFRRGGBB words already: shown without a copy.
    const QImage frame(buffer.pixels(), buffer.width(), buffer.height(),
                       static_cast<qsizetype>(buffer.stride()), QImage::Format_RGB32);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth_);
    // The painter is clipped to the area being repainted.
    painter.drawImage(QRectF(rect()), frame);
  }
  overlay::drawOverlay(painter, overlay_, font_);
}

}  // namespace ostrel::shell
