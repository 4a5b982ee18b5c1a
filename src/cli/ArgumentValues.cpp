#include "cli/ArgumentValues.h"

#include <vector>

namespace ostrel::cli {

std::optional<std::pair<int, int>> parseSize(std::string_view text) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = parseNumber<int>(text.substr(0, x));
  const auto h = parseNumber<int>(text.substr(x + 1));
  if (!w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  return std::pair{*w, *h};
}

std::optional<int64_t> parseTime(std::string_view text) {
  // The seconds part may have up to three decimals; the parts before it are whole.
  const auto dot = text.find('.');
  int64_t fraction = 0;
  if (dot != std::string_view::npos) {
    const std::string_view decimals = text.substr(dot + 1);
    if (decimals.empty() || decimals.size() > 3) return std::nullopt;
    const auto value = parseNumber<int64_t>(decimals);
    if (!value || *value < 0) return std::nullopt;
    fraction = *value;
    for (std::size_t i = decimals.size(); i < 3; ++i) fraction *= 10;
    text = text.substr(0, dot);
  }
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() > 3) return std::nullopt;
  int64_t seconds = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto value = parseNumber<int64_t>(parts[i]);
    // Minutes and seconds after a colon stay below 60; the first part may be any size.
    if (!value || *value < 0 || *value > int64_t{1} << 31 || (i > 0 && *value >= 60)) return std::nullopt;
    seconds = seconds * 60 + *value;
  }
  return seconds * 1000 + fraction;
}

}  // namespace ostrel::cli
