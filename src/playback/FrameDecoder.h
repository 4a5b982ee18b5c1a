#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>

#include "codec/StreamFormat.h"
#include "platform/ScreenRect.h"
#include "playback/BackBuffer.h"

namespace ostrel::playback {

// What one frame record did to the back buffer.
struct AppliedFrame {
  ScreenRect changed;         // smallest rectangle holding every drawn region, clipped; empty when none
  int regionsDrawn = 0;       // regions placed (those clipped to nothing are not decoded)
  int regionsSkipped = 0;     // pieces without their markers, payloads that did not decode, and
  int regionsOverBudget = 0;  // regions refused because they would pass the record's decode work
  int64_t work = 0;           // decode work spent, kWorkPerRegion included; at most frameWorkBudget()
};

// Adds what a later record did to what earlier ones did: their changed
// areas united, their counts summed.
void addApplied(AppliedFrame& total, const AppliedFrame& more);

// The decode work one record may cost, as platform::DecodeLimits::maxWork
// counts it: this many times the back buffer's pixels. A recorder's record
// paints at most its screen once over (plus the cursor), and the rows of a
// region are decoded only down to the back buffer's bottom; the rest is room
// for recordings of a screen up to about four times as wide as this one.
// Whatever a file says, a record costs no more than a few full-screen decodes.
inline constexpr int64_t kWorkPerFramePixel = 4;
// Never less than this, so a small back buffer still takes cursor-sized regions.
inline constexpr int64_t kMinimumFrameWork = int64_t{1} << 18;
// What every region that gets as far as a decoder costs besides its pixels
// (decoder set-up, headers), so that millions of tiny regions are bounded too.
inline constexpr int64_t kWorkPerRegion = 1024;

// Lets the caller of ApplyFrame leave out regions it knows later ones paint
// over, and see what each region it let through did. Pieces are counted from
// 0 in the record, all of them, as codec::RegionPieces cuts them.
class RegionWatch {
 public:
  virtual ~RegionWatch() = default;
  // Asked for each piece that would go to a decoder (see placedPiece and
  // startsOnPicture): true leaves it out, costing nothing of the budget.
  virtual bool leaveOut(int piece) = 0;
  // Then, for each piece not left out: the area it painted, empty when it
  // painted nothing (no picture, or over the budget).
  virtual void painted(int piece, const ScreenRect& area) = 0;
};

// Turns frame records back into a picture. Knows nothing of widgets, files or
// timing: the player hands it one record at a time and repaints the area it
// reports (scaled, with the helpers of CanvasMapping.h, when stretching).
class FrameDecoder {
 public:
  // Creates a fresh black back buffer of the frame size. False, changing
  // nothing, when already initialised or the size is not allowed.
  bool Init(int frameWidth, int frameHeight, bool stretch, int interpolationMode);

  // Applies one frame record of any length; later regions win where they
  // overlap. Memory does not grow with the number of regions, and decode work
  // stays within frameWorkBudget(): regions past it are refused. Stops
  // between regions once `stop` is requested. Does nothing before Init or
  // after Close.
  AppliedFrame ApplyFrame(codec::Bytes record, std::stop_token stop = {}, RegionWatch* watch = nullptr);

  int64_t frameWorkBudget() const;

  // Frees the back buffer; a later Init starts black again.
  void Close();

  bool initialised() const { return initialised_; }
  bool stretch() const { return stretch_; }
  int interpolationMode() const { return interpolationMode_; }
  int frameWidth() const { return backBuffer_.width(); }
  int frameHeight() const { return backBuffer_.height(); }
  const BackBuffer& backBuffer() const { return backBuffer_; }
  // For putting a kept picture back in place of the records before it.
  BackBuffer& backBuffer() { return backBuffer_; }

 private:
  BackBuffer backBuffer_;
  bool initialised_ = false;
  bool stretch_ = false;
  int interpolationMode_ = 0;
};

// The reader's test of a region piece: cut at FF FF pairs, left to right, it
// must give three parts (a part after the last pair counts when non-empty).
bool passesMarkerTest(codec::Bytes piece);

// A piece that passes the marker test and has a payload, with the position
// read from it; nothing for any other piece, which a reader skips.
std::optional<codec::RegionPiece> placedPiece(codec::Bytes piece);

// Whether a region placed at (x, y) can show on a picture of width × height:
// one starting past the right or bottom edge cannot, whatever its size.
inline bool startsOnPicture(int x, int y, int width, int height) { return x < width && y < height; }

}  // namespace ostrel::playback
