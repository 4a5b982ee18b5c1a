#pragma once

#include <QProcess>

namespace ostrel::shell::test {

// A tray host (trayer) on the test's X server: a panel along the top edge
// that holds tray icons and reserves its strip of the screen, as a desktop's
// panel does. Stopped by its process id.
class TrayHost {
 public:
  TrayHost() = default;
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;
  ~TrayHost() { stop(); }

  // True once tray icons can be shown.
  bool start();
  void stop();

 private:
  QProcess process_;
};

}  // namespace ostrel::shell::test
