#pragma once

#include <string>
#include <string_view>

namespace ostrel::cli {

// `text` as a JSON string literal, quotes included: always valid UTF-8, with
// control characters (C0, DEL and C1) as \u escapes and every byte that is
// not UTF-8 as \ufffd.
std::string jsonString(std::string_view text);

}  // namespace ostrel::cli
