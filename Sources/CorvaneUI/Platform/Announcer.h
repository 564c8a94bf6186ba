#pragma once

#include <functional>
#include <string>

namespace corvane::ui {

// Posts a text for screen readers to speak at once. Models hold it as a plain function so that
// tests can record what was announced.
using Announcer = std::function<void(const std::string &text)>;

} // namespace corvane::ui
