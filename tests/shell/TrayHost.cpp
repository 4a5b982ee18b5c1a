/*
 * Runs trayer as a 120 × 32 panel at the top right of the test X server; start reports true once
 * Qt sees a system tray within 5 s, and stop terminates the process, killing it after 3 s.
 */
#include "shell/TrayHost.h"

#include <QSystemTrayIcon>

#include "shell/ShellTestEnvironment.h"

namespace ostrel::shell::test {

bool TrayHost::start() {
  application();  // the X server and the toolkit the host and the check need
  process_.start(
      QStringLiteral("trayer"),
      {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
       QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
       QStringLiteral("120"), QStringLiteral("--height"), QStringLiteral("32")});
  return process_.waitForStarted() &&
         waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000);
}

void TrayHost::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(3000)) process_.kill();
  process_.waitForFinished(3000);
}

}  // namespace ostrel::shell::test
