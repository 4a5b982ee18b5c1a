#pragma once

#include <QFont>
#include <QPainter>
#include <QRect>
#include <memory>

#include "export/OverlayLayer.h"
#include "playback/PlaybackSettings.h"

// The recording's overlay text, drawn the one way both the player's canvas
// and the exporter show it: red, bold, 24 pixels, its top-left corner at the
// overlay's position. Needs Qt's GUI library only, no widgets.
namespace ostrel::overlay {

QFont overlayFont();
// The area the text covers (with a little room for antialiasing), in picture coordinates.
QRect overlayRect(const playback::Overlay& overlay, const QFont& font);
void drawOverlay(QPainter& painter, const playback::Overlay& overlay, const QFont& font);

// The text over transparency, for the part that falls on a picture of
// `width` × `height`. Needs a QGuiApplication (see FontSession).
video::OverlayLayer paintOverlayLayer(const playback::Overlay& overlay, int width, int height);

// Fonts for a program that shows no window (the command line): a
// QGuiApplication on the offscreen platform while this lives, unless the
// program has one already.
class FontSession {
 public:
  FontSession();
  ~FontSession();
  FontSession(const FontSession&) = delete;
  FontSession& operator=(const FontSession&) = delete;

 private:
  struct Application;
  std::unique_ptr<Application> owned_;
};

}  // namespace ostrel::overlay
