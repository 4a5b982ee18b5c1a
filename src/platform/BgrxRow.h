#pragma once

#include <cstdint>
#include <cstring>

namespace ostrel::platform {

// Copies `width` four-byte pixels that are already blue, green, red in that
// order, clearing the fourth byte so that grabs never carry what a server or
// producer left there (padding or alpha). A loop the compiler vectorises.
inline void copyBgrxClearingX(const uint8_t* source, int width, uint8_t* bgrx) {
  for (int x = 0; x < width; ++x) {
    uint32_t pixel;
    std::memcpy(&pixel, source + 4 * x, 4);
    pixel &= 0x00ffffffu;
    std::memcpy(bgrx + 4 * x, &pixel, 4);
  }
}

}  // namespace ostrel::platform
