/*
 * Puts the JSON form of escapeText between double quotes.
 */
#include "cli/JsonText.h"

#include "cli/TextEscaping.h"

namespace ostrel::cli {

std::string jsonString(std::string_view text) { return "\"" + escapeText(text, EscapeForm::Json) + "\""; }

}  // namespace ostrel::cli
