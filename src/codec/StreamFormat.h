#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

// The recording stream: frame records each followed by FRAME_SEPARATOR; a frame
// record is region records back to back, each ended by REGION_TRAILER. There is
// no header, no length field and no escaping.
namespace ostrel::codec {

using Bytes = std::span<const uint8_t>;

inline constexpr std::array<uint8_t, 10> FRAME_SEPARATOR = {0x0B, 0x16, 0x21, 0x0B, 0x16,
                                                            0x21, 0x6F, 0xDE, 0x4D, 0x0A};
inline constexpr std::array<uint8_t, 2> REGION_MARKER = {0xFF, 0xFF};
inline constexpr std::array<uint8_t, 11> REGION_TRAILER = {0x02, 0x04, 0x05, 0x04, 0x05, 0x08,
                                                           0x08, 0x06, 0x09, 0x00, 0x00};

// Bytes of a region record before its payload: marker, x, marker, y, marker.
inline constexpr std::size_t REGION_HEADER_SIZE = 10;

// Values of the recording's compression kind, as stored by the settings form.
enum class CompressionKind : int { Jpeg = 1, Png = 2, Bmp = 3 };

// Offset of the first occurrence of `needle` in `haystack` at or after `from`,
// or haystack.size() when there is none.
std::size_t findSequence(Bytes haystack, Bytes needle, std::size_t from = 0);

// Splits a stream into frame records: every separator ends one record (empty
// records count), bytes after the last separator form one more record.
std::vector<Bytes> splitFrameRecords(Bytes stream);

// One region piece of a frame record, with the position read from it.
struct RegionPiece {
  int16_t x = 0;
  int16_t y = 0;
  Bytes payload;
};

// A piece as cut from a record. Pieces whose markers do not frame x and y
// have `framed` false so the caller can skip them and go on.
struct RegionSlice {
  bool framed = false;
  RegionPiece piece;
  Bytes bytes;  // the whole piece as cut from the record, framed or not
};

// The region pieces of a frame record, cut one at a time as they are walked:
//
//   for (const RegionSlice& slice : RegionPieces(record)) ...
//
// A record of a few hundred megabytes can hold tens of millions of pieces (a
// bare trailer is one), so nothing here holds more than the current piece.
// Records of 10 bytes or fewer hold none; every trailer ends one piece, also
// an empty one; bytes after the last trailer form a piece only if there are any.
class RegionPieces {
 public:
  class Iterator {
   public:
    using value_type = RegionSlice;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    explicit Iterator(Bytes frameRecord);

    const RegionSlice& operator*() const { return slice_; }
    const RegionSlice* operator->() const { return &slice_; }
    Iterator& operator++();
    void operator++(int) { ++*this; }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) { return it.done_; }

   private:
    void cut();

    Bytes record_;
    std::size_t next_ = 0;  // where the piece after the current one starts
    bool last_ = false;     // the current piece ran to the end of the record
    bool done_ = true;
    RegionSlice slice_;
  };

  explicit RegionPieces(Bytes frameRecord) : record_(frameRecord) {}
  Iterator begin() const { return Iterator(record_); }
  std::default_sentinel_t end() const { return {}; }

 private:
  Bytes record_;
};

// Appends one complete region record for `payload` at (x, y) to `out`;
// x and y are stored as their low 16 bits.
void appendRegionRecord(std::vector<uint8_t>& out, int x, int y, Bytes payload);

// True when `payload` holds bytes a reader would cut it at.
bool payloadBreaksFraming(Bytes payload);

}  // namespace ostrel::codec
