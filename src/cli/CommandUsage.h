#pragma once

#include <string_view>

namespace ostrel::cli {

// The usage text of one command ("record", "info", ...), each line ending in
// a newline; the whole program's for an empty or unknown name.
std::string_view commandUsage(std::string_view command);

// The program's version, as the build names it.
std::string_view programVersion();

}  // namespace ostrel::cli
