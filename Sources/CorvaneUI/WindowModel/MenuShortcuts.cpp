/*
 * Holds one flag that starts false, so until the first write the shortcut counts as the session
 * view's.
 */
#include "CorvaneUI/WindowModel/MenuShortcuts.h"

namespace corvane::ui::MenuShortcuts {

namespace {
bool placedOnCloseFile = false;
} // namespace

bool closesFile() {
    return placedOnCloseFile;
}

void setClosesFile(bool closesFile) {
    placedOnCloseFile = closesFile;
}

} // namespace corvane::ui::MenuShortcuts
