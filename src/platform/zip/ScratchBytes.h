#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace ostrel::platform {

// A byte buffer whose memory is neither cleared nor touched when it grows:
// every byte is written before it is read, and a short recording should not
// pay for clearing megabytes it never uses.
class ScratchBytes {
 public:
  // At least `size` bytes; what was held is kept when `keep` is set.
  void reserve(std::size_t size, bool keep = false) {
    if (size <= capacity_) return;
    auto grown = std::make_unique_for_overwrite<uint8_t[]>(size);
    if (keep && size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = size;
  }
  void setSize(std::size_t size) { size_ = size <= capacity_ ? size : capacity_; }

  uint8_t* data() { return data_.get(); }
  std::size_t capacity() const { return capacity_; }
  std::span<uint8_t> writable() { return {data_.get(), capacity_}; }
  std::span<const uint8_t> bytes() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace ostrel::platform
