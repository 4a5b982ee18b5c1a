#pragma once

#include <pipewire/pipewire.h>

#include <memory>

namespace ostrel::platform {

// Sets the PipeWire library up once per process; it is never torn down, as
// other parts of the program may still hold handles.
void ensurePipeWireInitialised();

struct PwContextDelete {
  void operator()(pw_context* context) const { pw_context_destroy(context); }
};
struct PwCoreDelete {
  void operator()(pw_core* core) const { pw_core_disconnect(core); }
};
struct PwStreamDelete {
  void operator()(pw_stream* stream) const { pw_stream_destroy(stream); }
};
struct PwProxyDelete {
  void operator()(pw_proxy* proxy) const { pw_proxy_destroy(proxy); }
};
using PwContext = std::unique_ptr<pw_context, PwContextDelete>;
using PwCore = std::unique_ptr<pw_core, PwCoreDelete>;
using PwStream = std::unique_ptr<pw_stream, PwStreamDelete>;
using PwProxy = std::unique_ptr<pw_proxy, PwProxyDelete>;

// A listener registration that removes itself. It must go before the object
// it listens to, so declare it after that object's handle.
class SpaListener {
 public:
  SpaListener() { spa_zero(hook_); }
  ~SpaListener() { remove(); }
  SpaListener(const SpaListener&) = delete;
  SpaListener& operator=(const SpaListener&) = delete;

  spa_hook* hook() { return &hook_; }
  // After the object has been given the hook.
  void attached() { attached_ = true; }
  void remove() {
    if (attached_) spa_hook_remove(&hook_);
    attached_ = false;
  }

 private:
  spa_hook hook_;
  bool attached_ = false;
};

// The thread that runs PipeWire's callbacks, and the lock that guards
// everything they touch. Stopped (and its callbacks over) before it is freed.
class ThreadLoop {
 public:
  ThreadLoop() = default;
  ~ThreadLoop() { reset(); }
  ThreadLoop(const ThreadLoop&) = delete;
  ThreadLoop& operator=(const ThreadLoop&) = delete;

  bool create(const char* name);
  bool start();
  // Ends the thread (called without the lock): no callback runs after it.
  void stop();
  // Stops the thread and frees the loop; everything made on the loop must be gone by then.
  void reset();

  pw_thread_loop* get() const { return loop_; }
  pw_loop* loop() const { return pw_thread_loop_get_loop(loop_); }

  class Lock {
   public:
    explicit Lock(const ThreadLoop& loop) : loop_(loop.loop_) { pw_thread_loop_lock(loop_); }
    ~Lock() { pw_thread_loop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pw_thread_loop* loop_;
  };

 private:
  pw_thread_loop* loop_ = nullptr;
  bool running_ = false;
};

}  // namespace ostrel::platform
