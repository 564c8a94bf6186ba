#pragma once

#include "CorvaneCore/Files/FileLink.h"

#include <functional>
#include <string>

namespace corvane::ui::LinkDestinations {

// Carries a clicked link's destination out with the desktop: folders and documents through the
// opener, programs only shown in the file manager, web pages in the browser, paths onto the
// clipboard. Files for the editor and folders for the file panel are left (false): the window
// has neither yet. Paths are passed as data, never through a shell.
bool carryOut(const core::FileLink::Destination &destination,
              const std::function<void(const std::string &)> &copyText);

} // namespace corvane::ui::LinkDestinations
