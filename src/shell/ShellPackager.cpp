/*
 * Runs the package step for the desktop. It reads a PackageRequest from the main window's form,
 * lets the user settle a clash with an existing file name, and hands the request to the recording
 * library with itself as the view. While PackageRecording or RecoverJournal runs, packing_ holds
 * the packing window. setHint and setProgress forward to that window only while it exists, and
 * refreshPreview and showResult act on the main window's form. The window is made before the
 * library call and destroyed after it returns.
 */
#include "shell/ShellPackager.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "recording/RecordingNames.h"
#include "shell/DesktopDiskSpace.h"
#include "shell/FormRecordingSettings.h"
#include "shell/MainWindow.h"
#include "shell/PackingWindow.h"
#include "shell/PreviewCanvas.h"
#include "shell/RecordingEngine.h"
#include "shell/ScreenPicture.h"

namespace ostrel::shell {

namespace {

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

ShellPackager::ShellPackager(MainWindow& window, RecordingEngine& engine, const DesktopDiskSpace& diskSpace)
    : window_(window), engine_(engine), diskSpace_(diskSpace) {}

ShellPackager::~ShellPackager() = default;

void ShellPackager::PackageRecording() {
  // The settings are read from the form at this moment, as the user left them.
  const MainWindowForm& form = window_.form();
  recording::PackageRequest request;
  request.cacheFolder = cacheFolderFrom(form);
  request.saveFolder = saveFolderFrom(form);
  request.fileName = utf8(form.fileName->text());
  request.settings = recordingSettingsFrom(form);
  request.closeGrabber = [this] { engine_.Close(); };
  request.freeSpace = diskSpace_.probe();
  // Gives no bytes when the sound recorder is not recording. Otherwise it stops the recorder first
  // and then returns its wave file bytes.
  request.takeSound = [this]() -> std::optional<std::vector<uint8_t>> {
    recording::SoundRecorder& sound = engine_.soundRecorder();
    if (!sound.IsRecording()) return std::nullopt;
    sound.Stop();
    return sound.WaveFileBytes();
  };
  // A recording file of that name is replaced only when the user says so;
  // otherwise the new one takes the next free name.
  request.replaceExisting = false;
  if (recording::RecordingFileExists(request.saveFolder, request.fileName)) {
    // The free name is worked out before asking, so the dialog can name it on its keep button.
    const std::string freeName = recording::NextFreeRecordingName(request.saveFolder);
    if (askReplace(request.fileName, freeName)) {
      request.replaceExisting = true;
    } else {
      request.fileName = freeName;
    }
  }

  packing_ = std::make_unique<PackingWindow>(&window_);
  packing_->show();
  recording::PackageRecording(engine_.stream(), request, *this);
  engine_.releaseClaim();
  packing_.reset();
}

bool ShellPackager::askReplace(const std::string& fileName, const std::string& freeName) {
  const QString extension = fromUtf8(recording::kRecordingExtension);
  QMessageBox box(
      QMessageBox::Question, QStringLiteral("文件已存在"),
      QStringLiteral("保存文件夹中已有“%1%2”。\n要用这次的录制替换它吗?").arg(fromUtf8(fileName), extension),
      QMessageBox::NoButton, &window_);
  QPushButton* replace = box.addButton(QStringLiteral("替换"), QMessageBox::DestructiveRole);
  QPushButton* keep = box.addButton(QStringLiteral("另存为“%1%2”").arg(fromUtf8(freeName), extension),
                                    QMessageBox::AcceptRole);
  // Keep is both the default and the escape button, so Enter, Esc or closing the box all keep the
  // old file. Only a click on Replace returns true.
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  return box.clickedButton() == replace;
}

recording::PackageResult ShellPackager::RecoverJournal(const recording::UnfinishedJournal& journal) {
  packing_ = std::make_unique<PackingWindow>(&window_);
  packing_->show();
  const recording::PackageResult result =
      recording::RecoverJournal(journal, saveFolderFrom(window_.form()), *this);
  packing_.reset();
  return result;
}

void ShellPackager::setHint(std::string_view text) {
  if (packing_) packing_->setHint(fromUtf8(text));
}

void ShellPackager::setProgress(int position) {
  if (packing_) packing_->setProgress(position);
}

void ShellPackager::refreshPreview() {
  // mayAsk is false here, so no failure message is made for the preview. Whatever problem holds is
  // ignored, and an empty picture goes to the canvas as it is.
  std::optional<std::string> problem;  // a shared screen is shown only while it is shared
  window_.form().previewCanvas->setBackgroundPicture(CaptureRecordedScreenPicture(engine_, false, problem));
}

void ShellPackager::showResult(const recording::PackageResult& result) {
  const QString caption = fromUtf8(result.caption);
  const QString message = fromUtf8(result.message);
  if (result.ok)
    QMessageBox::information(&window_, caption, message);
  else
    QMessageBox::warning(&window_, caption, message);
  // An empty nextFileName leaves the form's file name as it was.
  if (!result.nextFileName.empty()) window_.form().fileName->setText(fromUtf8(result.nextFileName));
}

}  // namespace ostrel::shell
