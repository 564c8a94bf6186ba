#pragma once

#include "CorvaneUI/Projects/ProjectSection.h"

#include "model/SessionSummary.h"
#include "model/UserProject.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::ui::ProjectsPresentation {

// "Expanded" / "Collapsed", for assistive technology.
std::string foldValue(bool expanded);
// The section header's tooltip.
std::string headerHelp(bool expanded);
// "Tools. Sessions started in app and its worktrees and web join it."
std::string rowHelp(const UserProject &project);
// "Tools, project" with ", archived" for an archived one.
std::string rowAccessibleName(const UserProject &project);
// A project row's opacity: archived ones are dimmed.
double rowOpacity(const UserProject &project);

// The line an expanded project without shown sessions shows, and whether it offers a new
// session there.
struct EmptyRow {
    std::string text;
    bool offersNewSession = false;
    bool operator==(const EmptyRow &) const = default;
};
EmptyRow emptyRow(const ProjectSection &section, bool hasRunner);

// The folder a session row of the section names: only when the section spans folders.
std::optional<std::string> sessionFolder(const ProjectSection &section,
                                         const SessionSummary &session);

inline constexpr const char *archivedTitle = "Archived Projects";
inline constexpr const char *archivedHelp =
    "Projects put away. Their folders add nothing until they are unarchived.";

std::string favoritesTitle(std::int64_t count);
inline constexpr const char *favoritesText =
    "Each still shows the sessions started in its folder. A project can also hold sessions from "
    "other folders, added from a session's menu.";

// The project deletion and unarchive questions.
std::string deletionTitle(const std::optional<UserProject> &project);
inline constexpr const char *deletionMessage =
    "Only the project goes. Its conversations stay on disk and under their folders, and Undo "
    "brings it back.";
std::string unarchiveTitle(int count, const std::string &name);
inline constexpr const char *unarchiveMessage =
    "They were started in its folders while it was put away. Either way, new sessions started "
    "there join it from now on.";

} // namespace corvane::ui::ProjectsPresentation
