#include "overlay/OverlayText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ostrel::overlay {

namespace {

// Beyond this a position shows nothing on any picture a decoder takes; it
// also keeps Qt's integer geometry from overflowing.
constexpr int kFarthestPosition = 1 << 20;

}  // namespace

QFont overlayFont() {
  QFont font;
  // The recorder's face first; a CJK face of this system where it is missing.
  font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("Noto Sans SC"), QStringLiteral("WenQuanYi Zen Hei"),
                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("AR PL UMing CN"),
                    QStringLiteral("Droid Sans Fallback")});
  font.setPixelSize(24);
  font.setBold(true);
  return font;
}

QRect overlayRect(const playback::Overlay& overlay, const QFont& font) {
  if (overlay.text.empty() || std::abs(overlay.x) > kFarthestPosition ||
      std::abs(overlay.y) > kFarthestPosition)
    return {};
  const QFontMetrics metrics(font);
  return metrics.boundingRect(QString::fromStdString(overlay.text))
      .translated(overlay.x, overlay.y + metrics.ascent())
      .adjusted(-2, -2, 2, 2);
}

void drawOverlay(QPainter& painter, const playback::Overlay& overlay, const QFont& font) {
  if (overlay.text.empty()) return;
  painter.setFont(font);
  painter.setPen(QColor(255, 0, 0));
  // The position is the top-left of the text line, as the recorder placed it.
  painter.drawText(QPoint(overlay.x, overlay.y + QFontMetrics(font).ascent()),
                   QString::fromStdString(overlay.text));
}

video::OverlayLayer paintOverlayLayer(const playback::Overlay& overlay, int width, int height) {
  const QFont font = overlayFont();
  const QRect area = overlayRect(overlay, font).intersected(QRect(0, 0, width, height));
  if (area.isEmpty()) return {};
  video::OverlayLayer layer;
  layer.area = {area.left(), area.top(), area.right() + 1, area.bottom() + 1};
  QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.translate(-area.topLeft());
    drawOverlay(painter, overlay, font);
  }
  // ARGB32 words are B, G, R, A bytes on this little-endian machine.
  const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * 4;
  layer.bgra.resize(rowBytes * static_cast<std::size_t>(area.height()));
  for (int row = 0; row < area.height(); ++row)
    std::memcpy(layer.bgra.data() + rowBytes * static_cast<std::size_t>(row), image.constScanLine(row),
                rowBytes);
  return layer;
}

struct FontSession::Application {
  int argc = 3;
  char name[7] = "ostrel";
  char option[10] = "-platform";
  char platform[10] = "offscreen";
  char* argv[4] = {name, option, platform, nullptr};
  QGuiApplication application{argc, argv};
};

FontSession::FontSession() {
  if (QCoreApplication::instance()) return;
  // The toolkit's start-up notes (no runtime folder, say) mean nothing on a
  // command line; only its errors are shown.
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
      });
  owned_ = std::make_unique<Application>();
  qInstallMessageHandler(previous);
}

FontSession::~FontSession() = default;

}  // namespace ostrel::overlay
