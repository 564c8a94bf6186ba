#pragma once

namespace corvane::ui::MenuShortcuts {

// Whether the close shortcut was last given to "Close File" (true) or to "Close Session View"
// (false). One for the whole process; only the window in front rewrites it. Main thread.
bool closesFile();
void setClosesFile(bool closesFile);

} // namespace corvane::ui::MenuShortcuts
