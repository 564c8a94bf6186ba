#pragma once

#include <QDir>

namespace corvane::ui {

// Pictures of files dropped into the file panel: the question when names are taken there, and
// copies to another computer in progress. False when one could not be written.
bool dropShots(const QDir &folder);

} // namespace corvane::ui
