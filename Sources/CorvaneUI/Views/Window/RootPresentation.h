#pragma once

#include "model/CorvaneError.h"

#include <optional>
#include <string>

namespace corvane::ui::RootPresentation {

// What a main window shows while start-up runs, after it failed, or once windows can be served.
enum class Content { progress, failure, window };

// The window registry wins: a failure after it exists reaches the windows' own content instead.
// An index file that cannot be used wins over the registry: what the windows would show of it
// cannot be trusted, and it is found after them when a check of the whole file finds damage.
// With the registry, the window's content waits until its model has put its saved state back
// (`restored`): before, it would show the welcome or no session open where the restored session
// is about to stand.
Content content(bool hasRegistry, bool restored, const std::optional<CorvaneError> &failure);

inline constexpr const char *progressText = "Opening your sessions…";

// The window title: the open session's name, "All Sessions" over the overview, else "Corvane".
std::string title(const std::optional<std::string> &openSessionName, bool isShowingOverview);
// The open session's project name, empty without one.
std::string subtitle(const std::optional<std::string> &projectName);
// The title bar line of a window: "title — subtitle", or the title alone.
std::string titleBarText(const std::string &title, const std::string &subtitle);

} // namespace corvane::ui::RootPresentation
