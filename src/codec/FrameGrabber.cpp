/*
 * Sizes a work bitmap and its row buffers to the virtual screen, then copies screen pixels into it
 * through the ScreenSource and encodes areas of it into frame records. ScanRows pulls a batch of
 * whole rows into the scan rows, and RefreshRect pulls a rectangle into the reference rows. When
 * the depth is not 32 bits, both grab BGRX pixels into a side buffer and convert them through the
 * colour table for that depth. equalToReference_ marks the rows known to match the screen, and a
 * grab clears the mark. Init must succeed before the other calls do anything, and Close frees the
 * buffers until the next Init.
 */
#include "codec/FrameGrabber.h"

#include <algorithm>
#include <thread>

#include "codec/PixelFormat.h"

namespace ostrel::codec {

namespace {

// Init reseeds random_ with this same constant each time it runs.
constexpr uint32_t kRandomSeed = 8888;
constexpr int kFallbackDepth = 8;
constexpr int kFallbackLineStep = 17;
constexpr int kFallbackQuality = 30;
// Records of a busy frame; the buffer grows beyond this when a frame needs it.
constexpr std::size_t kInitialOutputBytes = 1 << 20;

// Any other depth makes Init fall back to depth 8.
bool validDepth(int depth) {
  return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

// Kinds 1 to 3 are cast straight to CompressionKind. Any other value gives Png in Init and leaves
// the current kind alone in SetCompressionKind.
bool validKind(int kind) { return kind >= 1 && kind <= 3; }

}  // namespace

FrameGrabber::FrameGrabber(platform::ScreenSource& screen) : screen_(screen) {}

FrameGrabber::~FrameGrabber() { Close(); }

bool FrameGrabber::Init(int depth, int lineStep, bool layeredCapture, std::optional<int> quality, int kind) {
  // A second Init without a Close returns before any setting changes.
  if (initialised_) return false;
  // A missing quality or one out of range gives 30; for example, 101 becomes 30.
  quality_ = quality && *quality >= 0 && *quality <= 100 ? *quality : kFallbackQuality;
  if (!validDepth(depth)) depth = kFallbackDepth;
  compressionKind_ = validKind(kind) ? static_cast<CompressionKind>(kind) : CompressionKind::Png;
  random_.seed(kRandomSeed);
  SetLayeredCapture(layeredCapture);

  const platform::ScreenSize size = screen_.virtualScreenSize();
  // When this fails, the quality, kind and layered setting are already stored, but initialised_
  // stays false.
  if (size.height <= 0 || size.width <= 0) return false;
  screenHeight_ = size.height;
  screenWidth_ = size.width;
  // For example, depth 24 gives 48.
  blockBytes_ = 2 * depth;
  bitsPerPixel_ = depth;
  stride_ = bitmapRowBytes(screenWidth_, depth);
  LoadDefaultPalettes();
  if (!work_.allocate(screenWidth_, screenHeight_, depth)) return false;
  // A line step outside 1 to 30 gives 17.
  lineStep_ = lineStep >= 1 && lineStep <= 30 ? lineStep : kFallbackLineStep;

  // Ceiling division gives the most rows a pass can sample: a height of 1080 with step 17 gives
  // (1080+16)/17 = 64.
  const std::size_t maxRows = static_cast<std::size_t>(screenHeight_ + lineStep_ - 1) / lineStep_;
  sampledRows_.reserve(maxRows);
  rowsToScan_.reserve(maxRows);
  mayHaveChanged_.reserve(maxRows);
  rowTargets_.reserve(maxRows);
  // The reference starts black: no row is known to match the screen.
  equalToReference_.assign(static_cast<std::size_t>(screenHeight_), 0);
  // At 32 bits, rows are grabbed straight into the work bitmap, so only other depths need this
  // BGRX space: 64 rows at width 1920 take 491520 bytes.
  if (depth != 32) scanPixels_.resize(maxRows * static_cast<std::size_t>(screenWidth_) * 4);
  output_.clear();
  output_.reserve(kInitialOutputBytes);
  initialised_ = true;
  return true;
}

void FrameGrabber::Close() {
  if (!initialised_) return;
  initialised_ = false;
  work_.release();
  // Swapping with an empty vector frees the capacity, which clear would keep.
  std::vector<uint8_t>().swap(equalToReference_);
  std::vector<uint8_t>().swap(scanPixels_);
  std::vector<uint8_t>().swap(grabPixels_);
}

void FrameGrabber::SetLayeredCapture(bool on) {
  layeredCapture_ = on;
  screen_.setLayeredCapture(on);
}

void FrameGrabber::SetQuality(int quality) {
  quality_ = quality >= 0 && quality <= 100 ? quality : kFallbackQuality;
}

void FrameGrabber::SetCompressionKind(int kind) {
  if (validKind(kind)) compressionKind_ = static_cast<CompressionKind>(kind);
}

void FrameGrabber::FollowInputDesktop() { screen_.followInputDesktop(); }

void FrameGrabber::LoadDefaultPalettes() { tables_.loadDefaults(); }

bool FrameGrabber::ScanRows(std::span<const int> rows) {
  if (!initialised_) return false;
  rowTargets_.clear();
  const bool direct = bitsPerPixel_ == 32;
  const std::size_t rowBytes = static_cast<std::size_t>(screenWidth_) * 4;
  // This grows the buffer when more rows are asked for than Init expected.
  if (!direct && scanPixels_.size() < rows.size() * rowBytes) scanPixels_.resize(rows.size() * rowBytes);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A row out of range ends the call before any grab, but the rows before it have already lost
    // their equal mark.
    if (rows[i] < 0 || rows[i] >= screenHeight_) return false;
    uint8_t* target = direct ? work_.scanRow(rows[i]) : &scanPixels_[i * rowBytes];
    rowTargets_.push_back({target, 0});
    // Handing a row out resets what the screen knows about it; only a
    // compare after this grab may say it equals the reference again.
    equalToReference_[static_cast<std::size_t>(rows[i])] = 0;
  }
  if (!screen_.grabRows(rows, rowTargets_)) return false;
  // Converts each grabbed BGRX row into its scan row at the work depth.
  if (!direct)
    for (std::size_t i = 0; i < rows.size(); ++i)
      storePixels(rowTargets_[i].firstRow, screenWidth_, work_.scanRow(rows[i]), 0, bitsPerPixel_,
                  tables_.forDepth(bitsPerPixel_));
  return true;
}

bool FrameGrabber::RefreshRect(const ScreenRect& area) {
  if (!initialised_) return false;
  // Clips to the screen; for example, left -10 with right 50 becomes columns 0 to 50.
  const ScreenRect r{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, screenWidth_),
                     std::min(area.bottom, screenHeight_)};
  // A rectangle with nothing left after clipping counts as done, and nothing is grabbed.
  if (r.width() <= 0 || r.height() <= 0) return true;
  // A failed grab may have left the reference rows half written.
  const auto forgetRows = [&] {
    std::fill(equalToReference_.begin() + r.top, equalToReference_.begin() + r.bottom, uint8_t{0});
    return false;
  };
  if (bitsPerPixel_ == 32) {
    // Straight into the bottom-up reference rows.
    return screen_.grab(r, {work_.referenceRow(r.top) + static_cast<std::ptrdiff_t>(r.left) * 4,
                            -static_cast<std::ptrdiff_t>(stride_)}) ||
           forgetRows();
  }
  const std::size_t rowBytes = static_cast<std::size_t>(r.width()) * 4;
  grabPixels_.resize(rowBytes * r.height());
  const bool ok = screen_.grab(r, {grabPixels_.data(), static_cast<std::ptrdiff_t>(rowBytes)});
  if (!ok) return forgetRows();
  // Each grabbed row is converted into its reference row starting at column r.left.
  for (int y = 0; y < r.height(); ++y)
    storePixels(&grabPixels_[rowBytes * y], r.width(), work_.referenceRow(r.top + y), r.left, bitsPerPixel_,
                tables_.forDepth(bitsPerPixel_));
  return true;
}

void FrameGrabber::QueryCursor() {
  if (screen_.queryCursor(cursor_) && cursor_.exists) {
    cursorHandle_ = cursor_.serial;
    // Subtracting the hotspot gives the top-left corner of the image: a pointer at (100,50) with
    // hotspot (4,2) gives (96,48).
    cursorPos_ = {cursor_.x - cursor_.hotX, cursor_.y - cursor_.hotY};
  } else {
    // No cursor to draw: the patch, if one is due, shows the bare screen.
    cursor_.exists = false;
    cursorHandle_ = 0;
  }
}

void FrameGrabber::EncodeRegion(const ScreenRect& area) {
  if (!initialised_) return;
  // Before ensureRunner has run, one encoder is enough for encoding on the calling thread.
  if (encoders_.empty()) encoders_.resize(1);
  encoders_[0].encode(work_, tables_, {compressionKind_, quality_}, area, output_);
}

std::vector<uint8_t> FrameGrabber::CaptureFullFrame() {
  // Without a work bitmap there is nothing to read from.
  if (!initialised_) return {};
  const ScreenRect whole{0, 0, screenWidth_, screenHeight_};
  RefreshRect(whole);
  // Clearing first leaves only the full-screen region in the copy returned.
  output_.clear();
  EncodeRegion(whole);
  return output_;
}

void FrameGrabber::ensureRunner() {
  if (runner_) return;
  // hardware_concurrency may return 0, hence the floor of 1; the cap is 8 threads.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  runner_ = std::make_unique<ParallelRunner>(static_cast<int>(std::min(cores, 8u)));
  // Tasks use the encoder that matches their worker index.
  encoders_.resize(static_cast<std::size_t>(runner_->threads()));
}

void FrameGrabber::encodeRegions(std::span<const ScreenRect> regions) {
  std::size_t nonEmpty = 0;
  for (const ScreenRect& r : regions) nonEmpty += (r.width() > 0 && r.height() > 0) ? 1 : 0;
  // Copying bitmap rows is faster than handing them to another thread.
  if (nonEmpty < 2 || compressionKind_ == CompressionKind::Bmp) {
    for (const ScreenRect& r : regions) EncodeRegion(r);
    return;
  }
  ensureRunner();
  // records_ only grows, and each task clears its own slot before writing to it.
  if (records_.size() < regions.size()) records_.resize(regions.size());
  const RegionSettings settings{compressionKind_, quality_};
  // Each task writes only its own region's slot and its own worker's encoder.
  runner_->run(regions.size(), [&](std::size_t index, int worker) {
    records_[index].clear();
    encoders_[static_cast<std::size_t>(worker)].encode(work_, tables_, settings, regions[index],
                                                       records_[index]);
  });
  // Records are appended in region order, as on the sequential path.
  for (std::size_t i = 0; i < regions.size(); ++i)
    output_.insert(output_.end(), records_[i].begin(), records_[i].end());
}

}  // namespace ostrel::codec
