#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/StreamFormat.h"
#include "platform/ScreenRect.h"
#include "playback/FrameDecoder.h"

namespace ostrel::playback {

// Which regions of a run of records a replay may leave out, because later
// regions of the run paint over them entirely: after a seek only the picture
// after the last record counts. A stretch of full-screen changes then costs
// the decode of its last record, not of all of them.
//
// A guess made from the pictures' headers alone, so the replay that follows
// it checks it: every region it did decode must have painted just where its
// header said, or the guess is off (a damaged picture, a header that lies)
// and the replay must start again without it. Regions are only left out of
// records whose decode budget no region could reach, so that leaving one out
// changes nothing for the others.
class HiddenRegions : public RegionWatch {
 public:
  // At most this many regions are weighed; a run with more replays whole.
  static constexpr std::size_t kMostRegions = std::size_t{1} << 20;

  // For pictures of the size and decode budget of `decoder`; forgets any
  // earlier run.
  void start(const FrameDecoder& decoder);
  // Notes the regions of the next record of the run; false once the run has
  // too many to weigh.
  bool addRecord(codec::Bytes record);
  // Works out from the last record back which regions are painted over;
  // false when none are.
  bool settle();

  // As the records of the run are applied again, in the same order: record
  // `number` of the run (from 0) begins.
  void beginRecord(uint32_t number);
  bool leaveOut(int piece) override;
  void painted(int piece, const ScreenRect& area) override;
  // Whether every region decoded so far painted where its header said.
  bool held() const { return held_; }

 private:
  struct Region {
    uint32_t record = 0;
    int piece = 0;
    ScreenRect area;     // on the picture, from the header; empty when unknown or off it
    bool known = false;  // the header gave a size
    bool hidden = false;
  };

  bool covered(const ScreenRect& area) const;
  void cover(const ScreenRect& area);

  int width_ = 0;
  int height_ = 0;
  int64_t budget_ = 0;
  std::vector<Region> regions_;
  std::vector<bool> recordCanLeaveOut_;
  std::vector<uint8_t> coverage_;  // a byte per pixel: painted by a later region
  uint32_t current_ = 0;           // while applying: the record at hand
  std::size_t next_ = 0;           // and the first of its regions not yet asked about
  const Region* asked_ = nullptr;
  bool held_ = true;
};

}  // namespace ostrel::playback
