#pragma once

#include <QProcess>

namespace ostrel::shell::test {

// A window manager (openbox) on the test's X server, for the tests about
// frames, maximising and stacking; stopped by its process id, so the other
// tests see unframed windows again.
class WindowManagerHost {
 public:
  WindowManagerHost() = default;
  WindowManagerHost(const WindowManagerHost&) = delete;
  WindowManagerHost& operator=(const WindowManagerHost&) = delete;
  ~WindowManagerHost() { stop(); }

  // True once the window manager has taken over the screen.
  bool start();
  void stop();

 private:
  QProcess process_;
};

// True once the window manager has put a frame around `window`.
bool framed(const class QWidget& window);

}  // namespace ostrel::shell::test
