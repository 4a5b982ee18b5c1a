#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ScreenRect.h"

namespace ostrel::test {

struct TestVideoOptions {
  int width = 64;
  int height = 48;
  int frameRate = 25;
  bool rgbx = false;  // RGBx pixels instead of BGRx
  // Header, Cursor and VideoDamage metas, as compositors send them; without
  // them the buffers also say stride 0 and every tick repeats the picture, as
  // GStreamer's producer does.
  bool withMetas = true;
  // A graph cycle at every tick, with a buffer or without, as a camera runs;
  // false: only at ticks with something to send, as compositors do.
  bool idleCycles = true;
  // Buffers claim this many bytes fewer than their picture needs.
  uint32_t chunkShortBy = 0;
};

// A PipeWire video source on its own thread that shows the pictures a test
// chooses. A change goes out with the next tick (at the frame rate) as one
// buffer: the whole picture, what changed as damage, the cursor meta with the
// bitmap only when it is new; a cursor that only moved goes out in a buffer
// with an empty chunk. Nothing changed, nothing sent; a consumer that links
// gets everything in its first buffer.
class TestVideoProducer {
 public:
  // `fd`: a connection to the daemon (PipeWireServer::connect), owned from now on.
  TestVideoProducer(int fd, const TestVideoOptions& options = {});
  ~TestVideoProducer();
  TestVideoProducer(const TestVideoProducer&) = delete;
  TestVideoProducer& operator=(const TestVideoProducer&) = delete;

  // Waits until the node exists; false (see error()) when it does not in time.
  bool waitUntilReady(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  uint32_t nodeId() const;
  std::string error() const;

  // Pixels as 0x00RRGGBB, width × height, rows top-down; marks all of it changed.
  void show(const std::vector<uint32_t>& pixels);
  // Fills `area` with `rgb`; only `area` is reported as damage.
  void paint(const ScreenRect& area, uint32_t rgb);
  // A new cursor image (premultiplied 0xAARRGGBB, width × height) at its hotspot.
  void setCursorImage(int width, int height, const std::vector<uint32_t>& argb, int hotX, int hotY);
  void moveCursor(int x, int y);
  void hideCursor();  // sends cursor id 0
  // Sends nothing from now on, whatever changes; resume() sends again.
  void goStill();
  void resume();
  // Destroys the stream: the node leaves the graph.
  void vanish();

  // Buffers sent so far, and those among them that carried pixels.
  uint64_t buffersSent() const;
  uint64_t picturesSent() const;
  // Waits until `count` buffers have been sent in all.
  bool waitForBuffers(uint64_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostrel::test
