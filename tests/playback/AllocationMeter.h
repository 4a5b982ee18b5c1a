#pragma once

#include <cstdint>

// Heap bytes held through operator new in this test program (the program
// replaces the global allocation functions): what is held now, and the most
// held since the meter was last started.
namespace ostrel::playback::testing {

class AllocationMeter {
 public:
  // Starts measuring the peak from what is held now.
  AllocationMeter();
  // The most bytes held at once since the start, beyond what was held then.
  int64_t peakAbove() const;

 private:
  int64_t start_;
};

}  // namespace ostrel::playback::testing
