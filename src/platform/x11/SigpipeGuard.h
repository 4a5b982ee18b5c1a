#pragma once

#include <signal.h>
#include <xcb/xcb.h>

namespace ostrel::platform {

// A write to the socket of an X server that has just gone away raises
// SIGPIPE, which would end the whole recorder. While a guard lives, the
// calling thread blocks SIGPIPE; a SIGPIPE raised meanwhile is consumed, and
// the connection's error state tells the caller what happened. Given the
// connection, the guard looks for a SIGPIPE only when the connection failed
// (a failed write is the only way one arises), which saves two system calls
// on every call that goes well.
class SigpipeGuard {
 public:
  explicit SigpipeGuard(xcb_connection_t* connection = nullptr);
  ~SigpipeGuard();
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  xcb_connection_t* connection_;
  sigset_t previousMask_;
  bool wasBlocked_ = false;
  bool wasPending_ = false;
};

}  // namespace ostrel::platform
