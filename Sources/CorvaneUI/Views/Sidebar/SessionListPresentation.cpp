#include "CorvaneUI/Views/Sidebar/SessionListPresentation.h"

#include "CorvaneUI/Kit/Shortcuts.h"

#include "CorvaneCore/Files/FilePaths.h"
#include "model/ProviderID.h"

namespace corvane::ui::SessionListPresentation {

std::string title(bool foldsEarlierSessions) {
    return foldsEarlierSessions ? "Recent Folders" : "All Folders";
}

std::string toggleHelp(bool isExpanded) {
    return isExpanded
               ? "Hide the list of every Claude Code and Codex session on this computer"
               : "Show every Claude Code and Codex session on this computer, by the folder it "
                 "started in";
}

bool narrows(const SessionFilter &filter) {
    const std::set<ProviderID> every(std::begin(allProviderIDs), std::end(allProviderIDs));
    return filter.providers != every || filter.project || filter.machine || filter.pinnedOnly;
}

ListPlaceholder placeholder(const PlaceholderInputs &in) {
    if (!in.indexHasSettled)
        return {"Reading your sessions…", "hourglass",
                "Claude Code and Codex sessions on this computer appear here as they are found."};
    if (narrows(in.filter))
        return {"No sessions", "tray",
                "Change the filters, or search everything with " +
                    Shortcuts::displayText("sessionSwitcher") + "."};
    return {"No sessions yet", "tray",
            "Start one with " + Shortcuts::displayText("newSession") +
                ". Claude Code and Codex sessions on this computer appear here too."};
}

std::string groupHelp(const ProjectGroup &group, const std::optional<std::string> &machineName) {
    if (!group.project)
        return "Sessions whose folder could not be resolved";
    const std::string key = core::FilePaths::key(group.project->path);
    return machineName ? *machineName + ": " + key : key;
}

namespace {

std::string groupTitle(const ProjectGroup &group) {
    if (!group.project)
        return "No folder";
    if (group.isLinkedWorktree())
        return group.project->path.filename().string();
    return group.project->displayName();
}

SessionListItem header(const ProjectGroup &group, bool expanded,
                       const std::optional<std::string> &machineName) {
    SessionListItem item;
    item.kind = SessionListItem::Kind::groupHeader;
    item.key = "group:" + group.id.rawValue();
    item.group = group.id;
    item.title = groupTitle(group);
    item.isWorktree = group.isLinkedWorktree();
    item.machineName = machineName;
    item.folderMissing = group.project && group.project->isMissing;
    item.isExpanded = expanded;
    item.help = groupHelp(group, machineName);
    return item;
}

} // namespace

std::vector<SessionListItem> items(const ListInputs &in) {
    std::vector<SessionListItem> list;
    for (const ProjectGroup &group : in.groups) {
        const std::optional<MachineID> machine =
            group.project ? group.project->machine : std::nullopt;
        const std::optional<std::string> machineName =
            machine && in.machineName ? in.machineName(machine) : std::nullopt;
        const bool expanded = !(in.isCollapsed && in.isCollapsed(group.id));
        list.push_back(header(group, expanded, machineName));
        if (!expanded)
            continue;
        for (const SessionSummary &session : group.sessions) {
            SessionRowInputs inputs =
                in.rowInputs ? in.rowInputs(session) : SessionRowInputs{session};
            inputs.isListRow = true;
            SessionListItem row;
            row.kind = SessionListItem::Kind::session;
            row.key = session.key().rawValue();
            row.session = session.key();
            row.row = SessionRowPresentation::make(inputs, in.now);
            row.help = row.row->help;
            row.inset = group.isLinkedWorktree() ? 14 : 0;
            list.push_back(std::move(row));
        }
    }
    return list;
}

} // namespace corvane::ui::SessionListPresentation
