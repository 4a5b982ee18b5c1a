#include "shell/PlayerWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>

#include "shell/ControlWindow.h"
#include "shell/PlaybackKeys.h"
#include "shell/PlaybackProblemText.h"
#include "shell/PlayerCanvas.h"
#include "shell/SeekBar.h"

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
// The pointer over this much of the bottom of the window brings the seek bar up.
constexpr int kSeekBarZone = 3 * SeekBar::kHeight;

// Where windows are placed: in the toolkit's logical units.
QSize primaryScreenSize() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->geometry().size() : QSize();
}

// In pixels, as recordings are: a scaled screen's logical size is smaller.
QSize primaryScreenPixels() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->geometry().size() * primary->devicePixelRatio() : QSize();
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
      canvas_(new PlayerCanvas(decoder_.shown(), kInterpolationMode != 0, this)),
      seekBar_(new SeekBar(player_, this)) {
  setObjectName(QStringLiteral("PlayerWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  // Moves over the canvas come on to the window, which shows the seek bar.
  setMouseTracking(true);
  canvas_->setMouseTracking(true);
  timer_.timer().setTimerType(Qt::PreciseTimer);
  connect(&timer_.timer(), &QTimer::timeout, this, &PlayerWindow::onFrameTick);

  // Every recording is taken to be of this machine's screen size.
  const QSize pixels = primaryScreenPixels();
  decoder_.Init(pixels.width(), pixels.height(), true, kInterpolationMode);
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
  const QSize screen = primaryScreenSize();
  control_->move(screen.width() - kControlFromRight, screen.height() - kControlFromBottom);
  control_->show();
  // The keys go to the picture's window, not to the buttons.
  activateWindow();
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
  const QSize screen = primaryScreenPixels();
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
  // A seek that waited for this picture goes ahead now, also while paused.
  player_.ContinuePendingSeek();
}

void PlayerWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The canvas repaints itself, scaled to the new size, from the back buffer.
  canvas_->setGeometry(0, 0, width(), height());
  seekBar_->setGeometry(0, height() - SeekBar::kHeight, width(), SeekBar::kHeight);
}

void PlayerWindow::toggleFullScreen() {
  if (isFullScreen())
    showNormal();
  else
    showFullScreen();
}

void PlayerWindow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_F || key == Qt::Key_F11) {
    toggleFullScreen();
  } else if (key == Qt::Key_Escape && isFullScreen()) {
    showNormal();
  } else if (applyPlaybackKey(player_, key)) {
    seekBar_->reveal();  // where the key went
  } else {
    QWidget::keyPressEvent(event);
  }
}

void PlayerWindow::mouseMoveEvent(QMouseEvent* event) {
  if (event->position().y() >= height() - kSeekBarZone) seekBar_->reveal();
  QWidget::mouseMoveEvent(event);
}

void PlayerWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) toggleFullScreen();
}

}  // namespace ostrel::shell
