#include "platform/x11/SigpipeGuard.h"

#include <pthread.h>

#include <ctime>

namespace ostrel::platform {

namespace {

sigset_t sigpipeOnly() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

bool sigpipePending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

SigpipeGuard::SigpipeGuard(xcb_connection_t* connection) : connection_(connection) {
  const sigset_t set = sigpipeOnly();
  pthread_sigmask(SIG_BLOCK, &set, &previousMask_);
  wasBlocked_ = sigismember(&previousMask_, SIGPIPE) == 1;
  // A SIGPIPE that was pending before belongs to someone else: leave it be.
  // Only a thread that had it blocked can have one pending.
  wasPending_ = wasBlocked_ && sigpipePending();
}

SigpipeGuard::~SigpipeGuard() {
  const bool mayHaveRaised = connection_ == nullptr || xcb_connection_has_error(connection_) != 0;
  if (mayHaveRaised && !wasPending_ && sigpipePending()) {
    const sigset_t set = sigpipeOnly();
    const timespec noWait{0, 0};
    sigtimedwait(&set, nullptr, &noWait);
  }
  if (!wasBlocked_) pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

}  // namespace ostrel::platform
