#pragma once

#include "CorvaneCore/Files/FileLink.h"

#include <filesystem>
#include <functional>

namespace corvane::ui {

struct WindowContext;

// The window model's ways out to the desktop: the clipboard for every "Copy …", the desktop's
// opener for web pages, `openInEditor` for a link that names a file to edit, and the system
// alert sound. Given to each window's context by the application.
namespace DesktopActions {

void give(WindowContext &context,
          std::function<void(const std::filesystem::path &)> openInEditor = {});

// A clicked link's destination carried out with the desktop, paths onto the clipboard: whether
// it did anything.
bool carryOutside(const core::FileLink::Destination &destination);

} // namespace DesktopActions

} // namespace corvane::ui
