#pragma once

#include <spa/pod/builder.h>
#include <spa/pod/pod.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::platform {

// The four-byte layouts we read from shared memory; the fourth byte (padding
// or alpha) is dropped, as a screen is opaque.
enum class PixelOrder { Bgrx, Rgbx };

struct VideoFormat {
  PixelOrder order = PixelOrder::Bgrx;
  int width = 0;
  int height = 0;
};

// What a consumer stream offers: BGRx, RGBx, BGRA and RGBA of any size,
// without a DMA-BUF modifier, at any frame rate from variable (0/1) up, and
// at most `maxFrameRate` frames a second where the producer honours a
// maximum (0: no wish).
std::vector<const spa_pod*> consumerFormatParams(spa_pod_builder& builder, int maxFrameRate);

// Shared-memory buffers, and the metas we read where the producer has them:
// Header, VideoCrop, VideoDamage, and Cursor when `cursorAsMetadata`.
std::vector<const spa_pod*> consumerBufferParams(spa_pod_builder& builder, bool cursorAsMetadata);

// The format the producer settled on, or a reason when we cannot read it.
std::optional<VideoFormat> parseVideoFormat(const spa_pod* format, std::string& reason);

}  // namespace ostrel::platform
