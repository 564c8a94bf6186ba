#pragma once

#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Presentation/SessionSwitcherAvailability.h"
#include "CorvaneUI/Views/Sidebar/LazyRowPresentation.h"

#include "model/SessionFilter.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// One line of the sidebar's flat list: a group's header or a session's row.
struct SessionListItem {
    // The Earlier fold of one group, and the fold of the folders with nothing recent.
    enum class Kind { groupHeader, session, earlier, earlierFolders };
    Kind kind = Kind::session;
    // Unique in the list: the session's key, or "group:" and the group's key.
    std::string key;

    // A group header.
    std::optional<ProjectKey> group;
    std::string title;
    bool isWorktree = false;
    // The remote computer the group's folder lies on (none for this one).
    std::optional<MachineBadge> machine;
    bool folderMissing = false;
    bool isExpanded = true;

    // A session row, presented when first drawn or read.
    std::optional<SessionKey> session;
    LazyRowPresentation row;
    // Rows of a worktree's group stand a little in; an Earlier fold stands further in than its
    // group's rows.
    int inset = 0;

    // An Earlier fold: how many it holds, and the state flagged on it.
    int count = 0;
    std::optional<SessionState> mark;

    // Every kind but a session row, whose help is its presentation's.
    std::string help;

    bool operator==(const SessionListItem &) const = default;
};

// The list's lines, shared and never changed once made: a line that stays from one list to the
// next is handed over as it was, and costs its holders a pointer.
using SessionListItems = std::vector<std::shared_ptr<const SessionListItem>>;

// The words and symbol of the list's place when it has nothing to list.
struct ListPlaceholder {
    std::string title;
    std::string symbol;
    std::string description;
    bool operator==(const ListPlaceholder &) const = default;
};

// The sidebar's session column as drawn: its header, failure line, the flat list of groups and
// rows, or the placeholder that stands in for an empty list.
namespace SessionListPresentation {

std::string toggleHelp(bool isExpanded);

// How far an Earlier fold stands in beyond its group's rows.
inline constexpr int earlierRowInset = 18;

// Whether the filter leaves sessions out; the archive switches do not count.
bool narrows(const SessionFilter &filter);

struct PlaceholderInputs {
    SessionFilter filter;
    bool indexHasSettled = false;
    // Whether the session switcher exists to be pointed at.
    bool hasSwitcher = SessionSwitcherAvailability::built;
};
ListPlaceholder placeholder(const PlaceholderInputs &inputs);

// The header of a group, and the rows under it while it is expanded. `rowInputs` gives each
// session's row inputs; `machineBadge` the badge of a remote computer (none for this one).
// A fold of the list: how much it holds, whether it is open, and the state to flag on it.
struct EarlierFold {
    int count = 0;
    bool isOpen = false;
    std::optional<SessionState> mark;
};

struct ListInputs {
    std::vector<ProjectGroup> groups;
    // The Earlier fold under a group (none when it holds nothing earlier).
    std::function<std::optional<EarlierFold>(const ProjectKey &)> earlier;
    // The folders with nothing recent, drawn under their fold while it is open.
    std::vector<ProjectGroup> dormant;
    std::optional<EarlierFold> earlierFolders;
    std::function<bool(const ProjectKey &)> isCollapsed;
    // Shared, so that a caller may keep a row's inputs from one drawing to the next.
    std::function<std::shared_ptr<const SessionRowInputs>(const SessionSummary &)> rowInputs;
    // A session's line standing `inset` in, for a caller that keeps lines from one list to the
    // next; without it, lines are made from `rowInputs`.
    std::function<std::shared_ptr<const SessionListItem>(const SessionSummary &, int inset)> row;
    std::function<std::optional<MachineBadge>(const std::optional<MachineID> &)> machineBadge;
};
SessionListItems items(const ListInputs &inputs);

// A session's line from its inputs (none: the session's alone), drawn as a list row.
std::shared_ptr<const SessionListItem> sessionRow(std::shared_ptr<const SessionRowInputs> inputs,
                                                  const SessionSummary &session, int inset);
// A session's line from its inputs as they are: a row that is no list row draws its own
// selection (the switcher's).
std::shared_ptr<const SessionListItem> sessionLine(std::shared_ptr<const SessionRowInputs> inputs,
                                                   const SessionSummary &session, int inset);

// "Earlier" and "Earlier Folders" as read out: the help, then "expanded" or "collapsed".
std::string foldValue(const SessionListItem &fold);

// The group header's help: the folder's path key, after its computer's name when remote.
std::string groupHelp(const ProjectGroup &group, const std::optional<std::string> &machineName);

} // namespace SessionListPresentation

} // namespace corvane::ui
