#include "shell/DesktopApplication.h"

#include <QApplication>

#include "shell/DesktopProgram.h"
#include "shell/QtTranslations.h"

namespace ostrel::shell {

void nameTheApplication() {
  QApplication::setApplicationName(QStringLiteral("ostrel"));
  QApplication::setDesktopFileName(QStringLiteral("ostrel"));
}

int runDesktopApplication(int argc, char** argv) {
  nameTheApplication();
  QApplication app(argc, argv);
  installQtTranslations(app);
  // The close box only hides the main window; the Exit items end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  DesktopProgram program(app);
  program.start();
  return app.exec();
}

}  // namespace ostrel::shell
