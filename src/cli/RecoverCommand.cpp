/*
 * Runs `ostrel recover`. It reads the options, then finds unfinished journals in the given cache
 * folders, or in the default journal folder when none is given. Each journal is described on one
 * line, then listed only, discarded or recovered. The exit status is 2 for bad arguments, 1 when
 * any discard or recovery failed, and 0 otherwise, including when nothing was found.
 */
#include "cli/RecoverCommand.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandUsage.h"
#include "cli/ConsolePackagingView.h"
#include "cli/PrintableText.h"
#include "platform/files/XdgFolders.h"
#include "platform/text/LocalTimeText.h"
#include "recording/RecordingJournal.h"

namespace ostrel::cli {

namespace {

namespace fs = std::filesystem;

std::string startText(int64_t seconds) { return platform::localTimeText(seconds, "%Y-%m-%d %H:%M:%S"); }

// Text taken from the journal or its settings (path, file name) goes through printableText. Frames
// and bytes are cast to unsigned long long to match %llu.
void describe(const recording::UnfinishedJournal& journal) {
  const auto& d = journal.description;
  std::printf("%s: %s, started %s, %llu frames, %llu bytes%s\n",
              printableText(journal.journal.string()).c_str(), printableText(d.fileName).c_str(),
              startText(d.startTime).c_str(), static_cast<unsigned long long>(journal.completeFrames),
              static_cast<unsigned long long>(journal.sizeBytes),
              journal.described ? "" : " (its settings file is missing)");
}

}  // namespace

int runRecoverCommand(std::span<char*> args) {
  std::vector<fs::path> caches;
  fs::path out;
  bool list = false, discard = false;
  // args[0] is skipped. --cache may be repeated and adds a folder each time, while a later --out
  // replaces an earlier one.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--list" || arg == "--discard") {
      (arg == "--list" ? list : discard) = true;
    } else if ((arg == "--cache" || arg == "--out") && i + 1 < args.size()) {
      // Paths are made absolute as they are read. An option given last with no value fails the
      // condition above and ends in the error branch.
      const fs::path folder = fs::absolute(args[++i]);
      if (arg == "--cache") {
        caches.push_back(folder);
      } else {
        out = folder;
      }
    } else {
      std::fprintf(stderr, "ostrel recover: unexpected %s\n%s", printableText(args[i]).c_str(),
                   commandUsage("recover").data());
      return 2;
    }
  }
  // Neither flag means recover; --list alone only prints.
  if (list && discard) {
    std::fprintf(stderr, "ostrel recover: --list and --discard do not go together\n%s",
                 commandUsage("recover").data());
    return 2;
  }
  // If the default folder is empty too, an empty list goes to FindUnfinishedJournals.
  if (caches.empty()) {
    if (const fs::path cache = platform::defaultJournalFolder(); !cache.empty()) caches.push_back(cache);
  }

  const std::vector<recording::UnfinishedJournal> journals = recording::FindUnfinishedJournals(caches);
  if (journals.empty()) {
    std::printf("nothing to recover\n");
    return 0;
  }
  bool allWell = true;
  for (const auto& journal : journals) {
    describe(journal);
    if (list) continue;
    // A journal with no complete frame is discarded even without --discard, because nothing in it
    // can be recovered; the printed note says why.
    if (discard || journal.completeFrames == 0) {
      const bool gone = recording::DiscardJournal(journal.journal);
      std::printf(gone ? "  discarded%s\n" : "  could not be discarded%s\n",
                  discard ? "" : " (it holds no complete frame)");
      // A failure does not stop the loop; the remaining journals are still handled and only the
      // exit status records it.
      allWell = allWell && gone;
      continue;
    }
    ConsolePackagingView view;
    // out stays empty when no --out was given.
    const recording::PackageResult result = recording::RecoverJournal(journal, out, view);
    if (result.ok) {
      std::printf("  saved %s, %llu frames\n", printableText(result.recordingFile.string()).c_str(),
                  static_cast<unsigned long long>(journal.completeFrames));
    }
    allWell = allWell && result.ok;
  }
  // stdout is flushed before the status returns, so the report is complete whatever the caller
  // does next.
  std::fflush(stdout);
  return allWell ? 0 : 1;
}

}  // namespace ostrel::cli
