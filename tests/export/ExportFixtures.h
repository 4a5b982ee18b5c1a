/*
 * Builds a small desktop recording in memory and on disk, replays it through the player's own
 * FrameDecoder to get reference pictures, and decodes exported files with FFmpeg so the two can be
 * compared. sceneStream produces the record stream; writeScene packs it with a config and an
 * optional tone into a zip archive; scenePicture rebuilds the same stream and applies every frame
 * up to a time. decodeFile turns an exported file's video into timed BGRA pictures, and psnr
 * scores one picture against another. readWebpAnimation reads an animated WebP's canvas size and
 * frame durations straight from its chunks.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codec/StreamFormat.h"
#include "platform/zip/ZipWriter.h"
#include "playback/FrameDecoder.h"
#include "playback/FrameRecordReader.h"
#include "support/ScratchFolder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

// A small recording made here, and the exported files decoded with FFmpeg's
// own decoders, to compare pictures and times.
namespace ostrel::video::testing {

namespace fs = std::filesystem;
using Pixel = std::function<uint32_t(int x, int y)>;  // 0xRRGGBB

// A bottom-up 32-bit bitmap region, as the recorder writes them.
inline std::vector<uint8_t> bmpRegion(int width, int height, const Pixel& pixel) {
  // Starts with the 54 zeroed bytes of a 14-byte file header and a 40-byte info header; the pixel
  // rows follow directly, which is why offset 10 gets 54.
  std::vector<uint8_t> out(54, 0);
  // Writes `v` little-endian, low byte first, at byte `at`.
  const auto put32 = [&](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B', out[1] = 'M';
  // Stores the pixel bytes alone, e.g. 161 × 91 × 4 = 58604.
  put32(2, static_cast<uint32_t>(width * height * 4));
  // Info header size 40, then the width and a positive height, which marks the rows as bottom-up.
  put32(10, 54), put32(14, 40), put32(18, static_cast<uint32_t>(width)), put32(22, static_cast<uint32_t>(height));
  // One plane and 32 bits a pixel; the compression field stays zero, so the pixels are
  // uncompressed.
  out[26] = 1, out[28] = 32;
  // The last row goes first, to match the bottom-up height.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t rgb = pixel(x, y);
      // Byte order is blue, green, red, then a zero fourth byte.
      out.insert(out.end(), {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                             static_cast<uint8_t>(rgb >> 16), 0});
    }
  }
  return out;
}

// A desktop of `width` × `height`: a page of dark "text" lines on white in
// the first frame, then a coloured window moving a few pixels every third
// frame, still ticks between; `frames` ticks of `periodMs`.
struct DesktopScene {
  int width = 161;  // odd on purpose: 4:2:0 pads it
  int height = 91;
  // With 40 ticks, the window moves on ticks 3, 6, …, 39, which makes 13 moves.
  int frames = 40;
  int periodMs = 100;
};

inline void writeBytes(const fs::path& path, const std::string& bytes) {
  ostrel::testing::writeFileBytes(path, bytes);
}

// Each tick becomes one frame closed by FRAME_SEPARATOR, so a still tick is an empty frame.
inline std::string sceneStream(const DesktopScene& scene) {
  std::vector<uint8_t> stream;
  const auto page = [](int x, int y) -> uint32_t {
    // Ink fills rows 3–7 of every 12-pixel line, broken by a blank 3-pixel column wherever (x / 3
    // + y / 12) is a multiple of 7.
    const bool ink = (y % 12) >= 3 && (y % 12) < 8 && ((x / 3 + y / 12) % 7) != 0;
    return ink ? 0x202020 : 0xF4F4F0;
  };
  for (int frame = 0; frame < scene.frames; ++frame) {
    if (frame == 0) codec::appendRegionRecord(stream, 0, 0, bmpRegion(scene.width, scene.height, page));
    // Tick 0 only paints the page; the window first appears at tick 3.
    if (frame > 0 && frame % 3 == 0) {
      const int step = frame / 3;
      // Positions wrap inside the room left for a 40 × 30 window, e.g. step 2 on 161 × 91 gives
      // (14, 6).
      const int x = (step * 7) % (scene.width - 40), y = (step * 3) % (scene.height - 30);
      // At step 1 this is (0, 0), where no window was drawn; repainting the page there changes
      // nothing.
      const int oldX = ((step - 1) * 7) % (scene.width - 40), oldY = ((step - 1) * 3) % (scene.height - 30);
      // The page where the window was, then the window.
      codec::appendRegionRecord(stream, static_cast<int16_t>(oldX), static_cast<int16_t>(oldY),
                                bmpRegion(40, 30, [&](int px, int py) { return page(px + oldX, py + oldY); }));
      codec::appendRegionRecord(stream, static_cast<int16_t>(x), static_cast<int16_t>(y),
                                bmpRegion(40, 30, [&](int px, int py) {
                                  // A blue title bar over the top 6 rows, then a light body with
                                  // dark dots wherever (px + py) is a multiple of 9.
                                  return py < 6 ? 0x2050C0u : (px + py) % 9 == 0 ? 0x303030u : 0xE0E8F8u;
                                }));
    }
    // Appended on every tick, including ticks with no records, so frame count and tick count stay
    // equal.
    stream.insert(stream.end(), codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end());
  }
  return {stream.begin(), stream.end()};
}

// A PCM WAVE of a 440 Hz tone, 16-bit mono at 8000 samples a second.
inline std::string toneWave(int milliseconds) {
  // Whole samples only, e.g. 4000 ms gives 32000.
  const int samples = 8000 * milliseconds / 1000;
  // The four dots hold the place of the RIFF size, which is patched in once the length is known.
  std::string out = "RIFF....WAVEfmt ";
  const auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  // Format chunk: size 16, PCM, one channel, 8000 Hz, 16000 bytes a second, 2-byte blocks, 16 bits
  // a sample.
  put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
  out += "data";
  put(static_cast<uint32_t>(samples * 2), 4);
  // An amplitude of 8000 out of 32767; the int16 to uint16 cast keeps negative samples in two's
  // complement.
  for (int i = 0; i < samples; ++i)
    put(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 8000.0))), 2);
  // The RIFF size counts everything after its own 8 bytes of tag and size.
  const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(riffSize >> (8 * i));
  return out;
}

// Writes the recording of `scene` (with a sound of the same length when asked) into `folder`.
inline fs::path writeScene(const fs::path& folder, const DesktopScene& scene, bool withSound = false,
                           const std::string& name = "scene.ORec") {
  writeBytes(folder / "data", sceneStream(scene));
  // [视频设置] 周期=N in GBK
  writeBytes(folder / "config", "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=" +
                                    std::to_string(scene.periodMs) + "\r\n");
  // The data and config pieces always go in, under these member names.
  std::vector<platform::ZipMemberSource> members = {{"录制文件Temp", folder / "data"}, {"Config", folder / "config"}};
  if (withSound) {
    // As long as the pictures, e.g. 40 ticks of 100 ms gives 4000 ms of tone.
    writeBytes(folder / "music", toneWave(scene.frames * scene.periodMs));
    members.push_back({"Music", folder / "music"});
  }
  platform::writeZipArchive(folder / name, members);
  return folder / name;
}

// Rows of `width` pixels, 4 bytes each, top row first, with no padding between rows.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
};

// The player's picture of `scene` at `ms` into the recording: every record shown by then applied.
inline Picture scenePicture(const DesktopScene& scene, int64_t ms) {
  const std::string stream = sceneStream(scene);
  playback::FrameDecoder decoder;
  decoder.Init(scene.width, scene.height, false, 6);
  std::size_t start = 0;
  // Frame n is applied when its start n × periodMs is at or before `ms`, e.g. 250 ms at 100 ms
  // applies frames 0, 1 and 2.
  for (int64_t frame = 0; frame * scene.periodMs <= ms && frame < scene.frames; ++frame) {
    // Every frame, empty or not, ends in a separator, so the search always finds the end of the
    // frame being applied.
    const std::size_t end = stream.find(std::string(codec::FRAME_SEPARATOR.begin(), codec::FRAME_SEPARATOR.end()), start);
    decoder.ApplyFrame({reinterpret_cast<const uint8_t*>(stream.data()) + start, end - start});
    start = end + codec::FRAME_SEPARATOR.size();
  }
  const auto bytes = decoder.backBuffer().bytes();
  return {scene.width, scene.height, {bytes.begin(), bytes.end()}};
}

// PSNR over the colour channels of the `width` × `height` top-left part both pictures share.
inline double psnr(const Picture& a, const Picture& b, int width, int height) {
  double sum = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Each picture is indexed with its own width as the stride, so a padded 162-wide picture
        // lines up with a 161-wide one; channel 3 (alpha) is skipped.
        const double d = static_cast<double>(a.bgra[(static_cast<std::size_t>(y) * a.width + x) * 4 + c]) -
                         static_cast<double>(b.bgra[(static_cast<std::size_t>(y) * b.width + x) * 4 + c]);
        sum += d * d;
      }
    }
  }
  const double mse = sum / (3.0 * width * height);
  // Identical pictures score 99 rather than dividing by zero; an MSE of 1 gives about 48.1 dB.
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct DecodedFrame {
  int64_t ms = 0;
  Picture picture;
};

struct DecodedFile {
  bool opened = false;
  std::vector<DecodedFrame> frames;
  AVCodecID videoCodec = AV_CODEC_ID_NONE;
  AVCodecID audioCodec = AV_CODEC_ID_NONE;
  int64_t audioMs = 0;  // end of the last sound packet
  std::vector<int64_t> keyFrameMs;
};

// Every picture of `file`'s video stream as BGRA, with its time.
inline DecodedFile decodeFile(const fs::path& file) {
  // `opened` stays false unless a video stream is found and read through to the end.
  DecodedFile result;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return result;
  avformat_find_stream_info(format, nullptr);
  const int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  // The sound codec is recorded even when there is no video stream.
  if (audioIndex >= 0) result.audioCodec = format->streams[audioIndex]->codecpar->codec_id;
  if (videoIndex < 0) {
    avformat_close_input(&format);
    return result;
  }
  AVStream* stream = format->streams[videoIndex];
  result.videoCodec = stream->codecpar->codec_id;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, stream->codecpar);
  avcodec_open2(context, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Drains every frame the decoder has ready, so one packet may yield no frame or several.
  const auto take = [&] {
    while (avcodec_receive_frame(context, frame) >= 0) {
      DecodedFrame out;
      // Converted from the stream's time base to milliseconds.
      out.ms = av_rescale_q(frame->best_effort_timestamp, stream->time_base, {1, 1000});
      out.picture.width = frame->width;
      out.picture.height = frame->height;
      out.picture.bgra.resize(static_cast<std::size_t>(frame->width) * frame->height * 4);
      // A conversion context is made and freed for each frame, so each frame's own size and format
      // are used.
      SwsContext* convert = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                           frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr,
                                           nullptr, nullptr);
      uint8_t* planes[1] = {out.picture.bgra.data()};
      const int strides[1] = {frame->width * 4};
      sws_scale(convert, frame->data, frame->linesize, 0, frame->height, planes, strides);
      sws_freeContext(convert);
      result.frames.push_back(std::move(out));
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == videoIndex) {
      // Key frames are counted from packet flags, in packet order, using their pts.
      if (packet->flags & AV_PKT_FLAG_KEY)
        result.keyFrameMs.push_back(av_rescale_q(packet->pts, stream->time_base, {1, 1000}));
      avcodec_send_packet(context, packet);
      take();
    } else if (packet->stream_index == audioIndex) {
      const AVRational base = format->streams[audioIndex]->time_base;
      // Keeps the latest end (pts plus duration) of any sound packet.
      result.audioMs = std::max(result.audioMs, av_rescale_q(packet->pts + packet->duration, base, {1, 1000}));
    }
    av_packet_unref(packet);
  }
  // An empty packet flushes the decoder, so frames it still holds back are collected too.
  avcodec_send_packet(context, nullptr);
  take();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  result.opened = true;
  return result;
}

// An animated WebP's frames and their durations, read from its chunks
// (FFmpeg 5.1 decodes no animated WebP).
struct WebpAnimation {
  int width = 0;
  int height = 0;
  std::vector<int> durations;
};
inline WebpAnimation readWebpAnimation(const fs::path& file) {
  const std::string bytes = ostrel::testing::readFileBytes(file);
  WebpAnimation result;
  const auto le = [&bytes](std::size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    return v;
  };
  // Anything shorter than a RIFF/WEBP header, or not one, gives an empty result.
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WEBP") != 0) return result;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string tag = bytes.substr(at, 4);
    const uint32_t size = le(at + 4, 4);
    if (tag == "VP8X" && size >= 10) {
      // VP8X stores canvas width and height minus one as 24-bit fields at payload offsets 4 and 7,
      // so a stored 160 gives 161.
      result.width = static_cast<int>(le(at + 12, 3)) + 1;
      result.height = static_cast<int>(le(at + 15, 3)) + 1;
    }
    // Each ANMF chunk's 24-bit frame duration, in ms, is at payload offset 12.
    if (tag == "ANMF" && size >= 16) result.durations.push_back(static_cast<int>(le(at + 8 + 12, 3)));
    // Chunks are padded to an even size, so an odd size skips one extra byte.
    at += 8 + size + (size & 1);
  }
  return result;
}

}  // namespace ostrel::video::testing
