#include "shell/DesktopHosts.h"

#include <QSystemTrayIcon>
#include <QWidget>

#include "shell/ShellTestEnvironment.h"
#include "shell/X11Properties.h"

namespace ostrel::shell::test {

namespace {

// A window manager announces itself on the root window (EWMH).
bool windowManagerAnnounced() {
  return !windowProperty(rootWindow(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).isEmpty();
}

}  // namespace

bool HostedProgram::start(const QString& program, const QStringList& arguments,
                          const std::function<bool()>& ready, int timeoutMs) {
  application();  // the X server the program runs on
  process_.start(program, arguments);
  return process_.waitForStarted() && waitUntil(ready, timeoutMs);
}

void HostedProgram::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) process_.kill();
  process_.waitForFinished(5000);
}

bool startWindowManager(HostedProgram& host) {
  if (!host.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, windowManagerAnnounced,
                  10000)) {
    return false;
  }
  // Announced is not yet managing: a window mapped a moment too early stays
  // unframed for good, so map a probe again until one is framed.
  for (int attempt = 0; attempt < 20; ++attempt) {
    QWidget probe;
    probe.setGeometry(0, 0, 100, 100);
    probe.show();
    if (waitUntil([&] { return framed(probe); }, 1000)) return true;
  }
  return false;
}

bool startTrayPanel(HostedProgram& host) {
  return host.start(
      QStringLiteral("trayer"),
      {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
       QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
       QStringLiteral("120"), QStringLiteral("--height"), QStringLiteral("32")},
      [] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000);
}

bool framed(const QWidget& window) {
  return window.isVisible() && window.frameGeometry().height() > window.geometry().height();
}

}  // namespace ostrel::shell::test
