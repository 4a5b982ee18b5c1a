/*
 * Opens a screen source for a Wayland desktop. It runs the portal conversation through
 * openScreenCast, hands the resulting PipeWire descriptor, stream placements, cursor mode and
 * frame cap to PipeWireScreenSource, and wraps the session and the reader together in a
 * PortalScreen. Every ScreenSource call is passed straight to the PipeWire reader; the wrapper's
 * own job is to hold the portal session open for as long as the reader lives. A portal failure is
 * mapped onto a ScreenFailure kind, and a PipeWire failure after a successful share is reported as
 * NoPictures.
 */
#include "platform/screens/PortalScreen.h"

#include <utility>

#include "platform/pipewire/PipeWireScreenSource.h"
#include "platform/portal/ScreenCastPortal.h"

namespace ostrel::platform {

namespace {

// The PipeWire pictures, with the portal session that shares them kept open
// for as long as they are read: closing it ends the streams.
class PortalScreen final : public ScreenSource {
 public:
  PortalScreen(std::unique_ptr<portal::ScreenCastSession> session,
               std::unique_ptr<PipeWireScreenSource> pictures)
      : session_(std::move(session)), pictures_(std::move(pictures)) {}

  ScreenSize virtualScreenSize() override { return pictures_->virtualScreenSize(); }
  bool grab(const ScreenRect& area, PixelTarget target) override { return pictures_->grab(area, target); }
  bool grabRows(std::span<const int> rows, std::span<const PixelTarget> targets) override {
    return pictures_->grabRows(rows, targets);
  }
  void findRowsThatMayHaveChanged(std::span<const int> rows, std::span<uint8_t> mayHaveChanged) override {
    pictures_->findRowsThatMayHaveChanged(rows, mayHaveChanged);
  }
  bool queryCursor(CursorInfo& cursor) override { return pictures_->queryCursor(cursor); }
  StillSleep sleepWhileStill(std::chrono::steady_clock::time_point deadline) override {
    return pictures_->sleepWhileStill(deadline);
  }
  // The reader's own failure text is the reason; the portal session is not asked.
  std::string lostReason() override { return pictures_->failure(); }

 private:
  // Declared first, so it goes last: the streams are let go of before the session ends.
  std::unique_ptr<portal::ScreenCastSession> session_;
  std::unique_ptr<PipeWireScreenSource> pictures_;
};

// None, and any value not listed, falls through to Unavailable, so a failure without a specific
// kind still reads as an unavailable screen.
ScreenFailure failureOf(portal::ScreenCastFailure kind) {
  switch (kind) {
    case portal::ScreenCastFailure::PortalMissing:
      return ScreenFailure::PortalMissing;
    case portal::ScreenCastFailure::Cancelled:
      return ScreenFailure::Cancelled;
    case portal::ScreenCastFailure::TimedOut:
      return ScreenFailure::TimedOut;
    case portal::ScreenCastFailure::Refused:
      return ScreenFailure::Refused;
    case portal::ScreenCastFailure::Interrupted:
      return ScreenFailure::Interrupted;
    case portal::ScreenCastFailure::None:
      break;
  }
  return ScreenFailure::Unavailable;
}

}  // namespace

std::unique_ptr<ScreenSource> openPortalScreen(const ScreenOpening& opening, std::string* error,
                                               ScreenFailure* failure) {
  portal::ScreenCastOptions options;
  // An empty path here keeps no token, and the share dialog then shows on every run.
  options.restoreTokenFile = portal::defaultRestoreTokenFile();
  // The caller's flag ends the dialog wait with Interrupted, which failureOf maps to
  // ScreenFailure::Interrupted.
  options.interrupted = opening.interrupted;
  portal::ScreenCastError refusal;
  std::unique_ptr<portal::ScreenCastSession> session = portal::openScreenCast(options, refusal);
  if (!session) {
    // Both outputs are optional; each is written only when the caller passed one.
    if (error) *error = refusal.message;
    if (failure) *failure = failureOf(refusal.kind);
    return nullptr;
  }
  PipeWireScreenOptions pictures;
  // takePipeWireFd leaves the session's descriptor empty, and release hands the raw number to the
  // PipeWire options.
  pictures.remoteFd = session->takePipeWireFd().release();
  for (const portal::PortalStream& stream : session->streams())
    pictures.streams.push_back({stream.nodeId, stream.x, stream.y, stream.width, stream.height});
  pictures.cursorAsMetadata = session->cursorAsMetadata();
  // The default ScreenOpening asks for 25 pictures a second.
  pictures.maxFrameRate = opening.framesPerSecond;
  std::string pipeWireError;
  std::unique_ptr<PipeWireScreenSource> source =
      PipeWireScreenSource::open(std::move(pictures), &pipeWireError);
  // Returning here drops `session`, which closes the portal session, so a share that yields no
  // pictures does not stay open.
  if (!source) {
    if (error)
      *error = "the desktop portal shared the screen, but PipeWire gave no pictures: " + pipeWireError;
    if (failure) *failure = ScreenFailure::NoPictures;
    return nullptr;
  }
  return std::make_unique<PortalScreen>(std::move(session), std::move(source));
}

}  // namespace ostrel::platform
