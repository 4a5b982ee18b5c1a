/*
 * Terminal form of escapeText, applied either to a whole text or line by line.
 */
#include "cli/PrintableText.h"

#include "cli/TextEscaping.h"

namespace ostrel::cli {

std::string printableText(std::string_view text) { return escapeText(text, EscapeForm::Terminal); }

std::string printableLines(std::string_view text) {
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    // Each line is escaped on its own so the line feeds between lines survive. "a\nb" gives the
    // escaped "a", a line feed, then the escaped "b"; a substring length of npos takes the rest of
    // the text.
    out += printableText(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    out += '\n';
    start = end + 1;
  }
}

}  // namespace ostrel::cli
