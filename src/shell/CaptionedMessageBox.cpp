#include "shell/CaptionedMessageBox.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace ostrel::shell {

namespace {

// What a frame puts beside the caption: the window icon, minimise, maximise
// and close buttons, and their margins, with room to spare.
constexpr int kFrameButtonsWidth = 160;

}  // namespace

void widenForCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  QFont bold = box.font();
  bold.setBold(true);  // captions are commonly bold
  const int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kFrameButtonsWidth;
  // The box sizes itself to its layout when shown: an empty row of that width
  // is the one way to make it wider.
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                grid->columnCount());
}

void showCaptionedMessage(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                          const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  widenForCaption(box);
  box.exec();
}

}  // namespace ostrel::shell
