#pragma once

#include <cstdint>

// Record signatures of the ZIP format, shared by the writer and the reader.
namespace ostrel::platform::zip {

inline constexpr uint32_t kLocalSignature = 0x04034B50;
inline constexpr uint32_t kCentralSignature = 0x02014B50;
inline constexpr uint32_t kEndSignature = 0x06054B50;
inline constexpr uint32_t kEnd64Signature = 0x06064B50;
inline constexpr uint32_t kEnd64LocatorSignature = 0x07064B50;
// A 32-bit field holding this defers to the ZIP64 extra field.
inline constexpr uint32_t kMax32 = 0xFFFFFFFF;

}  // namespace ostrel::platform::zip
