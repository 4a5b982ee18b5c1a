/*
 * Keeps a BGRX copy of the screen together with one stale column span per row. reset sizes the
 * copy and marks everything stale. markStale widens spans to take in new damage, staleBounds gives
 * the rectangle a read must cover within an area, and markFresh shrinks spans once that area has
 * been read back.
 */
#include "platform/x11/ScreenMirror.h"

#include <algorithm>

namespace ostrel::platform {

namespace {

// 8192 × 8192 pixels (256 MiB): beyond that grabbing directly is the better deal.
constexpr std::size_t kMaxPixels = std::size_t{8192} * 8192;

}  // namespace

bool ScreenMirror::reset(int width, int height) {
  // Cleared first, so every failing return leaves a 0 × 0 mirror whose loops touch no row.
  width_ = 0;
  height_ = 0;
  pixels_.clear();
  stale_.clear();
  if (width <= 0 || height <= 0 || std::size_t(width) * std::size_t(height) > kMaxPixels) return false;
  // A failed allocation also leaves the mirror empty.
  if (!pixels_.assign(std::size_t(width) * std::size_t(height) * 4)) return false;
  stale_.assign(std::size_t(height), Span{0, width});
  width_ = width;
  height_ = height;
  return true;
}

void ScreenMirror::markStale(const ScreenRect& area) {
  const int left = std::max(area.left, 0);
  const int right = std::min(area.right, width_);
  if (left >= right) return;
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, height_); ++y) {
    Span& span = stale_[std::size_t(y)];
    // Example: span [10,20) with damage [30,40) becomes [10,40), which also covers the clean
    // columns 20–30.
    span = span.empty() ? Span{left, right} : Span{std::min(span.left, left), std::max(span.right, right)};
  }
}

ScreenRect ScreenMirror::staleBounds(const ScreenRect& area) const {
  // Starts inverted, so the first stale row sets every edge.
  ScreenRect bounds{width_, height_, 0, 0};
  const int top = std::max(area.top, 0);
  const int bottom = std::min(area.bottom, height_);
  for (int y = top; y < bottom; ++y) {
    const Span& span = stale_[std::size_t(y)];
    const int left = std::max(span.left, area.left);
    const int right = std::min(span.right, area.right);
    if (left >= right) continue;
    bounds = {std::min(bounds.left, left), std::min(bounds.top, y), std::max(bounds.right, right),
              std::max(bounds.bottom, y + 1)};
  }
  // When no row contributed, the bounds are still inverted, and the result is empty.
  if (bounds.left >= bounds.right) return {};
  return bounds;
}

void ScreenMirror::markFresh(const ScreenRect& area) {
  const int top = std::max(area.top, 0);
  const int bottom = std::min(area.bottom, height_);
  for (int y = top; y < bottom; ++y) {
    Span& span = stale_[std::size_t(y)];
    if (span.empty() || span.right <= area.left || span.left >= area.right) continue;
    const bool outLeft = span.left < area.left;
    const bool outRight = span.right > area.right;
    // Example: span [0,100) read over [40,60) stays [0,100).
    if (outLeft && outRight) continue;
    if (outLeft) {
      span.right = area.left;
    } else if (outRight) {
      span.left = area.right;
    } else {
      span = {};
    }
  }
}

}  // namespace ostrel::platform
