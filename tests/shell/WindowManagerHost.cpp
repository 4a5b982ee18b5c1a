#include "shell/WindowManagerHost.h"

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

bool WindowManagerHost::start() {
  application();  // the X server the window manager runs on
  process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
  if (!process_.waitForStarted() || !waitUntil(windowManagerAnnounced, 10000)) return false;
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

void WindowManagerHost::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) process_.kill();
  process_.waitForFinished(5000);
}

bool framed(const QWidget& window) {
  return window.isVisible() && window.frameGeometry().height() > window.geometry().height();
}

}  // namespace ostrel::shell::test
