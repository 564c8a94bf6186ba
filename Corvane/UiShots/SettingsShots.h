#pragma once

#include <QDir>

namespace corvane::ui {

// Pictures of the settings window: every tab, the Add Remote Computer sheet halfway through its
// checklist, the sign-in sheet, a computer's detail and the remove dialog. False when one
// picture could not be written.
bool settingsShots(const QDir &folder);

} // namespace corvane::ui
