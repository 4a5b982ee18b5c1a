#pragma once

#include <vector>

#include "codec/StreamFormat.h"

namespace ostrel::test {

// Every piece of a record at once, for tests that look at pieces by index.
// Only for records a test made itself: readers walk codec::RegionPieces,
// whose memory does not grow with the number of pieces.
inline std::vector<codec::RegionSlice> allRegionPieces(codec::Bytes frameRecord) {
  std::vector<codec::RegionSlice> slices;
  for (const codec::RegionSlice& slice : codec::RegionPieces(frameRecord)) slices.push_back(slice);
  return slices;
}

}  // namespace ostrel::test
