/*
 * Answers the recording layer's disk-space questions from the main window's form and the recording
 * engine. Each check rebuilds the watched folders from the current cache and save folder texts,
 * the stream's size and its resident bytes. The list then goes to the guard or to the folder and
 * file-name checks.
 */
#include "shell/DesktopDiskSpace.h"

#include <QLineEdit>

#include "recording/FileNameCheck.h"
#include "recording/FolderCheck.h"
#include "shell/MainWindow.h"
#include "shell/RecordingEngine.h"

namespace ostrel::shell {

DesktopDiskSpace::DesktopDiskSpace(MainWindow& window, RecordingEngine& engine)
    : window_(window), engine_(engine) {}

std::vector<recording::WatchedFolder> DesktopDiskSpace::folders() const {
  const MainWindowForm& form = window_.form();
  const codec::RecordingStream& stream = engine_.stream();
  return recording::RecordingFolders(form.cacheFolder->text().toStdString(),
                                     form.saveFolder->text().toStdString(), stream.size(),
                                     stream.residentBytes());
}

// The guard holds the probe last given to setProbe, so shortage uses whichever probe was installed
// most recently.
std::optional<std::string> DesktopDiskSpace::shortage() { return guard_.shortage(folders()); }

std::optional<std::string> DesktopDiskSpace::unusableFolder() { return recording::UnusableFolder(folders()); }

std::optional<std::string> DesktopDiskSpace::unusableFileName() {
  const MainWindowForm& form = window_.form();
  return recording::UnusableFileName(form.saveFolder->text().toStdString(), form.fileName->text().toStdString());
}

}  // namespace ostrel::shell
