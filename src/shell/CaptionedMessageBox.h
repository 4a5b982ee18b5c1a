#pragma once

#include <QMessageBox>

namespace ostrel::shell {

// Makes a message box wide enough that the window manager has room for its
// caption beside its own buttons; a box sized for a short text alone shows
// only the caption's first character.
void widenForCaption(QMessageBox& box);

// A modal message box with the given icon, caption and text and an OK button,
// wide enough for its caption. Returns once the user has answered it.
void showCaptionedMessage(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                          const QString& text);

}  // namespace ostrel::shell
