/*
 * Reads a size such as "1920x1080" as 1920 and 1080, splitting at the first 'x'; "0x5" and "12x"
 * give nothing.
 */
#include "cli/ArgumentValues.h"

namespace ostrel::cli {

std::optional<std::pair<int, int>> parseSize(std::string_view text) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = parseNumber<int>(text.substr(0, x));
  const auto h = parseNumber<int>(text.substr(x + 1));
  if (!w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  return std::pair{*w, *h};
}

}  // namespace ostrel::cli
