#pragma once

#include <optional>
#include <string>

namespace corvane::ui::RootPresentation {

// What a main window shows while start-up runs, after it failed, or once windows can be served.
enum class Content { progress, failure, window };

// The window registry wins: a failure after it exists reaches the windows' own content instead.
Content content(bool hasRegistry, bool hasFailure);

inline constexpr const char *progressText = "Opening your sessions…";

// The window title: the open session's name, "All Sessions" over the overview, else "Corvane".
std::string title(const std::optional<std::string> &openSessionName, bool isShowingOverview);
// The open session's project name, empty without one.
std::string subtitle(const std::optional<std::string> &projectName);
// The title bar line of a window: "title — subtitle", or the title alone.
std::string titleBarText(const std::string &title, const std::string &subtitle);

} // namespace corvane::ui::RootPresentation
