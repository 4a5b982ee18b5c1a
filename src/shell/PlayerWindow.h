#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "playback/BackgroundFrameDecoder.h"
#include "playback/Player.h"
#include "playback/PlayerInterfaces.h"
#include "playback/ZipRecordingUnpacker.h"

namespace ostrel::shell {

class ControlWindow;
class PlayerCanvas;
class SeekBar;

// The frame timer over a toolkit timer.
class QtFrameTimer : public playback::FrameTimer {
 public:
  QTimer& timer() { return timer_; }
  void setPeriod(int milliseconds) override;

 private:
  QTimer timer_;
};

// The window a recording plays in: the canvas fills its client area, and it
// owns the control window. Records are decoded on a thread of their own and
// shown when done, so the window answers whatever a record costs. A seek bar
// comes up over the bottom of the canvas when the pointer goes there, and
// keys move about the recording (PlaybackKeys.h); F, F11 or a double click
// toggle full screen, Esc leaves it. Deletes itself when closed.
class PlayerWindow : public QWidget, public playback::PlayerView {
  Q_OBJECT

 public:
  using CacheFolderSource = std::function<std::filesystem::path()>;

  // Shows itself and its control window; nothing is loaded until 播放.
  PlayerWindow(const QString& recordingPath, CacheFolderSource cacheFolder);
  ~PlayerWindow() override;

  playback::Player& player() { return player_; }
  PlayerCanvas* canvas() const { return canvas_; }
  SeekBar* seekBar() const { return seekBar_; }
  ControlWindow* controlWindow() const;
  QString recordingPath() const;

  // PlayerView
  std::filesystem::path cacheFolder() const override { return cacheFolder_(); }
  playback::ScreenSize screenSize() const override;
  void setCaption(const std::string& text) override;
  bool controlWindowExists() const override;
  void drawProgress(int percent) override;
  void drawOverlay(const playback::Overlay& overlay) override;
  void showError(const playback::PlaybackError& error) override;
  void destroyPlayerWindow() override;

 protected:
  // Maximising is left to the window manager, which keeps the frame on the
  // screen; the canvas follows the client area.
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void toggleFullScreen();
  void onFrameTick();
  // Shows what the decoding thread finished, if anything.
  void showDecoded();

  CacheFolderSource cacheFolder_;
  playback::BackgroundFrameDecoder decoder_;
  playback::ZipRecordingUnpacker unpacker_;
  QtFrameTimer timer_;
  playback::Player player_;
  PlayerCanvas* canvas_;
  SeekBar* seekBar_;
  QPointer<ControlWindow> control_;
};

}  // namespace ostrel::shell
