#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ScreenSource.h"

namespace ostrel::platform {

// Where one PipeWire video stream sits on the desktop, in logical
// coordinates (what the desktop portal reports as `position` and `size`).
struct PipeWireStreamPlacement {
  uint32_t nodeId = 0;
  int x = 0;
  int y = 0;
  // 0: x and y are taken as picture pixels, unscaled (the size always comes
  // from the stream's pictures).
  int width = 0;
  int height = 0;
};

struct PipeWireScreenOptions {
  // A connection to PipeWire, as the portal's OpenPipeWireRemote hands it out;
  // open() owns it from then on, whatever the outcome. -1: connect to the
  // daemon of $XDG_RUNTIME_DIR (or $PIPEWIRE_REMOTE) ourselves.
  int remoteFd = -1;
  std::vector<PipeWireStreamPlacement> streams;
  // The cursor comes as metadata beside the pictures; false when the
  // producer draws it into them (then there is no cursor of our own).
  bool cursorAsMetadata = true;
  // Frames a second to ask producers for at most, where they honour a
  // maximum; 0 asks for nothing.
  int maxFrameRate = 0;
  // How long open() waits for every stream to settle its format.
  std::chrono::milliseconds startTimeout{5000};
};

// The screen as one or more PipeWire video streams in shared memory (BGRx,
// RGBx, BGRA, RGBA): the Wayland desktop through the screen-cast portal.
//
// A mirror of the virtual screen is kept; the newest picture of each stream
// is copied into it when a grab or the question which rows may have changed
// comes, only the damaged parts where the producer says what changed, else
// row by row where the rows differ. A still screen costs nothing: producers
// send nothing then, and nothing is compared.
//
// Several streams make one virtual screen: each is placed at its logical
// position scaled by its own picture size ÷ logical size, and the virtual
// screen is the bounding box of all of them, moved to start at 0,0.
//
// When a stream ends, its producer vanishes or PipeWire goes away, every
// grab fails from then on and failure() says why.
class PipeWireScreenSource final : public ScreenSource {
 public:
  // nullptr (and a reason in `error`) when PipeWire cannot be reached, a
  // stream does not exist, or a stream gives no format we can read in time.
  static std::unique_ptr<PipeWireScreenSource> open(PipeWireScreenOptions options,
                                                    std::string* error = nullptr);

  ~PipeWireScreenSource() override;

  ScreenSize virtualScreenSize() override;
  bool grab(const ScreenRect& area, PixelTarget target) override;
  bool grabRows(std::span<const int> rows, std::span<const PixelTarget> targets) override;
  // From the damage the producers report, or the row comparison where they report none.
  void findRowsThatMayHaveChanged(std::span<const int> rows, std::span<uint8_t> mayHaveChanged) override;
  // From the Cursor meta; no cursor when the cursor is drawn into the pictures.
  bool queryCursor(CursorInfo& cursor) override;
  // Waits until a picture or cursor change arrives, or the deadline.
  StillSleep sleepWhileStill(std::chrono::steady_clock::time_point deadline) override;

  // Why the source stopped working; empty while it works.
  std::string failure() const;

  struct Impl;
  explicit PipeWireScreenSource(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostrel::platform
