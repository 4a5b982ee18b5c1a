/*
 * Builds libavfilter graphs for GIF colour reduction. One graph runs a buffer source through
 * palettegen into a buffer sink to collect a palette; a second feeds frames and the palette into
 * paletteuse. Each open() creates its graph, adds the filters in order, links and configures them;
 * frames then go in through the source and come out of the sink. The collector must see every
 * frame and then finish() before the mapper can open with its palette.
 */
#include "export/PaletteFilter.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace ostrel::video {

namespace {

// A picture source of the graph: frames of `width` × `height` in `format`, times in ms.
AVFilterContext* addSource(AVFilterGraph& graph, const char* name, int width, int height,
                           AVPixelFormat format, std::string& error) {
  // The buffer source takes the pixel format as the enum's number.
  const std::string args = "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                           ":pix_fmt=" + std::to_string(format) + ":time_base=1/1000:pixel_aspect=1/1";
  AVFilterContext* source = nullptr;
  if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), name, args.c_str(), nullptr,
                                   &graph) < 0) {
    error = "the picture filters of this FFmpeg do not start";
    return nullptr;
  }
  return source;
}

AVFilterContext* addFilter(AVFilterGraph& graph, const char* filter, const char* args, std::string& error) {
  const AVFilter* kind = avfilter_get_by_name(filter);
  AVFilterContext* context = nullptr;
  // The instance is named after its kind, so each kind appears once in a graph.
  if (!kind || avfilter_graph_create_filter(&context, kind, filter, args, nullptr, &graph) < 0) {
    error = std::string("this FFmpeg has no working ") + filter + " filter, which GIF files need";
    return nullptr;
  }
  return context;
}

bool configure(AVFilterGraph& graph, std::string& error) {
  if (const int status = avfilter_graph_config(&graph, nullptr); status < 0) {
    error = "the GIF palette filters do not start: " + ffmpegError(status);
    return false;
  }
  return true;
}

bool feed(AVFilterContext* source, AVFrame* frame, std::string& error) {
  // KEEP_REF lets the graph take its own reference and leaves the caller's frame untouched.
  if (const int status = av_buffersrc_add_frame_flags(source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
      status < 0) {
    error = "the GIF palette filters failed: " + ffmpegError(status);
    return false;
  }
  return true;
}

}  // namespace

bool PaletteCollector::open(int width, int height, std::string& error) {
  graph_.reset(avfilter_graph_alloc());
  if (!graph_) {
    error = "no memory for the GIF palette filters";
    return false;
  }
  source_ = addSource(*graph_, "frames", width, height, AV_PIX_FMT_BGRA, error);
  // Each step runs only when the one before succeeded, so `error` holds the first failure.
  AVFilterContext* counter =
      source_
          ? addFilter(*graph_, "palettegen", "max_colors=256:reserve_transparent=1:stats_mode=full", error)
          : nullptr;
  sink_ = counter ? addFilter(*graph_, "buffersink", nullptr, error) : nullptr;
  if (!sink_) return false;
  if (avfilter_link(source_, 0, counter, 0) < 0 || avfilter_link(counter, 0, sink_, 0) < 0) {
    error = "the GIF palette filters do not connect";
    return false;
  }
  return configure(*graph_, error);
}

bool PaletteCollector::add(AVFrame& frame, std::string& error) { return feed(source_, &frame, error); }

FramePtr PaletteCollector::finish(std::string& error) {
  // A null frame ends the stream; palettegen gives its palette only then, so one read from the
  // sink gets it.
  if (!feed(source_, nullptr, error)) return nullptr;
  FramePtr palette(av_frame_alloc());
  if (!palette) {
    error = "no memory for the palette";
    return nullptr;
  }
  if (const int status = av_buffersink_get_frame(sink_, palette.get()); status < 0) {
    error = "no GIF palette came out of the filters: " + ffmpegError(status);
    return nullptr;
  }
  return palette;
}

bool PaletteMapper::open(int width, int height, AVFrame& palette, std::string& error) {
  graph_.reset(avfilter_graph_alloc());
  mapped_.reset(av_frame_alloc());
  if (!graph_ || !mapped_) {
    error = "no memory for the GIF palette filters";
    return false;
  }
  source_ = addSource(*graph_, "frames", width, height, AV_PIX_FMT_BGRA, error);
  // The palette gets its own source, named apart from the frames' one.
  AVFilterContext* colours = source_ ? addSource(*graph_, "palette", palette.width, palette.height,
                                                 static_cast<AVPixelFormat>(palette.format), error)
                                     : nullptr;
  AVFilterContext* mapper =
      colours ? addFilter(*graph_, "paletteuse", "dither=none:diff_mode=rectangle", error) : nullptr;
  sink_ = mapper ? addFilter(*graph_, "buffersink", nullptr, error) : nullptr;
  if (!sink_) return false;
  if (avfilter_link(source_, 0, mapper, 0) < 0 || avfilter_link(colours, 0, mapper, 1) < 0 ||
      avfilter_link(mapper, 0, sink_, 0) < 0) {
    error = "the GIF palette filters do not connect";
    return false;
  }
  if (!configure(*graph_, error)) return false;
  // The one palette holds for every frame, from the first on.
  palette.pts = 0;
  return feed(colours, &palette, error) && feed(colours, nullptr, error);
}

bool PaletteMapper::map(AVFrame* frame, const std::function<bool(AVFrame&)>& take, std::string& error) {
  if (!feed(source_, frame, error)) return false;
  // Drains every frame the filter has ready.
  for (;;) {
    const int status = av_buffersink_get_frame(sink_, mapped_.get());
    // EAGAIN means the filter needs more input; EOF means it has given everything after the end
    // was fed.
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
    if (status < 0) {
      error = "the GIF palette filters failed: " + ffmpegError(status);
      return false;
    }
    const bool taken = take(*mapped_);
    // Unreferenced after `take` returns, so mapped_ can take the next frame.
    av_frame_unref(mapped_.get());
    if (!taken) return false;
  }
}

}  // namespace ostrel::video
