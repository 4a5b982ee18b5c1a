#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/files/UniqueFd.h"

namespace ostrel::platform {

// Bytes read in order from the first, as many times over as the reader
// wants: a file, or an archive member inflated straight out of its archive.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills the front of `into` (not empty) with the next bytes and says how
  // many: 0 only at the end, nothing when reading failed.
  virtual std::optional<std::size_t> read(std::span<uint8_t> into) = 0;
  // Starts again at the first byte, also after a failure.
  virtual void rewind() = 0;
  // Why the latest read that failed did so, as a sentence, kept across a
  // rewind (readers rewind on a failure before their callers ask why); empty
  // when none has failed.
  virtual std::string failure() const = 0;
  // Whether that failure lies in the bytes themselves (a damaged member),
  // not in reading them.
  virtual bool damaged() const = 0;
  // Goes on reading at byte `offset`. A source that can only be read in
  // order starts again and reads its way there; false when that fails. An
  // offset past the end leaves the source at its end.
  virtual bool seek(uint64_t offset);
  // A second reader over the same bytes that does not move this one, for
  // another thread; nothing when the source cannot make one.
  virtual std::unique_ptr<ByteSource> another() const { return nullptr; }
};

// A file read with pread from its first byte; the descriptor may belong to a
// file that has no name any more.
class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(UniqueFd file) : file_(std::move(file)) {}

  std::optional<std::size_t> read(std::span<uint8_t> into) override;
  void rewind() override { offset_ = 0; }
  std::string failure() const override { return failure_; }
  bool damaged() const override { return false; }
  bool seek(uint64_t offset) override {
    offset_ = offset;
    return true;
  }
  // Over a duplicate of the descriptor: reads by position never share an offset.
  std::unique_ptr<ByteSource> another() const override;

 private:
  UniqueFd file_;
  uint64_t offset_ = 0;
  std::string failure_;
};

}  // namespace ostrel::platform
