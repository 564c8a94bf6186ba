#pragma once

namespace corvane::ui {

struct WindowContext;

// The window model's ways out to the desktop: the clipboard for every "Copy …" and the
// desktop's opener for web pages. Given to each window's context by the application.
namespace DesktopActions {

void give(WindowContext &context);

} // namespace DesktopActions

} // namespace corvane::ui
