#include "cli/JsonText.h"

#include <cstdio>

#include "platform/text/Utf8Text.h"

namespace ostrel::cli {

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  const auto escaped = [&out](char32_t c) {
    char code[8];
    std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
    out += code;
  };
  for (std::size_t at = 0; at < text.size();) {
    const auto character = platform::utf8CharacterAt(text, at);
    if (!character) {
      // JSON is Unicode text: a byte that is no UTF-8 becomes U+FFFD.
      escaped(0xFFFD);
      ++at;
      continue;
    }
    const char32_t c = character->codePoint;
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      // DEL and C1 are valid JSON as they are, but not on a terminal.
      escaped(c);
    } else {
      out.append(text, at, character->length);
    }
    at += character->length;
  }
  return out + "\"";
}

}  // namespace ostrel::cli
