/*
 * Consumes one PipeWire screen stream on the loop thread and keeps at most one picture for the
 * caller, either still in a dequeued buffer (held_) or copied into kept_. process() drains every
 * queued buffer, reading cursor meta from each. It keeps the newest readable picture, gives the
 * one before it back, and adds up the damage of the skipped pictures in damage_. takePicture()
 * hands that picture and its damage to the caller and returns the buffer. onParamChanged and
 * onRemoveBuffer copy a held picture out before its buffers go, and fail() keeps the first fault.
 */
#include "platform/pipewire/VideoStream.h"

#include <spa/param/param.h>
#include <spa/param/video/format-utils.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <cstring>

namespace ostrel::platform {

namespace {

// Beyond this many rectangles the damage is kept as their bounding box.
constexpr std::size_t kMaxDamageRects = 64;

ScreenRect boundingBox(std::span<const ScreenRect> rects) {
  ScreenRect box = rects.front();
  for (const ScreenRect& r : rects) {
    box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
           std::max(box.bottom, r.bottom)};
  }
  return box;
}

}  // namespace

VideoStream::VideoStream(pw_core* core, uint32_t nodeId, int number, const VideoStreamWishes& wishes,
                         CursorCounters& counters, std::function<void()> onNews)
    : nodeId_(nodeId), number_(number), wishes_(wishes), counters_(counters), onNews_(std::move(onNews)) {
  events_.version = PW_VERSION_STREAM_EVENTS;
  events_.state_changed = &VideoStream::onStateChanged;
  events_.param_changed = &VideoStream::onParamChanged;
  events_.remove_buffer = &VideoStream::onRemoveBuffer;
  events_.process = &VideoStream::onProcess;
  pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                           PW_KEY_MEDIA_ROLE, "Screen", nullptr);
  stream_.reset(pw_stream_new(core, "ostrel screen", props));
  // pw_stream_new may fail. The listener is attached only to a real stream, and connect() reports
  // the missing one.
  if (stream_) {
    pw_stream_add_listener(stream_.get(), listener_.hook(), &events_, this);
    listener_.attached();
  }
}

VideoStream::~VideoStream() {
  // The buffer goes back with the stream; the listener must not hear the stream's end.
  held_ = nullptr;
  listener_.remove();
}

bool VideoStream::connect(std::string& error) {
  if (!stream_) {
    error = "cannot make a PipeWire stream";
    return false;
  }
  // The pods live in this stack buffer, which only has to last through pw_stream_connect.
  uint8_t space[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
  std::vector<const spa_pod*> params = consumerFormatParams(builder, wishes_.maxFrameRate);
  const int result =
      pw_stream_connect(stream_.get(), PW_DIRECTION_INPUT, nodeId_,
                        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                     PW_STREAM_FLAG_DONT_RECONNECT),
                        params.data(), static_cast<uint32_t>(params.size()));
  if (result < 0) {
    error = "cannot connect to screen stream " + std::to_string(number_) + " (node " +
            std::to_string(nodeId_) + "): " + spa_strerror(result);
    return false;
  }
  return true;
}

void VideoStream::fail(std::string why) {
  // Only the first fault is kept, and onNews_ runs once for it so a waiter wakes to see it.
  if (!fault_.empty()) return;
  fault_ = std::move(why);
  dropPicture();
  onNews_();
}

void VideoStream::onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  auto* self = static_cast<VideoStream*>(data);
  const std::string name = "screen stream " + std::to_string(self->number_);
  if (state == PW_STREAM_STATE_ERROR)
    self->fail(name + " failed: " + (error != nullptr ? error : "unknown error"));
  else if (state == PW_STREAM_STATE_UNCONNECTED)
    self->fail(name + " was disconnected");
}

void VideoStream::onParamChanged(void* data, uint32_t id, const spa_pod* param) {
  auto* self = static_cast<VideoStream*>(data);
  if (id != SPA_PARAM_Format || param == nullptr) return;
  std::string reason;
  std::optional<VideoFormat> format = parseVideoFormat(param, reason);
  if (!format) {
    self->fail("screen stream " + std::to_string(self->number_) + ": " + reason);
    return;
  }
  if (self->format_ && (self->format_->width != format->width || self->format_->height != format->height ||
                        self->format_->order != format->order)) {
    // A new size or layout: the next picture replaces all of this one.
    self->dropPicture();
    self->damage_.clear();
    self->damageKnown_ = false;
  } else if (self->held_ != nullptr) {
    self->keepHeldPicture();
  }
  self->format_ = format;
  uint8_t space[2048];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
  // Buffer params go out only once a format is settled, as an answer to the producer's choice.
  std::vector<const spa_pod*> params = consumerBufferParams(builder, self->wishes_.cursorAsMetadata);
  pw_stream_update_params(self->stream_.get(), params.data(), static_cast<uint32_t>(params.size()));
  self->onNews_();
}

void VideoStream::onRemoveBuffer(void* data, pw_buffer* buffer) {
  auto* self = static_cast<VideoStream*>(data);
  if (self->held_ == buffer) self->keepHeldPicture();
}

void VideoStream::onProcess(void* data) { static_cast<VideoStream*>(data)->process(); }

void VideoStream::giveBack(pw_buffer*& buffer) {
  pw_stream_queue_buffer(stream_.get(), buffer);
  buffer = nullptr;
}

void VideoStream::keepHeldPicture() {
  const std::size_t rowBytes = std::size_t(heldPicture_.width) * 4;
  // Rows are packed tightly in kept_. A 1920x1080 picture takes 7680 × 1080 = 8294400 bytes, and
  // its stride becomes 7680.
  kept_.resize(rowBytes * std::size_t(heldPicture_.height));
  for (int y = 0; y < heldPicture_.height; ++y)
    std::memcpy(kept_.data() + std::size_t(y) * rowBytes,
                heldPicture_.firstRow + std::size_t(y) * heldPicture_.stride, rowBytes);
  heldPicture_.firstRow = kept_.data();
  heldPicture_.stride = rowBytes;
  // The buffer is on its way out; it is not given back.
  held_ = nullptr;
  pictureKept_ = true;
}

void VideoStream::dropPicture() {
  if (held_ != nullptr) giveBack(held_);
  // kept_ keeps its memory for the next copy; only this flag says whether it holds a picture.
  pictureKept_ = false;
}

void VideoStream::addDamage(const spa_buffer& buffer, const BufferPicture& picture) {
  // Once unknown, the damage stays unknown until the next picture is taken.
  if (!damageKnown_) return;
  if (!readBufferDamage(buffer, picture, damage_)) {
    damageKnown_ = false;
    damage_.clear();
    return;
  }
  // Damage from several skipped buffers adds up here. Past 64 rectangles it collapses into one
  // box; for example, 70 small rects spread over rows 10 to 900 become one rect covering rows 10
  // to 900.
  if (damage_.size() > kMaxDamageRects) {
    const ScreenRect box = boundingBox(damage_);
    damage_.assign(1, box);
  }
}

void VideoStream::process() {
  bool news = false;
  while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream_.get())) {
    const spa_buffer& spa = *buffer->buffer;
    // Cursor meta is read before the fault and format checks, so cursor changes still count while
    // no picture can be read.
    if (wishes_.cursorAsMetadata) {
      const CursorChange change = readCursorMeta(spa, cursor_, counters_.lastSerial);
      if (change.moved || change.newImage) {
        // lastNews is shared by every stream of the screen, so comparing cursorNews() values tells
        // which stream's cursor changed last.
        cursorNews_ = ++counters_.lastNews;
        news = true;
      }
    }
    if (!fault_.empty() || !format_) {
      pw_stream_queue_buffer(stream_.get(), buffer);
      continue;
    }
    BufferPicture picture = readBufferPicture(spa, *format_);
    if (picture.kind != BufferPicture::Kind::Picture) {
      pw_stream_queue_buffer(stream_.get(), buffer);
      if (picture.kind == BufferPicture::Kind::Broken)
        fail("screen stream " + std::to_string(number_) + " sent " + picture.fault);
      continue;
    }
    // This picture's damage joins that of the picture it replaces, which dropPicture gives back
    // untaken.
    addDamage(spa, picture);
    dropPicture();
    held_ = buffer;
    heldPicture_ = std::move(picture);
    news = true;
  }
  if (news) onNews_();
}

void VideoStream::takePicture(
    const std::function<void(const BufferPicture&, const std::vector<ScreenRect>* damage)>& apply) {
  if (!hasNewPicture()) return;
  apply(heldPicture_, damageKnown_ ? &damage_ : nullptr);
  dropPicture();
  damage_.clear();
  // From here, damage counts from the picture just taken. Before the first take it is unknown, so
  // the first picture is compared row by row.
  damageKnown_ = true;
}

}  // namespace ostrel::platform
