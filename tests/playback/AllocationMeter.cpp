// Replacements of the global allocation functions that keep count of the
// bytes held, for tests that bound what a decode may hold. The size freed is
// asked of the allocator, so sized and unsized deletes count alike.
#include "playback/AllocationMeter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> held{0};
std::atomic<int64_t> peak{0};

void* take(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  const int64_t now = held.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                      static_cast<int64_t>(malloc_usable_size(p));
  int64_t top = peak.load();
  while (now > top && !peak.compare_exchange_weak(top, now)) {
  }
  return p;
}

void give(void* p) noexcept {
  if (!p) return;
  held.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return take(size); }
void* operator new[](std::size_t size) { return take(size); }
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }

namespace ostrel::playback::testing {

AllocationMeter::AllocationMeter() : start_(held.load()) { peak.store(start_); }

int64_t AllocationMeter::peakAbove() const { return peak.load() - start_; }

}  // namespace ostrel::playback::testing
