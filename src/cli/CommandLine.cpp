/*
 * Dispatches the command line. answerHelpOrVersion answers --version, -V, -h and --help before
 * anything runs. runCommand then looks args[1] up in a fixed table of handlers and calls the match
 * with the arguments from the command name on. A help switch anywhere after the command prints
 * that command's usage instead of running it. An unknown command exits with status 2, and no
 * command at all returns nothing.
 */
#include "cli/CommandLine.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "cli/CommandUsage.h"
#include "cli/PlaybackCommands.h"
#include "cli/RecordCommand.h"
#include "cli/RecoverCommand.h"

namespace ostrel::cli {

namespace {

int printUsage(std::span<char*>) {
  std::fputs(commandUsage({}).data(), stdout);
  return 0;
}

using CommandHandler = std::function<int(std::span<char*>)>;

// Built once on the first call. The string_view keys view string literals, so they stay valid for
// the whole run.
const std::map<std::string_view, CommandHandler>& commands() {
  static const std::map<std::string_view, CommandHandler> table = {
      {"help", printUsage}, {"record", runRecordCommand}, {"recover", runRecoverCommand},
      {"info", runInfo},    {"export", runExport},
  };
  return table;
}

bool asksForHelp(std::string_view arg) { return arg == "-h" || arg == "--help"; }

}  // namespace

std::optional<int> answerHelpOrVersion(std::span<char*> args) {
  if (args.size() < 2) return std::nullopt;
  const std::string_view first = args[1];
  if (first == "--version" || first == "-V") {
    std::printf("ostrel %s\n", programVersion().data());
    return 0;
  }
  // printUsage ignores its arguments and asks commandUsage for an empty name, which gives the
  // whole program's usage.
  if (asksForHelp(first)) return printUsage(args);
  // "ostrel record --seconds 5 --help": the usage, and nothing run.
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (asksForHelp(args[i])) {
      // commandUsage falls back to the program's usage for a name it does not know, so "ostrel
      // bogus --help" prints that text and exits with 0.
      std::fputs(commandUsage(first).data(), stdout);
      return 0;
    }
  }
  return std::nullopt;
}

std::optional<int> runCommand(std::span<char*> args) {
  if (args.size() < 2) return std::nullopt;
  if (const auto answered = answerHelpOrVersion(args)) return answered;
  const auto it = commands().find(args[1]);
  if (it == commands().end()) {
    std::fprintf(stderr, "ostrel: unknown command '%s' (try 'ostrel --help')\n", args[1]);
    return 2;
  }
  // subspan(1) makes the command name args[0], so every handler starts reading its own words at
  // index 1.
  return it->second(args.subspan(1));
}

}  // namespace ostrel::cli
