#include "shell/PlayerWindow.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "shell/ControlWindow.h"
#include "shell/PlaybackProblemText.h"
#include "shell/PlayerCanvas.h"

namespace ostrel::shell {

namespace {

// The form: 765 × 510 at (50, 50), its canvas 752 × 472 filling the client area.
constexpr int kFormX = 50;
constexpr int kFormY = 50;
constexpr int kClientWidth = 752;
constexpr int kClientHeight = 472;
constexpr int kControlFromRight = 400;
constexpr int kControlFromBottom = 150;
constexpr int kInterpolationMode = 6;

QSize primaryScreenSize() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->geometry().size() : QSize();
}

// The toolkit puts the program's name on a window with an empty title; a
// lone space keeps the caption looking empty, as the form has it.
QString shownCaption(const QString& text) { return text.isEmpty() ? QStringLiteral(" ") : text; }

}  // namespace

void QtFrameTimer::setPeriod(int milliseconds) {
  if (milliseconds <= 0) {
    timer_.stop();
    return;
  }
  timer_.start(milliseconds);
}

PlayerWindow::PlayerWindow(const QString& recordingPath, CacheFolderSource cacheFolder)
    : cacheFolder_(std::move(cacheFolder)),
      player_(*this, timer_, decoder_, unpacker_),
      canvas_(new PlayerCanvas(decoder_.shown(), kInterpolationMode != 0, this)) {
  setObjectName(QStringLiteral("PlayerWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  timer_.timer().setTimerType(Qt::PreciseTimer);
  connect(&timer_.timer(), &QTimer::timeout, this, &PlayerWindow::onFrameTick);

  // Every recording is taken to be of this machine's screen size.
  const QSize screen = primaryScreenSize();
  decoder_.Init(screen.width(), screen.height(), true, kInterpolationMode);
  // Called on the decoding thread: the picture is taken over on this one.
  decoder_.setOnDecoded(
      [this] { QMetaObject::invokeMethod(this, &PlayerWindow::showDecoded, Qt::QueuedConnection); });
  player_.state().recordingPath = std::filesystem::path(recordingPath.toStdString());

  setWindowTitle(shownCaption({}));
  resize(kClientWidth, kClientHeight);
  move(kFormX, kFormY);
  canvas_->setGeometry(0, 0, kClientWidth, kClientHeight);
  show();

  control_ = new ControlWindow(player_, this);
  control_->move(screen.width() - kControlFromRight, screen.height() - kControlFromBottom);
  control_->show();
}

PlayerWindow::~PlayerWindow() {
  timer_.timer().stop();
  decoder_.Close();  // the thread is gone before anything it calls is
}

ControlWindow* PlayerWindow::controlWindow() const { return control_.data(); }

QString PlayerWindow::recordingPath() const {
  return QString::fromStdString(player_.state().recordingPath.string());
}

playback::ScreenSize PlayerWindow::screenSize() const {
  const QSize screen = primaryScreenSize();
  return {screen.width(), screen.height()};
}

void PlayerWindow::setCaption(const std::string& text) {
  setWindowTitle(shownCaption(QString::fromStdString(text)));
}

bool PlayerWindow::controlWindowExists() const { return control_ && !control_->isHidden(); }

void PlayerWindow::drawProgress(int percent) {
  if (control_) control_->drawProgress(percent);
}

void PlayerWindow::drawOverlay(const playback::Overlay& overlay) { canvas_->setOverlay(overlay); }

void PlayerWindow::showError(const playback::PlaybackError& error) {
  // Not modal: a tick must not wait inside a message box while its timer runs on.
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("播放窗口"),
                              playbackProblemText(error.problem, recordingPath()), QMessageBox::Ok, this);
  box->setDetailedText(QString::fromStdString(error.detail));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
}

void PlayerWindow::destroyPlayerWindow() {
  timer_.timer().stop();
  close();  // deleted once the tick has returned
}

void PlayerWindow::onFrameTick() {
  // A record finished since the last tick is shown first, so the tick need
  // not pass over for want of its notice.
  showDecoded();
  player_.OnFrameTick();
}

void PlayerWindow::showDecoded() {
  if (const auto applied = decoder_.collect()) canvas_->frameChanged(applied->changed);
}

void PlayerWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The canvas repaints itself, scaled to the new size, from the back buffer.
  canvas_->setGeometry(0, 0, width(), height());
}

}  // namespace ostrel::shell
