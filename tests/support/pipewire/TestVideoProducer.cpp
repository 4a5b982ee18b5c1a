/*
 * Runs a PipeWire video source that drives its own graph on a thread loop. The test thread changes
 * the picture, damage list and cursor in Impl under the loop's lock. A timer armed at the frame
 * rate triggers process cycles, and tick answers each cycle by dequeuing a buffer, writing pixels
 * or an empty chunk plus header, damage and cursor metas, queuing it and clearing the change
 * flags. onStateChanged arms or disarms the timer and records the node id and errors.
 * onParamChanged answers a negotiated format with buffer and meta parameters. Waiting methods
 * sleep until the loop signals.
 */
#include "support/pipewire/TestVideoProducer.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/pipewire/PipeWireHandles.h"

namespace ostrel::test {

using platform::PwContext;
using platform::PwCore;
using platform::PwStream;
using platform::SpaListener;
using platform::ThreadLoop;

namespace {

// Once damage reaches this many rectangles, writeDamage sends one whole-screen rectangle instead.
constexpr int kDamageRegions = 16;
constexpr int kCursorSide = 64;
// Room for the cursor struct, then the bitmap header, then a 64×64 bitmap at 4 bytes a pixel,
// which is 16384 pixel bytes.
constexpr uint32_t kCursorMetaSize =
    sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + kCursorSide * kCursorSide * 4;

}  // namespace

// Public methods read and write these fields under ThreadLoop::Lock, while the callbacks run on
// the loop thread itself.
struct TestVideoProducer::Impl {
  // Stopping the loop first means no callback runs during teardown. The stream goes before the
  // core and the core before the context, the reverse of the order in which they were made.
  ~Impl() {
    loop.stop();
    if (timer != nullptr) pw_loop_destroy_source(loop.loop(), timer);
    listener.remove();
    stream.reset();
    core.reset();
    context.reset();
  }

  // Lock held from here on.
  bool waitUntil(std::chrono::milliseconds timeout, const auto& done) {
    // The deadline is fixed once, so a wake-up that leaves done() false only waits out what
    // remains.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      timespec until;
      pw_thread_loop_get_time(loop.get(), &until, left.count());
      // The timed wait gives up the lock until pw_thread_loop_signal or the deadline, then done()
      // is checked again.
      pw_thread_loop_timed_wait_full(loop.get(), &until);
    }
    return true;
  }

  static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* message) {
    auto* self = static_cast<Impl*>(data);
    if (state == PW_STREAM_STATE_ERROR) self->error = message != nullptr ? message : "stream error";
    // The id is taken in paused as well as streaming, so waitUntilReady can succeed before any
    // consumer links.
    if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)
      self->nodeId = pw_stream_get_node_id(self->stream.get());
    // started is true only on the change into streaming, so a consumer that links, or streams
    // again after a pause, gets the whole picture and cursor anew.
    const bool started = state == PW_STREAM_STATE_STREAMING && !self->streaming;
    self->streaming = state == PW_STREAM_STATE_STREAMING;
    if (started) self->showAllAgain();
    // first fires the timer 1 ns from now. At 25 fps the interval is 1e9/25 = 40 000 000 ns.
    // Outside streaming both are null, which disarms the timer.
    timespec first{0, 1}, interval{0, 1'000'000'000 / self->options.frameRate};
    pw_loop_update_timer(self->loop.loop(), self->timer, self->streaming ? &first : nullptr,
                         self->streaming ? &interval : nullptr, false);
    // Wakes any waitUntil so it checks nodeId and error again.
    pw_thread_loop_signal(self->loop.get(), false);
  }

  static void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<Impl*>(data);
    if (id != SPA_PARAM_Format || param == nullptr) return;
    // 4 bytes a pixel. With the default 64×48 this gives a stride of 256 and a buffer size of
    // 256×48 = 12288 bytes.
    const int stride = self->options.width * 4;
    uint8_t space[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(space, sizeof space);
    std::vector<const spa_pod*> params;
    // 4 buffers are preferred and 2 to 8 allowed, each with one plane, in memfd memory only.
    params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(stride * self->options.height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd))));
    // Without metas only the buffer parameters go out, so the buffers carry no header, damage or
    // cursor meta, and the meta-writing steps in tick find nothing to fill.
    if (self->options.withMetas) {
      const auto meta = [&](uint32_t type, int size) {
        params.push_back(static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                                       SPA_POD_Id(type), SPA_PARAM_META_size, SPA_POD_Int(size))));
      };
      meta(SPA_META_Header, sizeof(spa_meta_header));
      meta(SPA_META_VideoDamage, sizeof(spa_meta_region) * kDamageRegions);
      meta(SPA_META_Cursor, kCursorMetaSize);
    }
    pw_stream_update_params(self->stream.get(), params.data(), static_cast<uint32_t>(params.size()));
    // A new format means a fresh set-up, so the next buffer carries everything.
    self->showAllAgain();
  }

  // A new consumer (or one that starts again) gets the whole picture and
  // cursor, as from a compositor.
  void showAllAgain() {
    pictureChanged = wholeChanged = cursorChanged = true;
    // With no cursor image set there is no bitmap to send.
    bitmapNew = !cursorArgb.empty();
  }

  // As the driver of its graph, the producer fills its buffers inside a
  // cycle it starts: one queued outside a cycle waits for the next. A
  // buffer sent before the consumer has joined the graph also waits on the
  // port for the next cycle, so with idle cycles off it may wait for the
  // next change.
  static void onTimer(void* data, uint64_t) {
    auto* self = static_cast<Impl*>(data);
    // With idle cycles, every tick starts a cycle. Otherwise a cycle starts only when the producer
    // is not still and something has changed. tick checks the same things again, so an idle cycle
    // sends no buffer.
    if (self->stream && self->streaming && (self->options.idleCycles || (!self->still && self->hasNews())))
      pw_stream_trigger_process(self->stream.get());
  }

  // Without metas a consumer cannot learn what changed, so every tick counts as news and the
  // picture repeats at the frame rate.
  bool hasNews() const { return pictureChanged || !options.withMetas || cursorChanged || bitmapNew; }
  static void onProcess(void* data) { static_cast<Impl*>(data)->tick(); }

  // picture holds 0x00RRGGBB. 0x00112233 becomes the bytes 33 22 11 EE in BGRx and 11 22 33 EE in
  // RGBx.
  void writePicture(spa_buffer& buffer) {
    auto* out = static_cast<uint8_t*>(buffer.datas[0].data);
    for (std::size_t i = 0; i < picture.size(); ++i) {
      const uint32_t rgb = picture[i];
      const uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), b = uint8_t(rgb);
      uint8_t* p = out + 4 * i;
      p[0] = options.rgbx ? r : b;
      p[1] = g;
      p[2] = options.rgbx ? b : r;
      p[3] = 0xee;  // padding a consumer must ignore
    }
    const uint32_t bytes = uint32_t(picture.size() * 4);
    spa_chunk& chunk = *buffer.datas[0].chunk;
    chunk.offset = 0;
    // The shortfall is clamped to the picture size. For example, 12288 bytes short by 100 claims
    // 12188, and any shortfall over 12288 claims 0.
    chunk.size = bytes - std::min(bytes, options.chunkShortBy);
    chunk.stride = options.withMetas ? options.width * 4 : 0;
    chunk.flags = 0;
  }

  void writeDamage(spa_buffer& buffer, bool pixels) {
    spa_meta* meta = spa_buffer_find_meta(&buffer, SPA_META_VideoDamage);
    if (meta == nullptr) return;
    std::vector<ScreenRect> rects;
    // Damage goes only with pixels, so a cursor-only buffer sends an empty list. Painted areas are
    // stored unclipped, so a rectangle may reach past the screen.
    if (pixels)
      rects = wholeChanged || damage.size() >= kDamageRegions
                  ? std::vector<ScreenRect>{{0, 0, options.width, options.height}}
                  : damage;
    spa_meta_region* region = static_cast<spa_meta_region*>(meta->data);
    // room is how many rectangles the consumer's meta holds. With 16 slots and 3 rectangles, slots
    // 0–2 are filled and slot 3 gets the all-zero region that ends the list.
    const std::size_t room = meta->size / sizeof(spa_meta_region);
    std::size_t i = 0;
    for (; i < rects.size() && i < room; ++i)
      region[i].region =
          SPA_REGION(rects[i].left, rects[i].top, uint32_t(rects[i].width()), uint32_t(rects[i].height()));
    if (i < room) region[i].region = SPA_REGION(0, 0, 0, 0);
  }

  void writeCursor(spa_buffer& buffer) {
    spa_meta* meta = spa_buffer_find_meta(&buffer, SPA_META_Cursor);
    // A meta too small for spa_meta_cursor gets nothing written.
    if (meta == nullptr || meta->size < sizeof(spa_meta_cursor)) return;
    auto* cursor = static_cast<spa_meta_cursor*>(meta->data);
    // id 0 means no cursor. A visible cursor always uses id 1.
    cursor->id = cursorVisible ? 1 : 0;
    cursor->flags = 0;
    cursor->position = SPA_POINT(cursorX, cursorY);
    cursor->hotspot = SPA_POINT(hotX, hotY);
    // bitmap_offset 0 means no bitmap, unless a new image fits below.
    cursor->bitmap_offset = 0;
    const std::size_t bytes = cursorArgb.size() * 4;
    // A 64×64 image needs 16384 bytes after both headers, exactly what kCursorMetaSize asks for. A
    // larger image is not sent.
    if (!bitmapNew || meta->size < sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + bytes) return;
    // The layout is the cursor struct, then the bitmap header right after it, then the pixels
    // right after that header.
    cursor->bitmap_offset = sizeof(spa_meta_cursor);
    auto* bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, spa_meta_bitmap);
    bitmap->format = SPA_VIDEO_FORMAT_BGRA;  // 0xAARRGGBB in little-endian memory
    bitmap->size = SPA_RECTANGLE(uint32_t(cursorWidth), uint32_t(cursorHeight));
    bitmap->stride = cursorWidth * 4;
    bitmap->offset = sizeof(spa_meta_bitmap);
    std::memcpy(SPA_PTROFF(bitmap, bitmap->offset, void), cursorArgb.data(), bytes);
  }

  void tick() {
    // While still, even a cycle the graph starts sends nothing, and changes pile up until resume.
    if (!stream || !streaming || still) return;
    if (!hasNews()) return;
    // Without metas, pixels go out every time for the same reason as in hasNews.
    const bool pixels = pictureChanged || !options.withMetas;
    pw_buffer* b = pw_stream_dequeue_buffer(stream.get());
    if (b == nullptr) return;  // the consumer holds them all: try again next tick
    spa_buffer& buffer = *b->buffer;
    // An unmapped buffer is given back unused and the change flags stay set, so a later cycle
    // tries again.
    if (buffer.datas[0].data == nullptr) {
      pw_stream_queue_buffer(stream.get(), b);
      return;
    }
    if (pixels) {
      writePicture(buffer);
      ++pictures;
    } else {
      // A chunk size of 0 marks a buffer that carries only cursor data.
      buffer.datas[0].chunk->size = 0;
    }
    if (auto* header = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)))) {
      header->flags = 0;
      // seq is the number of buffers sent before this one, so it runs 0, 1, 2 and so on.
      header->seq = sent;
      header->pts = -1;
    }
    writeDamage(buffer, pixels);
    writeCursor(buffer);
    // Counted before it goes: a consumer may see it before this thread runs on.
    ++sent;
    pw_stream_queue_buffer(stream.get(), b);
    // Every change since the last buffer is now in this one, so the flags and damage start over.
    pictureChanged = wholeChanged = cursorChanged = bitmapNew = false;
    damage.clear();
    // Wakes waitForBuffers so it checks sent again.
    pw_thread_loop_signal(loop.get(), false);
  }

  TestVideoOptions options;
  ThreadLoop loop;
  PwContext context;
  PwCore core;
  PwStream stream;
  SpaListener listener;
  pw_stream_events events{};
  spa_source* timer = nullptr;

  std::vector<uint32_t> picture;
  std::vector<ScreenRect> damage;
  bool pictureChanged = true;
  bool wholeChanged = true;
  bool cursorVisible = false;
  bool cursorChanged = false;
  bool bitmapNew = false;
  int cursorX = 0, cursorY = 0, hotX = 0, hotY = 0, cursorWidth = 0, cursorHeight = 0;
  std::vector<uint32_t> cursorArgb;
  bool still = false;
  bool streaming = false;
  uint32_t nodeId = SPA_ID_INVALID;
  std::string error;
  uint64_t sent = 0;
  uint64_t pictures = 0;
};

TestVideoProducer::TestVideoProducer(int fd, const TestVideoOptions& options)
    : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.options = options;
  // The picture starts all black, at width × height pixels.
  s.picture.assign(std::size_t(options.width) * options.height, 0);
  platform::ensurePipeWireInitialised();
  // The fd is owned from the start, so it is closed on this early failure too.
  if (!s.loop.create("test-producer")) {
    ::close(fd);
    s.error = "no loop";
    return;
  }
  s.context.reset(pw_context_new(s.loop.loop(), nullptr, 0));
  if (s.context) s.core.reset(pw_context_connect_fd(s.context.get(), fd, nullptr, 0));
  if (!s.core) {
    s.error = "cannot connect to PipeWire";
    return;
  }
  // The timer starts disarmed. onStateChanged arms it once the stream is streaming.
  s.timer = pw_loop_add_timer(s.loop.loop(), &Impl::onTimer, &s);
  s.stream.reset(pw_stream_new(
      s.core.get(), "ostrel test producer",
      pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", "node.pause-on-idle", "false", nullptr)));
  if (!s.stream) {
    s.error = "cannot make a stream";
    return;
  }
  // events lives in Impl on the heap behind impl_, so its address stays fixed for as long as the
  // listener holds it.
  s.events.version = PW_VERSION_STREAM_EVENTS;
  s.events.state_changed = &Impl::onStateChanged;
  s.events.param_changed = &Impl::onParamChanged;
  s.events.process = &Impl::onProcess;
  pw_stream_add_listener(s.stream.get(), s.listener.hook(), &s.events, &s);
  s.listener.attached();

  uint8_t space[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(space, sizeof space);
  spa_rectangle size{uint32_t(options.width), uint32_t(options.height)};
  spa_fraction rate{uint32_t(options.frameRate), 1};
  // Only one exact format is offered: the chosen pixel order, size and frame rate, with no ranges.
  const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format, SPA_POD_Id(options.rgbx ? SPA_VIDEO_FORMAT_RGBx : SPA_VIDEO_FORMAT_BGRx),
      SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
  // DRIVER makes this node time its graph, which is why cycles come from
  // pw_stream_trigger_process. MAP_BUFFERS maps the memfd so that datas[0].data can be written in
  // tick.
  if (pw_stream_connect(s.stream.get(), PW_DIRECTION_OUTPUT, PW_ID_ANY,
                        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
                        &format, 1) < 0) {
    s.error = "cannot connect the stream";
    return;
  }
  // Callbacks begin only once the loop runs, so everything above ran on this thread alone.
  if (!s.loop.start()) s.error = "cannot start the loop";
}

TestVideoProducer::~TestVideoProducer() = default;

bool TestVideoProducer::waitUntilReady(std::chrono::milliseconds timeout) {
  ThreadLoop::Lock lock(impl_->loop);
  // An error from construction returns at once, without waiting.
  if (!impl_->error.empty()) return false;
  // The wait ends as soon as either a node id or an error appears. An error seen first still makes
  // this return false.
  if (impl_->waitUntil(timeout, [&] { return impl_->nodeId != SPA_ID_INVALID || !impl_->error.empty(); }))
    return impl_->error.empty();
  impl_->error = "the producer's node did not appear in time";
  return false;
}

uint32_t TestVideoProducer::nodeId() const {
  ThreadLoop::Lock lock(impl_->loop);
  return impl_->nodeId;
}

std::string TestVideoProducer::error() const {
  ThreadLoop::Lock lock(impl_->loop);
  return impl_->error;
}

void TestVideoProducer::show(const std::vector<uint32_t>& pixels) {
  ThreadLoop::Lock lock(impl_->loop);
  impl_->picture = pixels;
  // A shorter vector is padded with black, and a longer one is cut off.
  impl_->picture.resize(std::size_t(impl_->options.width) * impl_->options.height);
  // wholeChanged makes the next damage the whole screen, whatever paint listed.
  impl_->pictureChanged = impl_->wholeChanged = true;
}

void TestVideoProducer::paint(const ScreenRect& area, uint32_t rgb) {
  ThreadLoop::Lock lock(impl_->loop);
  Impl& s = *impl_;
  // Filling is clipped to the screen. An area from −4 to 10 on a 64-wide screen fills columns 0–9,
  // while the damage keeps the area as given.
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, s.options.height); ++y) {
    for (int x = std::max(area.left, 0); x < std::min(area.right, s.options.width); ++x)
      s.picture[std::size_t(y) * s.options.width + x] = rgb;
  }
  s.damage.push_back(area);
  s.pictureChanged = true;
}

void TestVideoProducer::setCursorImage(int width, int height, const std::vector<uint32_t>& argb, int hotX,
                                       int hotY) {
  ThreadLoop::Lock lock(impl_->loop);
  Impl& s = *impl_;
  s.cursorWidth = width;
  s.cursorHeight = height;
  s.cursorArgb = argb;
  s.hotX = hotX;
  s.hotY = hotY;
  s.cursorVisible = true;
  // bitmapNew makes the next buffer carry the image. The position and hotspot go with every cursor
  // meta.
  s.bitmapNew = s.cursorChanged = true;
}

void TestVideoProducer::moveCursor(int x, int y) {
  ThreadLoop::Lock lock(impl_->loop);
  impl_->cursorX = x;
  impl_->cursorY = y;
  // Moving the cursor also shows it again if it was hidden.
  impl_->cursorVisible = true;
  impl_->cursorChanged = true;
}

void TestVideoProducer::hideCursor() {
  ThreadLoop::Lock lock(impl_->loop);
  impl_->cursorVisible = false;
  impl_->cursorChanged = true;
}

void TestVideoProducer::goStill() {
  ThreadLoop::Lock lock(impl_->loop);
  impl_->still = true;
}

void TestVideoProducer::resume() {
  ThreadLoop::Lock lock(impl_->loop);
  impl_->still = false;
}

void TestVideoProducer::vanish() {
  ThreadLoop::Lock lock(impl_->loop);
  // The listener is removed before the stream is destroyed. With streaming false, onTimer and tick
  // leave the now-empty stream alone, though the timer stays armed.
  impl_->listener.remove();
  impl_->stream.reset();
  impl_->streaming = false;
}

uint64_t TestVideoProducer::buffersSent() const {
  ThreadLoop::Lock lock(impl_->loop);
  return impl_->sent;
}

uint64_t TestVideoProducer::picturesSent() const {
  ThreadLoop::Lock lock(impl_->loop);
  return impl_->pictures;
}

bool TestVideoProducer::waitForBuffers(uint64_t count, std::chrono::milliseconds timeout) {
  ThreadLoop::Lock lock(impl_->loop);
  // sent counts every buffer since construction, not only those sent since this call.
  return impl_->waitUntil(timeout, [&] { return impl_->sent >= count; });
}

}  // namespace ostrel::test
