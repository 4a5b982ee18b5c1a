#pragma once

#include <QProcess>
#include <QStringList>
#include <functional>

class QWidget;

// What a desktop gives the program's windows, run on the test's X server for
// the tests that need it: a window manager, a tray panel.
namespace ostrel::shell::test {

// One such program, stopped by its process id when done.
class HostedProgram {
 public:
  HostedProgram() = default;
  HostedProgram(const HostedProgram&) = delete;
  HostedProgram& operator=(const HostedProgram&) = delete;
  ~HostedProgram() { stop(); }

  // Starts `program` and waits up to `timeoutMs` for `ready` to hold.
  bool start(const QString& program, const QStringList& arguments, const std::function<bool()>& ready,
             int timeoutMs);
  void stop();

 private:
  QProcess process_;
};

// openbox, once it frames new windows.
bool startWindowManager(HostedProgram& host);

// trayer along the top edge, once tray icons can be shown; like a desktop's
// panel it reserves its strip of the screen.
bool startTrayPanel(HostedProgram& host);

// True once the window manager has put a frame around `window`.
bool framed(const QWidget& window);

}  // namespace ostrel::shell::test
