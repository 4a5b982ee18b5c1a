/*
 * Weighs which regions of a run of records a replay after a seek may skip. addRecord notes each
 * placed piece of each record in order, with its on-picture area when the picture's header gives a
 * size. settle then walks those regions from the last back to the first over a byte-per-pixel
 * coverage map, so each region is tested only against the regions painted after it. During the
 * replay, beginRecord and leaveOut move one cursor forward through the same order, and painted
 * compares each decoded area with its header, clearing held_ on any mismatch. start comes first,
 * and settle comes before beginRecord.
 */
#include "playback/HiddenRegions.h"

#include <algorithm>
#include <cstring>

#include "playback/ImageHeader.h"

namespace ostrel::playback {

void HiddenRegions::start(const FrameDecoder& decoder) {
  width_ = decoder.frameWidth();
  height_ = decoder.frameHeight();
  budget_ = decoder.frameWorkBudget();
  regions_.clear();
  recordCanLeaveOut_.clear();
  current_ = 0;
  next_ = 0;
  asked_ = nullptr;
  held_ = true;
}

bool HiddenRegions::addRecord(codec::Bytes record) {
  // The record's place in the run: recordCanLeaveOut_ grows by exactly one on each successful
  // call.
  const auto number = static_cast<uint32_t>(recordCanLeaveOut_.size());
  // What the record could cost at most: every region decoded whole.
  int64_t mostWork = 0;
  bool allKnown = true;
  // Counts every piece, skipped ones included, so a region's piece number is its position among
  // all pieces of the record.
  int index = -1;
  for (const codec::RegionSlice& slice : codec::RegionPieces(record)) {
    ++index;
    const auto placed = placedPiece(slice.bytes);
    // Unplaced or off-picture pieces get no Region; if the decoder asks about one later, leaveOut
    // finds nothing and clears held_.
    if (!placed || !startsOnPicture(placed->x, placed->y, width_, height_)) continue;
    if (regions_.size() >= kMostRegions) return false;
    Region region;
    region.record = number;
    region.piece = index;
    if (const auto header = peekImageHeader(placed->payload)) {
      region.known = true;
      // Clipped to the picture: at x = −10, 100 pixels wide on a 50-wide picture, the area runs
      // from 0 to 50.
      region.area = {std::max<int>(placed->x, 0), std::max<int>(placed->y, 0),
                     static_cast<int>(std::min<int64_t>(int64_t{placed->x} + header->width, width_)),
                     static_cast<int>(std::min<int64_t>(int64_t{placed->y} + header->height, height_))};
      // A region wholly off the picture gets an empty area, which settle skips.
      if (region.area.width() <= 0 || region.area.height() <= 0) region.area = {};
      mostWork += kWorkPerRegion + int64_t{header->width} * header->height;
    } else {
      // One region of unknown size bars the whole record from leaving anything out.
      allKnown = false;
    }
    regions_.push_back(region);
  }
  // Only when every size is known and even a full decode of all regions stays within the budget.
  recordCanLeaveOut_.push_back(allKnown && mostWork <= budget_);
  return true;
}

bool HiddenRegions::covered(const ScreenRect& area) const {
  for (int y = area.top; y < area.bottom; ++y) {
    // Coverage is row-major with width_ bytes per row; one zero byte in a row means a pixel no
    // later region paints.
    const uint8_t* row = coverage_.data() + static_cast<std::size_t>(y) * width_ + area.left;
    if (std::memchr(row, 0, static_cast<std::size_t>(area.width())) != nullptr) return false;
  }
  return true;
}

void HiddenRegions::cover(const ScreenRect& area) {
  for (int y = area.top; y < area.bottom; ++y)
    std::memset(coverage_.data() + static_cast<std::size_t>(y) * width_ + area.left, 1,
                static_cast<std::size_t>(area.width()));
}

bool HiddenRegions::settle() {
  coverage_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  bool any = false;
  // Backwards, so when a region is tested, coverage holds exactly the areas of regions that come
  // after it.
  for (auto region = regions_.rbegin(); region != regions_.rend(); ++region) {
    if (region->area.width() <= 0) continue;
    // A hidden region adds no coverage, since its whole area is already covered.
    if (recordCanLeaveOut_[region->record] && covered(region->area)) {
      region->hidden = any = true;
    } else {
      cover(region->area);
    }
  }
  // Rewinds the replay cursor for beginRecord and leaveOut.
  current_ = 0;
  next_ = 0;
  return any;
}

void HiddenRegions::beginRecord(uint32_t number) {
  current_ = number;
  while (next_ < regions_.size() && regions_[next_].record < number) ++next_;
}

bool HiddenRegions::leaveOut(int piece) {
  const auto atHand = [this] { return next_ < regions_.size() && regions_[next_].record == current_; };
  while (atHand() && regions_[next_].piece < piece) ++next_;
  asked_ = atHand() && regions_[next_].piece == piece ? &regions_[next_] : nullptr;
  if (!asked_) {
    held_ = false;  // the decoder found a region the headers did not
    return false;
  }
  // The next question for this record then starts after this region.
  ++next_;
  return asked_->hidden;
}

void HiddenRegions::painted(int piece, const ScreenRect& area) {
  if (!asked_ || asked_->piece != piece) {
    held_ = false;
    return;
  }
  // A region that covered others must have painted all of its area.
  if (asked_->known && asked_->area.width() > 0 && area != asked_->area) held_ = false;
}

}  // namespace ostrel::playback
