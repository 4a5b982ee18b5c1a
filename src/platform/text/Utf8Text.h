#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ostrel::platform {

struct Utf8Character {
  char32_t codePoint = 0;
  std::size_t length = 0;  // in bytes, 1 to 4
};

// The well-formed UTF-8 character that starts at `at`, or nothing when the
// bytes there are none: a stray or cut-short byte, an overlong form, a
// surrogate or a code point past U+10FFFF.
std::optional<Utf8Character> utf8CharacterAt(std::string_view text, std::size_t at);

}  // namespace ostrel::platform
