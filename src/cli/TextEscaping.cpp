#include "cli/TextEscaping.h"

#include <cstdio>

#include "platform/text/Utf8Text.h"

namespace ostrel::cli {

namespace {

// Each byte becomes four characters, \x and two lowercase hex digits, plus the terminator in the
// five-byte buffer: ESC (0x1b) gives \x1b.
void appendByteEscapes(std::string& out, std::string_view bytes) {
  for (const char byte : bytes) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(byte));
    out += escaped;
  }
}

// Four hex digits are enough for every character passed here, since the largest is 0xFFFD; the
// buffer holds six characters and the terminator.
void appendUnicodeEscape(std::string& out, char32_t c) {
  char escaped[7];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
  out += escaped;
}

}  // namespace

std::string escapeText(std::string_view text, EscapeForm form) {
  const bool json = form == EscapeForm::Json;
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto character = platform::utf8CharacterAt(text, at);
    if (!character) {
      // JSON is Unicode text: a byte that is no UTF-8 becomes U+FFFD there.
      json ? appendUnicodeEscape(out, 0xFFFD) : appendByteEscapes(out, text.substr(at, 1));
      ++at;
      continue;
    }
    const char32_t c = character->codePoint;
    const std::string_view bytes = text.substr(at, character->length);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"' && json) {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      // DEL and C1 are valid JSON as they are, but not on a terminal.
      json ? appendUnicodeEscape(out, c) : appendByteEscapes(out, bytes);
    } else {
      // This includes a quote in terminal form and any non-ASCII character, copied as its original
      // bytes.
      out += bytes;
    }
    at += character->length;
  }
  return out;
}

}  // namespace ostrel::cli
