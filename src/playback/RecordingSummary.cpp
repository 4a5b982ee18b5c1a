/*
 * Walks every record of a recording once, counting its frames, its empty and oversized records,
 * and the image regions in each record by type. It also widens a bounding size to the furthest
 * right and bottom edge of any region. The reader is rewound before the walk and again on both
 * exits, so the caller always finds it at the start.
 */
#include "playback/RecordingSummary.h"

#include <algorithm>

#include "codec/StreamFormat.h"
#include "playback/FrameDecoder.h"
#include "playback/ImageHeader.h"

namespace ostrel::playback {

namespace {

// A payload with no readable image header counts as unknown and leaves the bounding size as it
// was.
void countRegion(const codec::RegionPiece& piece, RecordingSummary& summary) {
  const auto header = peekImageHeader(piece.payload);
  if (!header) {
    ++summary.unknownRegions;
    return;
  }
  switch (header->type) {
    case platform::ImageType::Png:
      ++summary.pngRegions;
      break;
    case platform::ImageType::Jpeg:
      ++summary.jpegRegions;
      break;
    case platform::ImageType::Bmp:
      ++summary.bmpRegions;
      break;
    case platform::ImageType::Unknown:
      ++summary.unknownRegions;
      return;
  }
  // Edges are summed in 64 bits and clamped between the current bound and INT32_MAX, so the bound
  // only grows and never overflows int; e.g. x 1900 with width 200 gives 2100.
  const int64_t right = int64_t{piece.x} + header->width;
  const int64_t bottom = int64_t{piece.y} + header->height;
  summary.boundingWidth = static_cast<int>(std::clamp<int64_t>(right, summary.boundingWidth, INT32_MAX));
  summary.boundingHeight = static_cast<int>(std::clamp<int64_t>(bottom, summary.boundingHeight, INT32_MAX));
}

}  // namespace

bool summariseRecords(FrameRecordReader& records, RecordingSummary& summary) {
  records.rewind();
  std::vector<uint8_t> record;
  for (;;) {
    const auto result = records.next(&record);
    // Counts added before the error stay in summary.
    if (result == FrameRecordReader::Result::Error) {
      records.rewind();
      return false;
    }
    if (result == FrameRecordReader::Result::End) break;
    ++summary.frames;
    if (records.lastRecordOversized()) ++summary.oversizedFrames;
    // A record that is both empty and oversized counts only as oversized.
    if (record.empty() && !records.lastRecordOversized()) ++summary.emptyFrames;
    // The same pieces the frame decoder draws and skips.
    for (const auto& slice : codec::RegionPieces(record)) {
      if (const auto placed = placedPiece(slice.bytes))
        countRegion(*placed, summary);
      else
        ++summary.unframedPieces;
    }
  }
  records.rewind();
  return true;
}

}  // namespace ostrel::playback
