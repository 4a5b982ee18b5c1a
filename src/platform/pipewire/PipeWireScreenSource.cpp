/*
 * Records one or more PipeWire screen streams and composes them into one virtual screen. open()
 * connects, creates a VideoStream per placement, confirms each node in the registry, waits for
 * every stream's first format, then does a first refresh. Each public call takes the loop lock and
 * refreshes, which re-arranges the VirtualScreen when stream geometry changes and copies in the
 * newest pictures; the grab and row methods read that mirror. Faults from the connection, a stream
 * or an oversized layout surface through failure() and make later grabs fail.
 */
#include "platform/pipewire/PipeWireScreenSource.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/KeptCursor.h"
#include "platform/pipewire/PipeWireConnection.h"
#include "platform/pipewire/VideoStream.h"
#include "platform/pipewire/VirtualScreen.h"

namespace ostrel::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Callers may pass no error string at all.
void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

// Loop-thread callbacks capture a reference to this object, so it lives behind a unique_ptr and
// keeps one address while the source owns it.
struct PipeWireScreenSource::Impl {
  ~Impl() {
    // No callback may run while the streams go; then the streams go before the core.
    connection.stop();
    streams.clear();
  }

  // Everything below runs with the loop's lock held.

  // The first fault of the connection or any stream; empty while all work.
  const std::string& fault() const {
    // A lost connection takes precedence over any stream fault.
    if (!connection.lost().empty()) return connection.lost();
    for (const auto& stream : streams) {
      if (!stream->fault().empty()) return stream->fault();
    }
    // A static empty string lets the function return a reference in every case.
    static const std::string none;
    return none;
  }

  // Brings the mirror up to the newest pictures; false when a stream failed.
  bool refresh() {
    // Once any fault exists the mirror stops updating and keeps its last pictures.
    if (!fault().empty()) return false;
    geometry.clear();
    for (std::size_t i = 0; i < streams.size(); ++i) {
      const std::optional<VideoFormat>& format = streams[i]->format();
      // Between two formats a stream keeps its place as it was.
      const StreamGeometry before = i < arranged.size() ? arranged[i] : StreamGeometry{};
      // Each entry pairs a stream's placement with its picture size. A stream without a format
      // (for example, while it changes format) keeps the picture size it had last.
      geometry.push_back({placements[i].x, placements[i].y, placements[i].width, placements[i].height,
                          format ? format->width : before.pictureWidth,
                          format ? format->height : before.pictureHeight});
    }
    // Re-arranging only on a change avoids rebuilding the screen on every call. arranged is left
    // as it was when arrange fails, so the next refresh tries again.
    if (geometry != arranged) {
      if (!screen.arrange(geometry)) {
        tooLarge = "the screens together are too large to record";
        return false;
      }
      arranged = geometry;
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
      // A stream without a format is skipped, leaving its area as it was.
      if (!streams[i]->format()) continue;
      const VideoFormat format = *streams[i]->format();
      // The picture and its damage list go straight to apply() for stream i's area, with the
      // stream's current pixel order.
      streams[i]->takePicture([&](const BufferPicture& picture, const std::vector<ScreenRect>* damage) {
        screen.apply(i, {picture.firstRow, picture.stride, picture.width, picture.height, format.order},
                     damage);
      });
    }
    return true;
  }

  bool somethingNew() const {
    // Cursor news counts as new until queryCursor copies it into cursorNewsSeen. A fault also
    // counts, so a sleeper wakes to notice it.
    if (!fault().empty() || counters.lastNews != cursorNewsSeen) return true;
    return std::any_of(streams.begin(), streams.end(), [](const auto& s) { return s->hasNewPicture(); });
  }

  PipeWireConnection connection;
  CursorCounters counters;
  std::vector<std::unique_ptr<VideoStream>> streams;
  std::vector<PipeWireStreamPlacement> placements;
  // When false, queryCursor never reports a cursor.
  bool cursorAsMetadata = true;
  VirtualScreen screen;
  std::vector<StreamGeometry> geometry;
  // The geometry last accepted by screen.arrange; geometry is scratch rebuilt on each refresh and
  // compared against it.
  std::vector<StreamGeometry> arranged;
  // Set when the layout cannot be arranged; failure() reports it before any stream fault.
  std::string tooLarge;
  uint64_t cursorNewsSeen = 0;
};

// fd is closed here only when there are no streams; otherwise connection.open takes it over.
std::unique_ptr<PipeWireScreenSource> PipeWireScreenSource::open(PipeWireScreenOptions options,
                                                                 std::string* error) {
  if (options.streams.empty()) {
    if (options.remoteFd >= 0) ::close(options.remoteFd);
    setError(error, "no screen stream to record");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->placements = options.streams;
  impl->cursorAsMetadata = options.cursorAsMetadata;
  std::string reason;
  if (!impl->connection.open(options.remoteFd, reason)) {
    setError(error, reason);
    return nullptr;
  }
  Impl& state = *impl;
  const auto deadline = Clock::now() + options.startTimeout;
  // Declared after impl, so on an early return the lock is released before ~Impl calls
  // connection.stop(), which must run without the lock.
  ThreadLoop::Lock lock(state.connection.loop());
  // Fails every stream reading the removed node, numbering streams from 1 in the message.
  state.connection.onNodeRemoved = [&state](uint32_t id) {
    for (std::size_t i = 0; i < state.streams.size(); ++i) {
      if (state.streams[i]->nodeId() == id)
        state.streams[i]->fail("screen stream " + std::to_string(i + 1) + " ended (its producer went away)");
    }
  };
  const VideoStreamWishes wishes{options.cursorAsMetadata, options.maxFrameRate};
  for (std::size_t i = 0; i < options.streams.size(); ++i) {
    state.streams.push_back(std::make_unique<VideoStream>(state.connection.core(), options.streams[i].nodeId,
                                                          int(i + 1), wishes, state.counters,
                                                          [&state] { state.connection.signal(); }));
    if (!state.streams.back()->connect(reason)) {
      setError(error, reason);
      return nullptr;
    }
  }
  // Waits for the registry first so that hasNode below sees the full node list.
  if (!state.connection.waitForRegistry(deadline)) {
    setError(error, state.connection.lost().empty() ? "PipeWire did not answer within " +
                                                          std::to_string(options.startTimeout.count()) + " ms"
                                                    : state.connection.lost());
    return nullptr;
  }
  for (std::size_t i = 0; i < options.streams.size(); ++i) {
    // A node missing from the registry means the share is gone; checking it here avoids waiting
    // until the deadline for a format that never comes.
    if (!state.connection.hasNode(options.streams[i].nodeId)) {
      setError(error, "PipeWire has no screen stream " + std::to_string(options.streams[i].nodeId) +
                          " (the screen share may have ended)");
      return nullptr;
    }
  }
  const auto allFormatsKnown = [&] {
    return std::all_of(state.streams.begin(), state.streams.end(),
                       [](const auto& s) { return s->format().has_value(); });
  };
  // Sleeps until every stream has a format, a fault appears or the deadline passes. After a
  // timeout, the loop below names the first stream still lacking a format.
  while (!allFormatsKnown() && state.fault().empty()) {
    if (!state.connection.wait(deadline)) break;
  }
  if (!state.fault().empty()) {
    setError(error, state.fault());
    return nullptr;
  }
  for (std::size_t i = 0; i < state.streams.size(); ++i) {
    if (!state.streams[i]->format()) {
      setError(error, "screen stream " + std::to_string(i + 1) + " gave no picture format within " +
                          std::to_string(options.startTimeout.count()) + " ms");
      return nullptr;
    }
  }
  // The first refresh arranges the screen, so the virtual screen has a size before the source is
  // handed out.
  if (!state.refresh()) {
    setError(error, state.tooLarge.empty() ? state.fault() : state.tooLarge);
    return nullptr;
  }
  return std::make_unique<PipeWireScreenSource>(std::move(impl));
}

PipeWireScreenSource::PipeWireScreenSource(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PipeWireScreenSource::~PipeWireScreenSource() = default;

std::string PipeWireScreenSource::failure() const {
  ThreadLoop::Lock lock(impl_->connection.loop());
  return impl_->tooLarge.empty() ? impl_->fault() : impl_->tooLarge;
}

ScreenSize PipeWireScreenSource::virtualScreenSize() {
  ThreadLoop::Lock lock(impl_->connection.loop());
  // Any failure yields a zero size.
  if (!impl_->refresh()) return {};
  return {impl_->screen.width(), impl_->screen.height()};
}

bool PipeWireScreenSource::grab(const ScreenRect& area, PixelTarget target) {
  if (target.firstRow == nullptr) return false;
  ThreadLoop::Lock lock(impl_->connection.loop());
  if (!impl_->refresh()) return false;
  const VirtualScreen& screen = impl_->screen;
  // Clips the area to the screen while keeping target pixels aligned. For example, area left -10
  // clips to 0, giving skippedColumns 10, so writing starts 40 bytes into each target row.
  const ScreenRect clipped{std::max(area.left, 0), std::max(area.top, 0),
                           std::min(area.right, screen.width()), std::min(area.bottom, screen.height())};
  // An area wholly off the screen copies nothing but still counts as success.
  if (clipped.width() <= 0 || clipped.height() <= 0) return true;
  // In 64 bits: an area far off the screen must not overflow the offsets.
  const std::ptrdiff_t skippedRows = std::ptrdiff_t{clipped.top} - area.top;
  const std::ptrdiff_t skippedColumns = std::ptrdiff_t{clipped.left} - area.left;
  screen.copyOut(clipped,
                 {target.firstRow + skippedRows * target.stride + 4 * skippedColumns, target.stride});
  return true;
}

bool PipeWireScreenSource::grabRows(std::span<const int> rows, std::span<const PixelTarget> targets) {
  // Every target is checked before the lock is taken. Rows outside the screen are skipped, leaving
  // their targets untouched.
  if (rows.size() != targets.size()) return false;
  for (const PixelTarget& target : targets) {
    if (target.firstRow == nullptr) return false;
  }
  ThreadLoop::Lock lock(impl_->connection.loop());
  if (!impl_->refresh()) return false;
  VirtualScreen& screen = impl_->screen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] >= 0 && rows[i] < screen.height()) screen.handOutRow(rows[i], targets[i].firstRow);
  }
  return true;
}

void PipeWireScreenSource::findRowsThatMayHaveChanged(std::span<const int> rows,
                                                      std::span<uint8_t> mayHaveChanged) {
  // Every row starts as possibly changed, so a failed refresh or an off-screen row leaves a 1.
  std::fill(mayHaveChanged.begin(), mayHaveChanged.end(), uint8_t{1});
  ThreadLoop::Lock lock(impl_->connection.loop());
  if (!impl_->refresh()) return;
  const VirtualScreen& screen = impl_->screen;
  for (std::size_t i = 0; i < rows.size() && i < mayHaveChanged.size(); ++i) {
    if (rows[i] >= 0 && rows[i] < screen.height()) mayHaveChanged[i] = screen.rowChanged(rows[i]) ? 1 : 0;
  }
}

bool PipeWireScreenSource::queryCursor(CursorInfo& cursor) {
  cursor.exists = false;
  ThreadLoop::Lock lock(impl_->connection.loop());
  Impl& state = *impl_;
  // Marks all cursor news so far as seen, even when false is returned below, so sleepWhileStill
  // stops waking for it.
  state.cursorNewsSeen = state.counters.lastNews;
  // Until every stream has been arranged, there is no screen area to place the cursor in.
  if (!state.cursorAsMetadata || !state.fault().empty() || state.arranged.size() != state.streams.size())
    return false;
  // The stream that last heard of the cursor shows it.
  const VideoStream* showing = nullptr;
  std::size_t index = 0;
  for (std::size_t i = 0; i < state.streams.size(); ++i) {
    const VideoStream& stream = *state.streams[i];
    if (!stream.cursor().exists || stream.cursor().argb.empty()) continue;
    // The stream with the highest cursorNews wins; on a tie the earlier stream stays.
    if (showing == nullptr || stream.cursorNews() > showing->cursorNews()) {
      showing = &stream;
      index = i;
    }
  }
  if (showing == nullptr) return false;
  const StreamCursor& seen = showing->cursor();
  const ScreenRect& area = state.screen.area(index);
  // The cursor comes from one stream, so that stream's area origin is passed along with it.
  return handOutKeptCursor(seen, area.left, area.top, cursor);
}

// After a timeout it checks once more, so news that arrived as the deadline hit is still reported
// as activity.
ScreenSource::StillSleep PipeWireScreenSource::sleepWhileStill(Clock::time_point deadline) {
  ThreadLoop::Lock lock(impl_->connection.loop());
  // Producers send a buffer for every change and nothing for a still screen,
  // so waiting for the next one is enough.
  while (!impl_->somethingNew()) {
    if (!impl_->connection.wait(deadline))
      return impl_->somethingNew() ? StillSleep::Activity : StillSleep::TimeUp;
  }
  return StillSleep::Activity;
}

}  // namespace ostrel::platform
