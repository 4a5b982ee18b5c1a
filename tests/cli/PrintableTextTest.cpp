// What a file says, as the commands print it: on a terminal it may not steer
// the terminal, and in JSON it is valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "cli/JsonText.h"
#include "cli/PrintableText.h"
#include "platform/text/Utf8Text.h"

namespace ostrel::cli {
namespace {

// Steps through the text by the length utf8CharacterAt reports for each character, and fails at
// the first position where it gives none. Any byte that does not begin a complete valid character
// therefore fails the check, and empty text passes.
bool validUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto character = platform::utf8CharacterAt(text, at);
    if (!character) return false;
    at += character->length;
  }
  return true;
}

TEST(PrintableText, ControlsAndBytesThatAreNoUtf8ComeOutEscaped) {
  const struct {
    const char* what;
    std::string text, printable, json;
  } cases[] = {
      {"plain", "录像1 ok", "录像1 ok", "\"录像1 ok\""},
      {"window title", "\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07", "\"\\u001b]0;pwned\\u0007\""},
      {"clear screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H", "\"\\u001b[2J\\u001b[H\""},
      {"colour", "\x1b[31mred", "\\x1b[31mred", "\"\\u001b[31mred\""},
      {"line ends and tab", "a\r\nb\tc", "a\\r\\nb\\tc", "\"a\\r\\nb\\tc\""},
      {"NUL and bell", std::string("a\0b\x07", 4), "a\\x00b\\x07", "\"a\\u0000b\\u0007\""},
      {"DEL", "a\x7f", "a\\x7f", "\"a\\u007f\""},
      {"C1 CSI",
       "\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m", "\"\\u009b31m\""},
      {"C1 OSC and NEL", "\xc2\x9d\xc2\x85", "\\xc2\\x9d\\xc2\\x85", "\"\\u009d\\u0085\""},
      {"first after C1", "\xc2\xa0", "\xc2\xa0", "\"\xc2\xa0\""},
      {"stray bytes",
       "\xff\xfe"
       "a\x80",
       "\\xff\\xfea\\x80", "\"\\ufffd\\ufffda\\ufffd\""},
      {"cut short", "\xe5\xbd", "\\xe5\\xbd", "\"\\ufffd\\ufffd\""},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\"\\ufffd\\ufffd\""},
      {"overlong NUL", "\xe0\x80\x80", "\\xe0\\x80\\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
      {"four bytes", "\xf0\x9f\x8e\xa5", "\xf0\x9f\x8e\xa5", "\"\xf0\x9f\x8e\xa5\""},
      {"backslash and quote", "C:\\x1b \"q\"", "C:\\\\x1b \"q\"", "\"C:\\\\x1b \\\"q\\\"\""},
  };
  for (const auto& test : cases) {
    // Names the failing case in the report, since all cases share one test.
    SCOPED_TRACE(test.what);
    const std::string printable = printableText(test.text);
    EXPECT_EQ(printable, test.printable);
    EXPECT_EQ(jsonString(test.text), test.json);
    EXPECT_TRUE(validUtf8(printable));
    EXPECT_TRUE(validUtf8(jsonString(test.text)));
    // Checks more than the expected strings do: no byte below 0x20 and no DEL may survive in the
    // printable form. C1 controls are bytes of 0x80 and above, so only the expected strings cover
    // them.
    for (const char c : printable) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f);
  }
}

TEST(PrintableText, AMessageKeepsItsLineFeedsAndNothingElse) {
  // printableLines keeps \n raw but still escapes ESC and \r, so a lone trailing \r comes out as
  // the two characters \r.
  EXPECT_EQ(printableLines("生成失败:\n/tmp/a\x1b[2J.ORec\n"), "生成失败:\n/tmp/a\\x1b[2J.ORec\n");
  EXPECT_EQ(printableLines("one line\r"), "one line\\r");
}

}  // namespace
}  // namespace ostrel::cli
