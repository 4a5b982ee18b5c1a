/*
 * Runs the desktop program unattended for a set time, driving it through its own Start and Stop
 * menu actions. Three timers share the event loop with the program. One moves the main window so
 * the screen changes, one answers the modal message box that follows stopping, and one polls the
 * recording controller until it is idle and not packing, then prints the output path and exits
 * through the program. Both menu triggers are queued, so they run only once app.exec() handles
 * events.
 */
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/screens/ScreenSourceFactory.h"
#include "shell/DesktopApplication.h"
#include "shell/DesktopProgram.h"
#include "shell/MainWindow.h"
#include "shell/QtTranslations.h"
#include "shell/RecordingSession.h"

namespace ostrel::shell {

namespace {

constexpr int kDefaultSeconds = 3;
constexpr int kMessageShownMs = 1500;

// The optional second argument is the length in seconds. Zero, negative, unparsable or over 600
// falls back to the default: "ostrel demo x" and "ostrel demo 0" both record 3 seconds, while
// "ostrel demo 20" records 20.
int demoSeconds(int argc, char** argv) {
  if (argc < 3) return kDefaultSeconds;
  const int seconds = std::atoi(argv[2]);
  return seconds > 0 && seconds <= 600 ? seconds : kDefaultSeconds;
}

}  // namespace

int runDesktopDemo(int argc, char** argv) {
  const int seconds = demoSeconds(argc, argv);
  nameTheApplication();
  QApplication app(argc, argv);
  installQtTranslations(app);
  QApplication::setQuitOnLastWindowClosed(false);
  DesktopProgram program(app);
  program.start();
  MainWindow& window = program.mainWindow();
  const MainMenus& menus = window.form().menus;
  // Read once, right after start() has filled the boxes; the path printed at the end is built from
  // these texts.
  const QString saveFolder = window.form().saveFolder->text();
  const QString fileName = window.form().fileName->text();

  // Something on the screen changes while recording: the window wanders a little.
  QTimer wander;
  int step = 0;
  QObject::connect(&wander, &QTimer::timeout, &window, [&] {
    // Steps through a grid of positions, with x = 50 + (step mod 20) * 10 and y = 50 + (step mod
    // 10) * 6; step 13 puts the window at (180, 68).
    window.move(50 + (step % 20) * 10, 50 + (step % 10) * 6);
    ++step;
  });

  // The size message closes by itself after a moment, as if read.
  QTimer closer;
  closer.setInterval(kMessageShownMs);
  QObject::connect(&closer, &QTimer::timeout, [] {
    // Only a QMessageBox that is the active modal widget is answered, and its text is printed
    // first; ticks with no such box do nothing.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::printf("ostrel demo: %s\n", box->text().toUtf8().constData());
      box->accept();
    }
  });

  const std::optional<platform::ScreenChoice> screen = platform::chooseScreen({}, nullptr);
  std::printf("ostrel demo: recording %d seconds of %s\n", seconds,
              screen ? platform::describeScreenChoice(*screen).c_str() : "no screen");
  // A zero delay waits for app.exec() to start the loop; with the action as context, the call is
  // dropped if the action is gone.
  QTimer::singleShot(0, menus.startRecording, [&] {
    menus.startRecording->trigger();
    wander.start(200);
  });
  // Stop through the menu, then wait for the package step to finish.
  QTimer finished;
  QObject::connect(&finished, &QTimer::timeout, [&] {
    const recording::RecordingController& controller = program.session().controller();
    // Polled every 100 ms: the package step runs after stopping, so the program exits only once
    // the controller is idle and not packing.
    if (!controller.isIdle() || controller.isPacking()) return;
    finished.stop();
    closer.stop();
    // Adds a slash only when the folder lacks one: folder "/tmp/rec" and name "a" give
    // "/tmp/rec/a.ORec".
    std::printf("ostrel demo: recording written to %s\n",
                (saveFolder + (saveFolder.endsWith(u'/') ? QString() : QStringLiteral("/")) + fileName +
                 QStringLiteral(".ORec"))
                    .toUtf8()
                    .constData());
    std::fflush(stdout);
    program.exit();
  });
  // The box closer starts only with the stop, so no box is accepted while recording.
  QTimer::singleShot(seconds * 1000, menus.stopRecording, [&] {
    wander.stop();
    closer.start();
    menus.stopRecording->trigger();
    finished.start(100);
  });
  return app.exec();
}

}  // namespace ostrel::shell
