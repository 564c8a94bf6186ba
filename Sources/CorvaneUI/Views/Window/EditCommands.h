#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"

#include <string>

class QWidget;

namespace corvane::ui::EditCommands {

// Runs an Edit menu clipboard item ("cut", "copy", "paste", "selectAll") on the widget that has
// the window's keyboard: a terminal (which cannot cut), a text field or editor, or, for
// "selectAll" only, a list or tree. False for any other id; true for one of these even when the
// widget takes no part.
bool run(const std::string &id, QWidget *focused);

// The About box: name, version and build, licence.
AlertSpec about(const std::string &version, const std::string &build);
// Shows the About box over the window without waiting for it.
void showAbout(QWidget *window, const std::string &version, const std::string &build);

} // namespace corvane::ui::EditCommands
