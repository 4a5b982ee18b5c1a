#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace ostrel::platform {

// A byte buffer that reads as zero from the start, taken from calloc. For a
// large buffer the C library maps fresh pages, which the kernel hands out
// already zeroed, so nothing is cleared twice and a page costs something
// only once it is written: a screen-sized picture needs no pass of memset
// before its first frame.
class ZeroedBytes {
 public:
  // Replaces the content with `size` zero bytes; false (and empty) when the
  // memory is not there.
  bool assign(std::size_t size) {
    clear();
    if (size == 0) return true;
    bytes_.reset(static_cast<uint8_t*>(std::calloc(size, 1)));
    if (!bytes_) return false;
    size_ = size;
    return true;
  }
  void clear() {
    bytes_.reset();
    size_ = 0;
  }

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], Free> bytes_;
  std::size_t size_ = 0;
};

}  // namespace ostrel::platform
