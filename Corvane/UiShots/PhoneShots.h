#pragma once

#include <QDir>

namespace corvane::ui {

// Pictures of the Claude App tab in each of the console's states (off, starting, up with the
// started-anew notice, a question of its own, its screen when it does not come up, given up)
// and of a window with each form of the phone console's bar. False when one picture could not
// be written.
bool phoneShots(const QDir &folder);

} // namespace corvane::ui
