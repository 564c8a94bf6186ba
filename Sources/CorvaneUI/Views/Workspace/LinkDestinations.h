#pragma once

#include "CorvaneCore/Files/FileLink.h"

#include <filesystem>
#include <functional>
#include <string>

namespace corvane::ui::LinkDestinations {

// The edges of the desktop a destination leaves through.
struct Desktop {
    // Hands a URL (a file's or a web page's) to the desktop's opener; false when nothing took it.
    std::function<bool(const std::string &url)> open;
    // Shows an item in the file manager; false when nothing took it.
    std::function<bool(const std::filesystem::path &item)> reveal;
    std::function<void(const std::string &text)> copyText;
};

// This computer's opener and file manager, with the given clipboard.
Desktop thisDesktop(std::function<void(const std::string &)> copyText);

// Carries a clicked link's destination out with the desktop: folders and documents through the
// opener, programs only shown in the file manager, web pages in the browser, paths onto the
// clipboard. Files for the editor and folders for the file panel are left (false): the window's
// file workspace shows those. Paths are passed as data, never through a shell.
bool carryOut(const core::FileLink::Destination &destination, const Desktop &desktop);

} // namespace corvane::ui::LinkDestinations
