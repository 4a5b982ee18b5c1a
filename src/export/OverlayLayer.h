#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ScreenRect.h"
#include "playback/PlaybackSettings.h"

namespace ostrel::video {

// The recording's overlay text as the player paints it, made once: the pixels
// of `area` (picture coordinates) as premultiplied BGRA over transparency, so
// laying it over any picture gives what painting the text there gives.
struct OverlayLayer {
  ScreenRect area;
  std::vector<uint8_t> bgra;  // area.width() * 4 bytes a row

  bool empty() const { return area.width() <= 0 || area.height() <= 0 || bgra.empty(); }
};

// Paints an overlay for a picture of the given size (the layer holds only
// what falls on it); the export core knows no fonts, so the program that has
// them hands one in.
using OverlayPainter = std::function<OverlayLayer(const playback::Overlay&, int width, int height)>;

}  // namespace ostrel::video
