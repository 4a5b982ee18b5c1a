/*
 * Turns frame records into changes on a back buffer, one region at a time. RegionPieces cuts the
 * record, placedPiece checks the markers and reads the position, and startsOnPicture drops regions
 * beyond the right or bottom edge. The rest are decoded, clipped to the buffer, within one work
 * budget per record. addApplied and unite merge what several records did into one rectangle and
 * one set of counts. An optional RegionWatch can leave pieces out and is told what each remaining
 * piece painted.
 */
#include "playback/FrameDecoder.h"

#include <algorithm>

#include "platform/image/ImageCodec.h"

namespace ostrel::playback {
namespace {

int16_t readInt16(codec::Bytes bytes, std::size_t at) {
  // The value is little-endian and signed: bytes 0x10, 0xFF read as -240, so a region may start
  // left of or above the picture.
  return static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
}

ScreenRect unite(const ScreenRect& a, const ScreenRect& b) {
  // An empty rectangle, such as the default one, is passed over so that it does not pull the union
  // out to its own corners.
  if (a.width() <= 0 || a.height() <= 0) return b;
  if (b.width() <= 0 || b.height() <= 0) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

}  // namespace

void addApplied(AppliedFrame& total, const AppliedFrame& more) {
  total.changed = unite(total.changed, more.changed);
  total.regionsDrawn += more.regionsDrawn;
  total.regionsSkipped += more.regionsSkipped;
  total.regionsOverBudget += more.regionsOverBudget;
  total.work += more.work;
}

std::optional<codec::RegionPiece> placedPiece(codec::Bytes piece) {
  // The marker test alone would let a piece shorter than the position
  // fields through; such a piece has no payload to draw either.
  if (piece.size() <= codec::REGION_HEADER_SIZE || !passesMarkerTest(piece)) return std::nullopt;
  return codec::RegionPiece{readInt16(piece, 2), readInt16(piece, 6),
                            piece.subspan(codec::REGION_HEADER_SIZE)};
}

// For example, A FFFF B FFFF C gives three parts. A FFFF B FFFF gives only two, because the empty
// tail does not count. Adjacent pairs give an empty middle part, which does count. The search
// stops once three parts are found.
bool passesMarkerTest(codec::Bytes piece) {
  int parts = 0;
  std::size_t start = 0;
  while (parts < 3) {
    const std::size_t at = codec::findSequence(piece, codec::REGION_MARKER, start);
    if (at == piece.size()) {
      if (start < piece.size()) ++parts;
      break;
    }
    ++parts;
    start = at + codec::REGION_MARKER.size();
  }
  return parts >= 3;
}

bool FrameDecoder::Init(int frameWidth, int frameHeight, bool stretch, int interpolationMode) {
  if (initialised_) return false;
  if (!backBuffer_.create(frameWidth, frameHeight)) return false;
  stretch_ = stretch;
  interpolationMode_ = interpolationMode;
  initialised_ = true;
  return true;
}

int64_t FrameDecoder::frameWorkBudget() const {
  // A 1920×1080 buffer gets 4 × 2,073,600 = 8,294,400. A 100×100 buffer would get 40,000, which is
  // raised to 262,144.
  return std::max(kWorkPerFramePixel * backBuffer_.width() * backBuffer_.height(), kMinimumFrameWork);
}

AppliedFrame FrameDecoder::ApplyFrame(codec::Bytes record, std::stop_token stop, RegionWatch* watch) {
  AppliedFrame result;
  if (!initialised_ || record.size() <= codec::REGION_HEADER_SIZE) return result;
  const int64_t fullBudget = frameWorkBudget();
  int64_t budget = fullBudget;
  // One region at a time; its memory (at most the back buffer's size) is
  // reused for the next and gone with the record.
  platform::DecodedArea region;
  // Every piece is counted, including skipped ones, so the numbers the watch sees match
  // RegionPieces.
  int index = -1;
  for (const codec::RegionSlice& slice : codec::RegionPieces(record)) {
    ++index;
    // The stop is checked only between regions: a decode that has already begun runs to its end.
    if (stop.stop_requested()) break;
    const auto placed = placedPiece(slice.bytes);
    if (!placed) {
      ++result.regionsSkipped;
      continue;
    }
    // A region that cannot show costs no decode (recordings of a larger
    // screen have many).
    if (!startsOnPicture(placed->x, placed->y, backBuffer_.width(), backBuffer_.height())) continue;
    // A piece is left out before the budget is touched, and it is not counted as skipped.
    if (watch && watch->leaveOut(index)) continue;
    ScreenRect painted;
    // Each region first pays kWorkPerRegion, and its decoder may spend what remains. With 262,144
    // left, a region pays 1,024 and may spend 261,120. Once less than 1,024 remains, every later
    // region is refused.
    if (budget < kWorkPerRegion) {
      ++result.regionsSkipped;
      ++result.regionsOverBudget;
    } else {
      budget -= kWorkPerRegion;
      platform::DecodeLimits limits;
      limits.maxWork = budget;
      // Only the part that lands on the back buffer is decoded.
      const ScreenRect shown{-placed->x, -placed->y, backBuffer_.width() - placed->x,
                             backBuffer_.height() - placed->y};
      const auto outcome = platform::decodeImageArea(placed->payload, shown, limits, region);
      // A refused decode costs only the kWorkPerRegion already taken.
      if (outcome == platform::DecodeOutcome::TooMuchWork) {
        ++result.regionsSkipped;
        ++result.regionsOverBudget;
      } else {
        // Work is charged whatever the decode's outcome, so payloads that fail to decode still use
        // up the budget.
        budget -= region.work;
        if (outcome == platform::DecodeOutcome::Decoded) {
          ++result.regionsDrawn;
          painted = backBuffer_.draw(region, placed->x, placed->y);
          result.changed = unite(result.changed, painted);
        } else {
          ++result.regionsSkipped;
        }
      }
    }
    // painted stays empty for refused or undecoded regions, so the watch learns that nothing was
    // drawn.
    if (watch) watch->painted(index, painted);
  }
  // Two regions decoding 5,000 each cost 2 × 1,024 + 10,000 = 12,048.
  result.work = fullBudget - budget;
  return result;
}

void FrameDecoder::Close() {
  if (!initialised_) return;
  // Once this is cleared, ApplyFrame does nothing and Init may create a fresh black buffer.
  initialised_ = false;
  backBuffer_.release();
}

}  // namespace ostrel::playback
