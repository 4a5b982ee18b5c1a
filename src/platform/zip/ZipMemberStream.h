#pragma once

#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files/ByteSource.h"
#include "platform/files/UniqueFd.h"
#include "platform/zip/ZipDirectory.h"

namespace ostrel::platform {

// One stored or deflated member read straight out of its archive, inflated
// anew on each pass, so that nothing of it is written anywhere. It never
// hands out more bytes than the directory states, and the pass that reaches
// the end checks the size and the CRC before it reports the end.
class ZipMemberStream final : public ByteSource {
 public:
  // `what` names the member in messages ("the member Config of a.ORec").
  ZipMemberStream(std::shared_ptr<const UniqueFd> archive, const ZipDirectoryEntry& entry, std::string what);
  ~ZipMemberStream() override;
  ZipMemberStream(const ZipMemberStream&) = delete;
  ZipMemberStream& operator=(const ZipMemberStream&) = delete;

  std::optional<std::size_t> read(std::span<uint8_t> into) override;
  void rewind() override;
  std::string failure() const override { return failure_; }
  bool damaged() const override { return damaged_; }

 private:
  // Records why reading stopped; `why` follows the member's name.
  std::optional<std::size_t> fail(std::string why, bool damaged);
  bool failed(std::string why, bool damaged);
  // Inflates into `into`; false on a failure already recorded.
  bool inflateInto(std::span<uint8_t> into, std::size_t& filled);

  std::shared_ptr<const UniqueFd> archive_;
  ZipDirectoryEntry entry_;
  std::string what_;
  z_stream z_{};
  bool inflating_ = false;
  bool streamEnded_ = false;
  std::vector<uint8_t> input_;
  uint64_t consumed_ = 0;  // compressed bytes read from the archive
  uint64_t produced_ = 0;  // member bytes handed out
  uint32_t crc_ = 0;
  bool finished_ = false;  // the end is reached and checked
  bool failed_ = false;    // reads fail until the next rewind
  std::string failure_;
  bool damaged_ = false;
};

}  // namespace ostrel::platform
