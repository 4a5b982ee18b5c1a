#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ScreenRect.h"
#include "platform/pipewire/CursorMeta.h"
#include "platform/pipewire/PipeWireHandles.h"
#include "platform/pipewire/VideoBuffer.h"
#include "platform/pipewire/VideoFormat.h"

namespace ostrel::platform {

struct VideoStreamWishes {
  bool cursorAsMetadata = true;
  int maxFrameRate = 0;
};

// Shared by the streams of one screen: cursor serials and the order of cursor news.
struct CursorCounters {
  uint32_t lastSerial = 0;
  uint64_t lastNews = 0;
};

// One PipeWire video stream that we consume. Its callbacks run on the loop
// thread; every member, and every call from outside, needs the loop's lock.
// Of the buffers that arrive it keeps only the newest picture, dequeued, and
// gives the one before back to the producer: so at each tick the newest
// picture counts, and the damage of the ones skipped is kept with it. When
// the buffers are renegotiated before the picture was taken, the picture is
// copied out first: a producer with a still screen may never send it again.
class VideoStream {
 public:
  // `number` names the stream in messages (1, 2, ...); `onNews` runs on the
  // loop thread whenever a picture, a cursor change or a fault comes.
  VideoStream(pw_core* core, uint32_t nodeId, int number, const VideoStreamWishes& wishes,
              CursorCounters& counters, std::function<void()> onNews);
  ~VideoStream();
  VideoStream(const VideoStream&) = delete;
  VideoStream& operator=(const VideoStream&) = delete;

  bool connect(std::string& error);

  uint32_t nodeId() const { return nodeId_; }
  const std::optional<VideoFormat>& format() const { return format_; }
  // Empty while the stream works; why it stopped otherwise.
  const std::string& fault() const { return fault_; }
  void fail(std::string why);

  bool hasNewPicture() const { return held_ != nullptr || pictureKept_; }
  // Hands the newest picture to `apply` with what changed since the picture
  // taken before (`damage`, or nullptr when only a comparison can tell), then
  // gives its buffer back to the producer.
  void takePicture(
      const std::function<void(const BufferPicture&, const std::vector<ScreenRect>* damage)>& apply);

  const StreamCursor& cursor() const { return cursor_; }
  // When this stream's cursor last changed, on the counters' clock.
  uint64_t cursorNews() const { return cursorNews_; }

 private:
  static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error);
  static void onParamChanged(void* data, uint32_t id, const spa_pod* param);
  static void onRemoveBuffer(void* data, pw_buffer* buffer);
  static void onProcess(void* data);
  void process();
  void giveBack(pw_buffer*& buffer);
  // Copies the held picture out of its buffer, which is about to go.
  void keepHeldPicture();
  void dropPicture();
  void addDamage(const spa_buffer& buffer, const BufferPicture& picture);

  uint32_t nodeId_;
  int number_;
  VideoStreamWishes wishes_;
  CursorCounters& counters_;
  std::function<void()> onNews_;
  pw_stream_events events_{};
  PwStream stream_;
  SpaListener listener_;
  std::optional<VideoFormat> format_;
  std::string fault_;
  pw_buffer* held_ = nullptr;
  BufferPicture heldPicture_;  // in the held buffer, or in kept_
  std::vector<uint8_t> kept_;
  bool pictureKept_ = false;
  // What changed since the last picture taken; unknown after a buffer
  // without damage meta and for the first picture of a format.
  std::vector<ScreenRect> damage_;
  bool damageKnown_ = false;
  StreamCursor cursor_;
  uint64_t cursorNews_ = 0;
};

}  // namespace ostrel::platform
