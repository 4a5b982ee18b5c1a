/*
 * Sets PipeWire up once per process and runs ThreadLoop's lifecycle. create() discards any earlier
 * loop, start() records whether the thread runs, and repeated stop() or reset() calls do nothing
 * more.
 */
#include "platform/pipewire/PipeWireHandles.h"

#include <mutex>

namespace ostrel::platform {

void ensurePipeWireInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

bool ThreadLoop::create(const char* name) {
  reset();
  loop_ = pw_thread_loop_new(name, nullptr);
  return loop_ != nullptr;
}

bool ThreadLoop::start() {
  running_ = loop_ != nullptr && pw_thread_loop_start(loop_) == 0;
  return running_;
}

void ThreadLoop::stop() {
  if (running_) pw_thread_loop_stop(loop_);
  running_ = false;
}

void ThreadLoop::reset() {
  if (loop_ == nullptr) return;
  stop();
  pw_thread_loop_destroy(loop_);
  loop_ = nullptr;
}

}  // namespace ostrel::platform
