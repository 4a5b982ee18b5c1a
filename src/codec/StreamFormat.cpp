/*
 * Cuts a recording stream into frame records and walks each record's region pieces, and writes
 * region records in the same layout. findSequence is the one search helper. splitFrameRecords runs
 * it over the frame separator. RegionPieces::Iterator keeps a cursor (next_, last_, done_) into
 * one record and cuts one piece per step with a shared trailer searcher, reading x and y only when
 * three markers sit where appendRegionRecord puts them. payloadBreaksFraming tells a writer
 * whether a payload holds either delimiter, since the layout cannot escape them.
 */
#include "codec/StreamFormat.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace ostrel::codec {

std::size_t findSequence(Bytes haystack, Bytes needle, std::size_t from) {
  // An empty needle or a start at or past the end reports "not found" as haystack.size(), the same
  // value callers test every result against.
  if (needle.empty() || from >= haystack.size()) return haystack.size();
  const auto begin = haystack.begin() + static_cast<std::ptrdiff_t>(from);
  const auto it =
      std::search(begin, haystack.end(), std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
  // std::search gives haystack.end() when nothing matches, which becomes haystack.size() here.
  return static_cast<std::size_t>(it - haystack.begin());
}

std::vector<Bytes> splitFrameRecords(Bytes stream) {
  std::vector<Bytes> records;
  std::size_t start = 0;
  // Example: for A S B (S the separator) the first pass pushes A and moves start past S, and the
  // second pushes B and returns. For A S, start lands on size() and the loop ends, so a final
  // separator adds no empty record. An empty stream gives no records.
  while (start < stream.size()) {
    const std::size_t end = findSequence(stream, FRAME_SEPARATOR, start);
    records.push_back(stream.subspan(start, end - start));
    if (end == stream.size()) return records;
    start = end + FRAME_SEPARATOR.size();
  }
  return records;
}

namespace {

bool hasMarkerAt(Bytes piece, std::size_t offset) {
  // Reads offset and offset + 1 unchecked; cut calls it only after checking that the piece holds
  // REGION_HEADER_SIZE bytes.
  return piece[offset] == REGION_MARKER[0] && piece[offset + 1] == REGION_MARKER[1];
}

int16_t readInt16(Bytes piece, std::size_t offset) {
  // Low byte first, as put16 writes it; the int16_t cast turns bytes 0xFF 0xFF into -1.
  return static_cast<int16_t>(piece[offset] | (piece[offset + 1] << 8));
}

}  // namespace

RegionPieces::Iterator::Iterator(Bytes frameRecord) : record_(frameRecord) {
  // A record this short keeps done_ true, so begin() already equals end() and the loop body never
  // runs.
  if (record_.size() <= REGION_HEADER_SIZE) return;
  done_ = false;
  cut();
}

RegionPieces::Iterator& RegionPieces::Iterator::operator++() {
  // next_ >= size() means the last trailer ended the record exactly, so no empty piece follows it.
  if (last_ || next_ >= record_.size())
    done_ = true;
  else
    cut();
  return *this;
}

void RegionPieces::Iterator::cut() {
  // One searcher for every piece: building it per piece would cost more than
  // the search itself when the pieces are a few bytes each.
  static const std::boyer_moore_horspool_searcher trailer(REGION_TRAILER.begin(), REGION_TRAILER.end());
  const std::size_t start = next_;
  const auto found =
      std::search(record_.begin() + static_cast<std::ptrdiff_t>(start), record_.end(), trailer);
  // found is record_.end() when no trailer is left, so the piece runs to the record's end.
  const std::size_t end = static_cast<std::size_t>(found - record_.begin());
  const Bytes piece = record_.subspan(start, end - start);
  // Reset so that an unframed piece does not keep the previous piece's framed flag and position.
  slice_ = RegionSlice{};
  slice_.bytes = piece;
  // Markers at 0, 4 and 8 around x at 2 and y at 6 mirror the order appendRegionRecord writes them
  // in.
  if (piece.size() >= REGION_HEADER_SIZE && hasMarkerAt(piece, 0) && hasMarkerAt(piece, 4) &&
      hasMarkerAt(piece, 8)) {
    slice_.framed = true;
    slice_.piece = {readInt16(piece, 2), readInt16(piece, 6), piece.subspan(REGION_HEADER_SIZE)};
  }
  if (end == record_.size())
    last_ = true;
  else
    next_ = end + REGION_TRAILER.size();
}

void appendRegionRecord(std::vector<uint8_t>& out, int x, int y, Bytes payload) {
  // Only the low 16 bits survive: x = 70000 (0x11170) is stored as 0x1170, read back as 4464.
  const auto put16 = [&out](int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
  };
  out.insert(out.end(), REGION_MARKER.begin(), REGION_MARKER.end());
  put16(x);
  out.insert(out.end(), REGION_MARKER.begin(), REGION_MARKER.end());
  put16(y);
  out.insert(out.end(), REGION_MARKER.begin(), REGION_MARKER.end());
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), REGION_TRAILER.begin(), REGION_TRAILER.end());
}

bool payloadBreaksFraming(Bytes payload) {
  // Either delimiter inside the payload would end the piece or the frame early when the stream is
  // read back.
  return findSequence(payload, FRAME_SEPARATOR) != payload.size() ||
         findSequence(payload, REGION_TRAILER) != payload.size();
}

}  // namespace ostrel::codec
