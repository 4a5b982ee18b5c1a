/*
 * Starts a watcher script on the private session bus, with its standard output going into a pipe,
 * and waits for it to print "ready". Later, itemTooltip reads any waiting lines from that pipe
 * without blocking and keeps the first "tooltip " line it finds.
 */
#include "support/StatusNotifierHost.h"

#include <poll.h>

#ifndef OSTREL_TEST_SUPPORT_DIR
#error "OSTREL_TEST_SUPPORT_DIR must name tests/support"
#endif

namespace ostrel::test {

namespace {

constexpr std::chrono::seconds kStartTimeout{20};

}  // namespace

StatusNotifierHost::StatusNotifierHost() {
  if (!start()) watcher_.stop();
}

bool StatusNotifierHost::start() {
  if (!bus_.running()) {
    error_ = "the private session bus did not start: " + bus_.error();
    return false;
  }
  UniqueFd writeEnd;
  if (!makePipe(said_, writeEnd)) {
    error_ = "no pipe for the watcher";
    return false;
  }
  const std::string script = std::string(OSTREL_TEST_SUPPORT_DIR) + "/fake_status_notifier_watcher.py";
  if (!watcher_.start({.args = {"/usr/bin/python3", script},
                       .environment = bus_.environment(),
                       .stdoutFd = writeEnd.get()},
                      error_))
    return false;
  // Closing the parent's copy leaves the watcher as the pipe's only writer, so the watcher's end
  // shows up as end of file on said_.
  writeEnd.reset();
  std::string line;
  if (!readLineWithin(said_.get(), kStartTimeout, line, error_) || line != "ready") {
    error_ = "the StatusNotifier watcher did not take its name: " + (line.empty() ? error_ : line);
    return false;
  }
  return true;
}

std::optional<std::string> StatusNotifierHost::itemTooltip() {
  // A zero poll timeout only checks whether data is waiting. Once tooltip_ is set the loop stops,
  // so the first tooltip is kept for good.
  pollfd said{said_.get(), POLLIN, 0};
  std::string line;
  std::string why;
  // The watcher writes whole lines at once, so a line begun is read to its end at once.
  while (!tooltip_ && ::poll(&said, 1, 0) > 0 && readLineWithin(said_.get(), kStartTimeout, line, why)) {
    // 8 is the length of "tooltip ", so only the title after it is kept.
    if (line.starts_with("tooltip ")) tooltip_ = line.substr(8);
  }
  return tooltip_;
}

}  // namespace ostrel::test
