#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace ostrel::cli {

// A whole decimal number, nothing else around it.
template <typename T>
std::optional<T> parseNumber(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "WIDTHxHEIGHT", both above zero.
std::optional<std::pair<int, int>> parseSize(std::string_view text);

}  // namespace ostrel::cli
