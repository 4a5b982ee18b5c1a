#pragma once

#include <cstdint>
#include <span>

namespace ostrel::video {

// Sets the duration of an animated WebP's last frame so the frames add up to
// `totalMs`. FFmpeg 5.1's libwebp_anim wrapper does not tell libwebp when the
// animation ends, and libwebp then gives the last frame the average duration.
// Changes nothing in a file it cannot read as an animation, or when the
// frames before the last already reach the total.
void setWebpLength(std::span<uint8_t> webp, int64_t totalMs);

}  // namespace ostrel::video
