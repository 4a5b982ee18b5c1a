#pragma once

#include <string>
#include <string_view>

// The program's line-based state files hold any text on one line: a
// backslash, a newline and a carriage return are written as "\\", "\n" and
// "\r", so a path or name with a line break in it round-trips.
namespace ostrel::recording {

std::string EscapeLine(std::string_view text);
// The inverse; a backslash before any other character stands for that character.
std::string UnescapeLine(std::string_view line);

}  // namespace ostrel::recording
