#pragma once

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// Heap bytes held while a fuzz target runs, through the sanitizer's
// allocation hooks, so that the C libraries' own allocations count too.
// A watch reports the most held at once since it began, beyond what was
// held then: a check on memory that does not depend on the input's size.
namespace fuzz {

inline std::atomic<int64_t> heldBytes{0};
inline std::atomic<int64_t> peakBytes{0};

inline void onMalloc(const volatile void*, std::size_t size) {
  const int64_t now = heldBytes.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t top = peakBytes.load();
  while (now > top && !peakBytes.compare_exchange_weak(top, now)) {
  }
}

inline void onFree(const volatile void* p) {
  if (p && __sanitizer_get_ownership(p))
    heldBytes.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(p)));
}

class AllocationWatch {
 public:
  AllocationWatch() {
    [[maybe_unused]] static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    start_ = heldBytes.load();
    peakBytes.store(start_);
  }
  int64_t peakAbove() const { return peakBytes.load() - start_; }

 private:
  int64_t start_ = 0;
};

}  // namespace fuzz
