#include "cli/PrintableText.h"

#include <cstdio>

#include "platform/text/Utf8Text.h"

namespace ostrel::cli {

std::string printableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto escapeBytes = [&out, text](std::size_t at, std::size_t length) {
    for (std::size_t i = at; i < at + length; ++i) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[i]));
      out += escaped;
    }
  };
  for (std::size_t at = 0; at < text.size();) {
    const auto character = platform::utf8CharacterAt(text, at);
    if (!character) {
      escapeBytes(at, 1);
      ++at;
      continue;
    }
    const char32_t c = character->codePoint;
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      escapeBytes(at, character->length);
    } else {
      out.append(text, at, character->length);
    }
    at += character->length;
  }
  return out;
}

}  // namespace ostrel::cli
