#pragma once

#include <string>
#include <string_view>

namespace ostrel::cli {

// `text` (UTF-8, as far as it is) made safe to print on a terminal: a file
// may hold names and texts that would otherwise set the terminal's title or
// colours, move its cursor or clear it. Control characters (C0, DEL and C1)
// and bytes that are not UTF-8 come out as \xNN per byte (\n, \r and \t as
// such), a backslash as \\, everything else as it is. Every command prints
// what a file or a journal says through this.
std::string printableText(std::string_view text);

// The same for a text of several lines that the program put together (a
// message naming files): its line feeds stay line feeds.
std::string printableLines(std::string_view text);

}  // namespace ostrel::cli
