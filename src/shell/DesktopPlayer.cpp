/*
 * Starts the program as a bare player: a single player window on the given file, with no main
 * window, tray or recorder. The application quits when that window is destroyed rather than when
 * its last window closes.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>

#include "shell/ControlWindow.h"
#include "shell/DefaultFolders.h"
#include "shell/DesktopApplication.h"
#include "shell/PlayerWindow.h"
#include "shell/QtTranslations.h"

namespace ostrel::shell {

int runDesktopPlayer(int argc, char** argv, const PlayerStart& start) {
  nameTheApplication();
  QApplication app(argc, argv);
  installQtTranslations(app);
  const QString path = QString::fromLocal8Bit(start.file.c_str());
  const QString cache = defaultFolders(QCoreApplication::applicationDirPath()).cache;
  // The cache folder is worked out once from the application's directory and copied into the
  // callback the player asks for it.
  auto* player = new PlayerWindow(path, [cache] { return std::filesystem::path(cache.toStdString()); });
  // The program ends with its player window, also when it closes itself at the end.
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(player, &QObject::destroyed, &app, &QCoreApplication::quit);
  // The speed is set before the play button is clicked, and the optional seek comes after playing
  // has started.
  player->player().SetSpeed(start.speed);
  player->controlWindow()->playButton()->click();
  if (start.atMilliseconds) player->player().SeekToTime(*start.atMilliseconds);
  return app.exec();
}

}  // namespace ostrel::shell
