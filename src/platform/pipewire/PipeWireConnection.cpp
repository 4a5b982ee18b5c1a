/*
 * Connects to a PipeWire daemon on its own thread loop and tracks which nodes the registry lists.
 * open() builds the loop, context, core and registry in that order and attaches the listeners
 * before starting the thread. Callbacks then run on the loop thread, update nodes_, synced_ and
 * lost_, and wake waiters through signal(). waitForRegistry() sends a core sync; the matching done
 * event means the globals listed before it have all arrived.
 */
#include "platform/pipewire/PipeWireConnection.h"

#include <spa/utils/result.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ostrel::platform {

// Stops the thread first so no callback runs during teardown. Each listener is removed before the
// object it listens to, and objects are freed in reverse order of creation.
PipeWireConnection::~PipeWireConnection() {
  stop();
  registryListener_.remove();
  registry_.reset();
  coreListener_.remove();
  core_.reset();
  context_.reset();
  loop_.reset();
}

// On the two failures before any connection attempt, fd is closed here because the caller handed
// it over.
bool PipeWireConnection::open(int fd, std::string& error) {
  ensurePipeWireInitialised();
  if (!loop_.create("ostrel-pipewire")) {
    if (fd >= 0) ::close(fd);
    error = "cannot start a PipeWire loop";
    return false;
  }
  context_.reset(pw_context_new(loop_.loop(), nullptr, 0));
  if (!context_) {
    if (fd >= 0) ::close(fd);
    error = "cannot make a PipeWire context";
    return false;
  }
  core_.reset(fd >= 0 ? pw_context_connect_fd(context_.get(), fd, nullptr, 0)
                      : pw_context_connect(context_.get(), nullptr, 0));
  if (!core_) {
    // errno is saved at once, before building the strings can change it.
    const int reason = errno;
    error = fd >= 0 ? "cannot talk to PipeWire over the connection the portal gave: " +
                          std::string(std::strerror(reason))
                    : "cannot connect to PipeWire (is it running?): " + std::string(std::strerror(reason));
    return false;
  }
  coreEvents_.version = PW_VERSION_CORE_EVENTS;
  coreEvents_.done = &PipeWireConnection::onCoreDone;
  coreEvents_.error = &PipeWireConnection::onCoreError;
  // Both listeners are attached before loop_.start(), so the thread never dispatches an event
  // without its handler in place.
  pw_core_add_listener(core_.get(), coreListener_.hook(), &coreEvents_, this);
  coreListener_.attached();
  registry_.reset(reinterpret_cast<pw_proxy*>(pw_core_get_registry(core_.get(), PW_VERSION_REGISTRY, 0)));
  if (!registry_) {
    error = "cannot read PipeWire's registry";
    return false;
  }
  registryEvents_.version = PW_VERSION_REGISTRY_EVENTS;
  registryEvents_.global = &PipeWireConnection::onGlobal;
  registryEvents_.global_remove = &PipeWireConnection::onGlobalRemove;
  pw_registry_add_listener(reinterpret_cast<pw_registry*>(registry_.get()), registryListener_.hook(),
                           &registryEvents_, this);
  registryListener_.attached();
  if (!loop_.start()) {
    error = "cannot start the PipeWire thread";
    return false;
  }
  return true;
}

void PipeWireConnection::stop() { loop_.stop(); }

// The daemon answers the sync after the registry globals sent before it, so a done event with
// syncSeq_ means nodes_ is complete. The result is false on timeout, or when the connection is
// lost first.
bool PipeWireConnection::waitForRegistry(std::chrono::steady_clock::time_point deadline) {
  synced_ = false;
  syncSeq_ = pw_core_sync(core_.get(), PW_ID_CORE, 0);
  while (!synced_ && lost_.empty()) {
    if (!wait(deadline)) return false;
  }
  return synced_;
}

// Converts the steady-clock deadline into a loop-clock time. A deadline already passed returns
// false without sleeping, and a nonzero result from the timed wait counts as time up.
bool PipeWireConnection::wait(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  timespec until;
  pw_thread_loop_get_time(loop_.get(), &until, left.count());
  return pw_thread_loop_timed_wait_full(loop_.get(), &until) == 0;
}

void PipeWireConnection::signal() { pw_thread_loop_signal(loop_.get(), false); }

void PipeWireConnection::onCoreDone(void* data, uint32_t id, int seq) {
  auto* self = static_cast<PipeWireConnection*>(data);
  // Done events for any other sync sequence are ignored.
  if (id != PW_ID_CORE || seq != self->syncSeq_) return;
  self->synced_ = true;
  self->signal();
}

void PipeWireConnection::onCoreError(void* data, uint32_t id, int, int res, const char* message) {
  auto* self = static_cast<PipeWireConnection*>(data);
  // Other errors concern single objects (a late call on a node that has just
  // gone, say); their owners hear of it themselves. A broken pipe is the end.
  if (id != PW_ID_CORE || res != -EPIPE || !self->lost_.empty()) return;
  // A non-empty lost_ makes the check above return early, so only the first loss is recorded and
  // onLost fires at most once.
  self->lost_ = "the connection to PipeWire was lost" +
                (message != nullptr && *message ? " (" + std::string(message) + ")" : std::string());
  if (self->onLost) self->onLost(self->lost_);
  self->signal();
}

void PipeWireConnection::onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                                  const spa_dict*) {
  // Only nodes are recorded; other globals are ignored.
  if (type != nullptr && std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0)
    static_cast<PipeWireConnection*>(data)->nodes_.insert(id);
}

void PipeWireConnection::onGlobalRemove(void* data, uint32_t id) {
  auto* self = static_cast<PipeWireConnection*>(data);
  // Removing an id that is not a recorded node does nothing, so onNodeRemoved fires only for
  // nodes, and once per id.
  if (self->nodes_.erase(id) == 0) return;
  if (self->onNodeRemoved) self->onNodeRemoved(id);
  self->signal();
}

}  // namespace ostrel::platform
