/*
 * Decodes one UTF-8 character at a byte offset. The lead byte sets the length and the first
 * payload bits, the second byte's allowed range is narrowed for E0, ED, F0 and F4, and each
 * continuation byte adds six bits.
 */
#include "platform/text/Utf8Text.h"

namespace ostrel::platform {

std::optional<Utf8Character> utf8CharacterAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return Utf8Character{lead, 1};
  std::size_t length = 0;
  // Only the second byte's range depends on the lead; later continuation bytes are always 80–BF.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  char32_t codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return std::nullopt;
  }
  // This cannot underflow, as `at` < size. A character cut short by the end of the text is
  // refused.
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return std::nullopt;
    // Example: E2 82 AC gives 2, then 0x82, then 0x20AC.
    codePoint = codePoint << 6 | (next & 0x3F);
  }
  return Utf8Character{codePoint, length};
}

}  // namespace ostrel::platform
