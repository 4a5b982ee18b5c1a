/*
 * Checks one frame of a recording by running the program's export command into a PNG beside the
 * recording, decoding that file and comparing each pixel's low 24 bits with `want`. It stops at
 * the first mismatch. Failures carry the command's output or the first differing coordinates.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image/ImageCodec.h"
#include "support/CommandOutput.h"
#include "support/OstrelProcess.h"
#include "support/ScratchFolder.h"

namespace ostrel::testing {

// Whether the picture `ostrel export --frame N` gives for a recording is
// exactly `want`: width × height pixels 0x00RRGGBB, rows top-down.
inline ::testing::AssertionResult exportedFrameIs(const std::filesystem::path& recording, int frame, int width,
                                                   int height, const std::vector<uint32_t>& want) {
  // For dir/录像1.ORec and frame 1 this is dir/录像1-frame1.png.
  const std::filesystem::path png =
      recording.parent_path() / (recording.stem().string() + "-frame" + std::to_string(frame) + ".png");
  int status = 0;
  // Standard error is merged so that an export failure shows its message.
  const std::string said = commandOutput(ostrelProgram() + " export '" + recording.string() + "' --frame " +
                                             std::to_string(frame) + " --out '" + png.string() + "' 2>&1",
                                         &status);
  if (status != 0) return ::testing::AssertionFailure() << "export failed: " << said;
  const std::string bytes = readFileBytes(png);
  const auto image = platform::decodeImage({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  if (!image || image->width != width || image->height != height)
    return ::testing::AssertionFailure() << "frame " << frame << " is no " << width << "x" << height << " picture";
  for (int i = 0; i < width * height; ++i) {
    uint32_t got = 0;
    // On a little-endian machine the B, G, R, X bytes read as 0xXXRRGGBB, so masking with 0xFFFFFF
    // leaves the form `want` uses.
    std::memcpy(&got, &image->bgrx[std::size_t(i) * 4], 4);
    if ((got & 0xFFFFFF) != want[std::size_t(i)])
      return ::testing::AssertionFailure() << "frame " << frame << " differs at " << i % width << "," << i / width;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace ostrel::testing
