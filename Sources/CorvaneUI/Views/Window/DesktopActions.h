#pragma once

#include <filesystem>
#include <functional>

namespace corvane::ui {

struct WindowContext;

// The window model's ways out to the desktop: the clipboard for every "Copy …", the desktop's
// opener for web pages, and `openInEditor` for a link that names a file to edit. Given to each
// window's context by the application.
namespace DesktopActions {

void give(WindowContext &context,
          std::function<void(const std::filesystem::path &)> openInEditor = {});

} // namespace DesktopActions

} // namespace corvane::ui
