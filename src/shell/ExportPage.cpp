/*
 * Runs the post-production page: it picks the source and target files, proposes a target name,
 * runs one export on a background thread and shows its progress and result. start() checks the
 * form, locks the inputs and launches a std::jthread that calls exportRecording. Progress and the
 * final result come back to the window's thread as queued calls to showProgress and finish. finish
 * joins the thread and unlocks the page. Cancel and the destructor both ask the worker to stop
 * through its stop token, and the destructor also joins.
 */
#include "shell/ExportPage.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <utility>

#include "export/ExportFormat.h"
#include "export/RecordingExporter.h"
#include "overlay/OverlayText.h"
#include "shell/CommonDialogs.h"
#include "shell/MainWindowForm.h"

namespace ostrel::shell {

namespace {

// In the order of the format box.
const char* const kExtensions[] = {"mp4", "webm", "gif", "webp"};

// Clamped into 0..3, so an empty box (index -1) gives "mp4" and any index past the four entries
// gives "webp".
QString extensionOf(const QComboBox& formats) {
  const int index = std::clamp(formats.currentIndex(), 0, 3);
  return QString::fromLatin1(kExtensions[index]);
}

// From 1 MiB up the size is shown in megabytes, below that in kilobytes, each with one decimal:
// 1572864 bytes gives "1.5 MB" and 512 gives "0.5 KB".
QString sizeText(uintmax_t bytes) {
  return bytes >= 1024 * 1024
             ? QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + " MB"
             : QString::number(static_cast<double>(bytes) / 1024.0, 'f', 1) + " KB";
}

}  // namespace

// Picks the line for the result's problem from the table. A problem not listed keeps the generic
// first line, and the libraries' error text is appended in every case.
QString exportFailureText(const video::ExportResult& result) {
  using Problem = video::ExportResult::Problem;
  static const std::pair<Problem, const char*> kReasons[] = {
      {Problem::NotARecording, "所选文件不是可以读取的录像文件。"},
      {Problem::UnknownFormat, "无法识别导出文件的格式：文件名须以 .mp4、.mkv、.webm、.gif 或 .webp 结尾。"},
      {Problem::NothingInSpan, "录像中没有可以导出的画面。"},
      {Problem::TargetUnwritable, "无法在导出的文件夹中写入文件。"},
      {Problem::TargetExists, "导出的文件已经存在。"},
      {Problem::EncoderMissing, "本机的 FFmpeg 缺少这种格式所需的编码器。"},
      {Problem::WriteFailed, "写入导出文件失败（磁盘可能已满），未留下不完整的文件。"},
  };
  QString why = QStringLiteral("导出失败。");
  for (const auto& [problem, reason] : kReasons) {
    if (problem == result.problem) why = QString::fromUtf8(reason);
  }
  // The detail names the file and the cause as the libraries gave it.
  return why + QStringLiteral("\n\n详细信息：") + QString::fromStdString(result.error);
}

// Changing either the source or the format proposes a target again. Cancel only asks the worker to
// stop; the page is reset later, when the worker's result reaches finish.
ExportPage::ExportPage(QWidget& window, MainWindowForm& form) : window_(window), form_(form) {
  connect(form_.browseExportSource, &QPushButton::clicked, this, &ExportPage::chooseSource);
  connect(form_.browseExportTarget, &QPushButton::clicked, this, &ExportPage::chooseTarget);
  connect(form_.exportSource, &QLineEdit::textChanged, this, &ExportPage::proposeTarget);
  connect(form_.exportFormat, &QComboBox::currentIndexChanged, this, &ExportPage::proposeTarget);
  connect(form_.startExport, &QPushButton::clicked, this, &ExportPage::start);
  connect(form_.cancelExport, &QPushButton::clicked, this, [this] {
    worker_.request_stop();
    form_.exportStatus->setText(QStringLiteral("正在取消……"));
  });
}

// The worker's lambda holds this page, so a running export is stopped and waited for before the
// page goes. With no thread, the request does nothing and the join is skipped.
ExportPage::~ExportPage() {
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
}

void ExportPage::chooseSource() {
  CommonDialogs dialogs;
  dialogs.SetupFileDialog(QStringLiteral("Ostrel播放文件(*.ORec)|*.ORec|所有文件(*.*)|*.*"), 0,
                          form_.saveFolder->text());
  QString path;
  if (dialogs.ShowFileDialog(&window_, CommonDialogs::Mode::Open, path, QStringLiteral("选择要导出的录像")))
    form_.exportSource->setText(path);
}

void ExportPage::chooseTarget() {
  CommonDialogs dialogs;
  // The filter follows the chosen format, so "gif" gives "GIF文件(*.gif)|*.gif". The dialog opens in
  // the current target's folder.
  const QString extension = extensionOf(*form_.exportFormat);
  dialogs.SetupFileDialog(
      extension.toUpper() + QStringLiteral("文件(*.") + extension + QStringLiteral(")|*.") + extension, 0,
      QFileInfo(form_.exportTarget->text()).absolutePath(), extension);
  QString path;
  if (dialogs.ShowFileDialog(&window_, CommonDialogs::Mode::Save, path, QStringLiteral("导出到")))
    form_.exportTarget->setText(path);
}

void ExportPage::proposeTarget() {
  // A name the user typed stays; a proposed one follows the recording and the format.
  const QString current = form_.exportTarget->text();
  // Only an empty target or the last proposal is replaced; once the user edits the name it no
  // longer matches proposedTarget_ and stays.
  if (!current.isEmpty() && current != proposedTarget_) return;
  const QString source = form_.exportSource->text().trimmed();
  if (source.isEmpty()) return;
  QString folder = form_.saveFolder->text().trimmed();
  // Without a save folder the target goes beside the recording. completeBaseName drops only the
  // last suffix, so "/r/a.b.ORec" with webm gives "/r/a.b.webm".
  if (folder.isEmpty()) folder = QFileInfo(source).absolutePath();
  proposedTarget_ =
      QDir(folder).filePath(QFileInfo(source).completeBaseName() + "." + extensionOf(*form_.exportFormat));
  form_.exportTarget->setText(proposedTarget_);
}

// Start is enabled only when idle and cancel only while running; the source, target, format and
// both browse buttons are locked with it.
void ExportPage::setRunning(bool running) {
  form_.startExport->setEnabled(!running);
  form_.cancelExport->setEnabled(running);
  for (QWidget* input :
       {static_cast<QWidget*>(form_.exportSource), static_cast<QWidget*>(form_.exportTarget),
        static_cast<QWidget*>(form_.exportFormat), static_cast<QWidget*>(form_.browseExportSource),
        static_cast<QWidget*>(form_.browseExportTarget)})
    input->setEnabled(!running);
}

void ExportPage::start() {
  if (running()) return;
  const QString source = form_.exportSource->text().trimmed();
  const QString target = form_.exportTarget->text().trimmed();
  if (source.isEmpty() || target.isEmpty()) {
    QMessageBox::information(&window_, QStringLiteral("导出"),
                             QStringLiteral("请先选择要导出的录像文件和导出到的文件。"));
    return;
  }
  video::ExportRequest request;
  request.recording = source.toStdString();
  request.output = target.toStdString();
  // Checked before the existence question, so a name the exporter cannot use is refused before
  // anything is offered for replacement.
  if (!video::exportFormatFor(request.output)) {
    QMessageBox::warning(
        &window_, QStringLiteral("导出"),
        QStringLiteral("无法识别导出文件的格式：文件名须以 .mp4、.mkv、.webm、.gif 或 .webp 结尾。"));
    return;
  }
  if (QFileInfo::exists(target)) {
    const auto answer = QMessageBox::question(&window_, QStringLiteral("导出"),
                                              QStringLiteral("“%1”已经存在。要替换它吗？").arg(target),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // No is the default button; only an explicit Yes lets the exporter overwrite, through
    // replaceExisting.
    if (answer != QMessageBox::Yes) return;
    request.replaceExisting = true;
  }
  // The save folder is the program's own and is made when first needed, as
  // the recorder makes it; any other folder must exist already.
  const QString folder = QFileInfo(target).absolutePath();
  if (QFileInfo(folder) == QFileInfo(form_.saveFolder->text().trimmed())) QDir().mkpath(folder);
  setRunning(true);
  form_.exportProgress->setValue(0);
  form_.exportStatus->setText(QStringLiteral("正在导出……"));
  // The request is copied into the worker, so edits to the form while it runs do not change the
  // running export.
  worker_ = std::jthread([this, request](std::stop_token stop) {
    // A few updates a second are enough for a bar; more would flood the window's queue.
    auto lastPosted = std::chrono::steady_clock::time_point{};
    const video::ProgressReport progress = [this, &lastPosted](const video::ExportProgress& state) {
      const auto now = std::chrono::steady_clock::now();
      // At most one update is posted per 100 ms. lastPosted starts at the clock's epoch, so the
      // first report is posted.
      if (now - lastPosted < std::chrono::milliseconds(100)) return;
      lastPosted = now;
      const double share = state.share();
      const qint64 frames = state.framesWritten;
      // Queued to the page's thread; the widgets are touched only there, never from the worker.
      QMetaObject::invokeMethod(
          this, [this, share, frames] { showProgress(share, frames); }, Qt::QueuedConnection);
    };
    const video::ExportResult result =
        video::exportRecording(request, overlay::paintOverlayLayer, progress, stop);
    QMetaObject::invokeMethod(
        this, [this, result] { finish(result); }, Qt::QueuedConnection);
  });
}

void ExportPage::showProgress(double share, qint64 frames) {
  // Reports still queued after finish has run are dropped. A share of 0.42 shows as 42.
  if (!running()) return;
  form_.exportProgress->setValue(static_cast<int>(share * 100));
  form_.exportStatus->setText(QStringLiteral("正在导出……已写 %1 帧").arg(frames));
}

void ExportPage::finish(const video::ExportResult& result) {
  // The worker's last act is posting this call, so the join waits only for its lambda to return.
  // It also leaves worker_ free for the next start.
  if (worker_.joinable()) worker_.join();
  setRunning(false);
  switch (result.outcome) {
    case video::ExportResult::Outcome::Cancelled:
      form_.exportProgress->setValue(0);
      form_.exportStatus->setText(QStringLiteral("导出已取消，未留下任何文件。"));
      break;
    case video::ExportResult::Outcome::Failed:
      form_.exportProgress->setValue(0);
      form_.exportStatus->setText(QStringLiteral("导出失败。"));
      QMessageBox::warning(&window_, QStringLiteral("导出"), exportFailureText(result));
      break;
    // The box has its own two buttons; the folder is opened only when the action-role button
    // closed it.
    case video::ExportResult::Outcome::Written: {
      form_.exportProgress->setValue(100);
      const QString path = QString::fromStdString(result.file.string());
      form_.exportStatus->setText(QStringLiteral("已导出：%1").arg(sizeText(result.bytes)));
      QString text = QStringLiteral("录像已导出到：\n%1\n（%2，%3）")
                         .arg(path, sizeText(result.bytes), QString::fromStdString(result.codec));
      // A non-empty warning means the export succeeded from damaged data, and the user is told
      // that only the readable part was exported.
      if (!result.warning.empty())
        text += QStringLiteral("\n\n录像数据有损坏，只导出了能读出的部分：%1")
                    .arg(QString::fromStdString(result.warning));
      QMessageBox box(QMessageBox::Information, QStringLiteral("导出完成"), text, QMessageBox::NoButton,
                      &window_);
      QPushButton* openFolder = box.addButton(QStringLiteral("打开所在文件夹"), QMessageBox::ActionRole);
      box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
      box.exec();
      if (box.clickedButton() == openFolder)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
      break;
    }
  }
  // Emitted after every outcome, once the box of a finished export has been closed.
  emit finished();
}

}  // namespace ostrel::shell
