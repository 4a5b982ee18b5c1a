/*
 * Console side of packing a recording: hints go out as whole lines, and progress as a percent
 * counter rewritten in place with \r, shown only on a terminal. The result goes to stdout on
 * success and to stderr on failure. progressShown_ marks an unfinished counter line, so the next
 * hint or result first ends it with a newline.
 */
#include "cli/ConsolePackagingView.h"

#include <unistd.h>

#include <string>

#include "cli/PrintableText.h"

namespace ostrel::cli {

// isatty is asked once here, so whether the counter is shown never changes later.
ConsolePackagingView::ConsolePackagingView(std::FILE* progress)
    : progress_(progress), terminal_(::isatty(fileno(progress)) == 1) {}

void ConsolePackagingView::endProgressLine() {
  if (progressShown_) std::fputc('\n', progress_);
  progressShown_ = false;
}

void ConsolePackagingView::setHint(std::string_view text) {
  endProgressLine();
  std::fprintf(progress_, "%.*s\n", static_cast<int>(text.size()), text.data());
}

void ConsolePackagingView::setProgress(int position) {
  if (!terminal_) return;
  // Positions below 20 show nothing. From 20 on, the figure is position minus 20: position 57
  // shows " 37%".
  if (position < 20) return;
  std::fprintf(progress_, "\r  %3d%%", position - 20);
  progressShown_ = true;
  std::fflush(progress_);
}

void ConsolePackagingView::showResult(const recording::PackageResult& result) {
  endProgressLine();
  // Names here may come from a journal's settings file: printed escaped.
  if (result.ok) {
    std::printf("%s\n%s\n", printableText(result.recordingFile.string()).c_str(),
                printableLines(result.message).c_str());
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "%s: %s\n", printableText(result.caption).c_str(),
                 printableLines(result.message).c_str());
  }
}

}  // namespace ostrel::cli
