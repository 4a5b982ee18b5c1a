#include "shell/TitleStrip.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

namespace ostrel::shell {

TitleStrip::TitleStrip(QWidget* window) : QLabel(window->windowTitle(), window) {
  setObjectName(QStringLiteral("标题栏"));
  // The colours of a selection stand out on every skin, as a caption should.
  setStyleSheet(
      QStringLiteral("background: palette(highlight); color: palette(highlighted-text);"
                     "font-weight: bold; padding-left: 6px;"));
  window->installEventFilter(this);
}

bool TitleStrip::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowTitleChange) setText(static_cast<QWidget*>(watched)->windowTitle());
  return QLabel::eventFilter(watched, event);
}

void TitleStrip::mousePressEvent(QMouseEvent* event) {
  // The window manager moves the window, as it would by its own title bar.
  if (event->button() == Qt::LeftButton)
    if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
  QLabel::mousePressEvent(event);
}

}  // namespace ostrel::shell
