/*
 * Decides what the program does from its arguments: help and version are answered first, then, in
 * builds with the desktop application, `demo` and `play` go to it. Any other command goes to the
 * command-line handler, and the desktop application opens only when that returns no status.
 */
#include <cstdio>
#include <span>
#include <string_view>

#include "cli/CommandLine.h"
#ifdef OSTREL_WITH_GUI
#include "cli/PlayArguments.h"
#include "shell/DesktopApplication.h"
#endif

int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  if (const auto answered = ostrel::cli::answerHelpOrVersion(args)) return *answered;
#ifdef OSTREL_WITH_GUI
  if (args.size() >= 2 && std::string_view(args[1]) == "demo")
    return ostrel::shell::runDesktopDemo(argc, argv);
  if (args.size() >= 2 && std::string_view(args[1]) == "play") {
    ostrel::cli::PlayArguments play;
    if (const auto refused = ostrel::cli::refusePlayArguments(args.subspan(1), play)) return *refused;
    return ostrel::shell::runDesktopPlayer(argc, argv, {play.file, play.atMilliseconds, play.speed});
  }
#endif
  // An empty result means no command-line command claimed these arguments.
  if (const auto result = ostrel::cli::runCommand(args)) return *result;
#ifdef OSTREL_WITH_GUI
  return ostrel::shell::runDesktopApplication(argc, argv);
#else
  std::fputs("ostrel: built without the desktop application; see 'ostrel help'\n", stderr);
  return 2;
#endif
}
