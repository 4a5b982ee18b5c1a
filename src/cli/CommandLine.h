#pragma once

#include <optional>
#include <span>

namespace ostrel::cli {

// Runs the command named by args[1] ("record", "info", ...). Returns nothing
// when no command was given, so the caller starts the desktop application.
std::optional<int> runCommand(std::span<char*> args);

// Answers --version, -h and --help, for the program and for each command
// (also those the desktop application runs, such as "play"). Returns nothing
// when the arguments ask for something else.
std::optional<int> answerHelpOrVersion(std::span<char*> args);

}  // namespace ostrel::cli
