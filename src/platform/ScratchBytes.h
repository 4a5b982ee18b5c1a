#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <utility>

#include "platform/ZeroedBytes.h"

namespace ostrel::platform {

// A byte buffer for work space: it grows without clearing what it adds (the
// memory comes as ZeroedBytes), and keeps its size for the next use. Every
// byte is written before it is read, and a short recording should not pay
// for clearing megabytes it never uses.
class ScratchBytes {
 public:
  // At least `size` bytes; what was held is kept when `keep` is set. Throws
  // std::bad_alloc when the memory is not there, like any allocation.
  void reserve(std::size_t size, bool keep = false) {
    if (size <= bytes_.size()) return;
    ZeroedBytes grown;
    if (!grown.assign(size)) throw std::bad_alloc();
    if (keep && size_ > 0) std::memcpy(grown.data(), bytes_.data(), size_);
    bytes_ = std::move(grown);
  }
  void setSize(std::size_t size) { size_ = size <= bytes_.size() ? size : bytes_.size(); }

  uint8_t* data() { return bytes_.data(); }
  std::size_t capacity() const { return bytes_.size(); }
  std::span<uint8_t> writable() { return {bytes_.data(), bytes_.size()}; }
  std::span<const uint8_t> bytes() const { return {bytes_.data(), size_}; }

 private:
  ZeroedBytes bytes_;
  std::size_t size_ = 0;
};

}  // namespace ostrel::platform
