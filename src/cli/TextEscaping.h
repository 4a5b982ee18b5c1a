#pragma once

#include <string>
#include <string_view>

// What the commands print of a file's own text is escaped, so that a file
// cannot steer the terminal (set its title or colours, clear it): one walk
// over the UTF-8 text, in the terminal's form or JSON's.
namespace ostrel::cli {

enum class EscapeForm {
  // Control characters (C0, DEL, C1) and bytes that are not UTF-8 as \xNN per byte.
  Terminal,
  // The inside of a JSON string: control characters as \u escapes, bytes
  // that are not UTF-8 as \ufffd, quotes escaped.
  Json,
};

// Both forms write a backslash as \\ and line feed, carriage return and tab
// as \n, \r and \t; everything else stays as it is.
std::string escapeText(std::string_view text, EscapeForm form);

}  // namespace ostrel::cli
