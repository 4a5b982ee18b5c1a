#pragma once

#include <isa-l.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ScratchBytes.h"

// Raw deflate with isa-l at level 1: several times faster than zlib on the
// already-compressed pictures a recording holds, at nearly the same size.
//
// Each block is compressed on its own, without the history of the blocks
// before it, and ends byte-aligned with an empty stored block (a sync flush),
// except the last one, which ends the stream. Blocks compressed apart, on any
// thread, and joined in order therefore form one valid deflate stream, which
// is what lets a large member be packed on several cores.
namespace ostrel::platform {

class BlockDeflater {
 public:
  BlockDeflater();
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  // Compresses `input` as one block into `out`, replacing its content.
  bool compress(std::span<const uint8_t> input, bool last, ScratchBytes& out);

 private:
  isal_zstream stream_{};
  std::vector<uint8_t> levelBuffer_;
};

}  // namespace ostrel::platform
