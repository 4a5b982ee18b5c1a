#pragma once

#include <string>

#include "platform/screens/ScreenSourceFactory.h"

namespace ostrel::shell {

// What the desktop program tells the user when the screen cannot be shared,
// with the libraries' own words as the detail.
std::string screenProblemText(platform::ScreenFailure failure, const std::string& detail);

// `text` with the libraries' own words under it, as every problem shows them.
std::string withDetail(std::string text, const std::string& detail);

// What it says when the desktop ended the sharing of the screen.
std::string screenLostText(const std::string& detail);

}  // namespace ostrel::shell
