#pragma once

#include <pipewire/pipewire.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "platform/pipewire/PipeWireHandles.h"

namespace ostrel::platform {

// A connection to a PipeWire daemon on a thread of its own, with the registry
// watched so that a node that goes away is noticed. After open(), every call
// but stop() needs the loop's lock (ThreadLoop::Lock on loop()).
class PipeWireConnection {
 public:
  PipeWireConnection() = default;
  ~PipeWireConnection();
  PipeWireConnection(const PipeWireConnection&) = delete;
  PipeWireConnection& operator=(const PipeWireConnection&) = delete;

  // Connects over `fd` (owned from now on) or, when -1, to the default daemon,
  // and starts the thread. Called without the lock.
  bool open(int fd, std::string& error);
  // Ends the thread: no callback runs after it. Called without the lock.
  void stop();

  const ThreadLoop& loop() const { return loop_; }
  pw_core* core() const { return core_.get(); }

  // Runs on the loop thread when a node leaves the registry, or when the
  // connection breaks (with the reason).
  std::function<void(uint32_t)> onNodeRemoved;
  std::function<void(const std::string&)> onLost;

  // Waits (lock held) until the registry has listed what exists now; false
  // when the daemon does not answer before `deadline`.
  bool waitForRegistry(std::chrono::steady_clock::time_point deadline);
  bool hasNode(uint32_t id) const { return nodes_.count(id) != 0; }
  const std::string& lost() const { return lost_; }

  // Lock held: sleeps until signal() or `deadline`; false when the time is up.
  bool wait(std::chrono::steady_clock::time_point deadline);
  // From the loop thread: wakes wait().
  void signal();

 private:
  static void onCoreDone(void* data, uint32_t id, int seq);
  static void onCoreError(void* data, uint32_t id, int seq, int res, const char* message);
  static void onGlobal(void* data, uint32_t id, uint32_t permissions, const char* type, uint32_t version,
                       const spa_dict* props);
  static void onGlobalRemove(void* data, uint32_t id);

  ThreadLoop loop_;
  PwContext context_;
  PwCore core_;
  SpaListener coreListener_;
  PwProxy registry_;
  SpaListener registryListener_;
  pw_core_events coreEvents_{};
  pw_registry_events registryEvents_{};
  std::set<uint32_t> nodes_;
  int syncSeq_ = -1;
  bool synced_ = false;
  std::string lost_;
};

}  // namespace ostrel::platform
