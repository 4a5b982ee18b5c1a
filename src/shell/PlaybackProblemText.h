#pragma once

#include <QString>

#include "playback/PlaybackProblem.h"

namespace ostrel::shell {

// What the player tells the user when a recording cannot be played: one
// sentence in the form's language saying what is wrong with the file.
QString playbackProblemText(playback::PlaybackProblem problem, const QString& file);

}  // namespace ostrel::shell
