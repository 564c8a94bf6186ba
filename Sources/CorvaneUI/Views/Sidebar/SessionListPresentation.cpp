/*
 * Turns the groups and folds of a ListInputs into the flat run of lines the sidebar draws, and
 * words the tooltips and the empty state around it. items() walks the recent groups and then the
 * dormant ones under their own fold, while addGroup() lays out one group as header, current rows,
 * Earlier fold and the rows that fold reveals. Nothing is kept between calls: what varies comes in
 * through the callbacks, each of which may be left empty. A line made here is filled before it is
 * pushed as a pointer to const, since later lists may share it.
 */
#include "CorvaneUI/Views/Sidebar/SessionListPresentation.h"

#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/WindowModel/EarlierFolds.h"

#include "CorvaneCore/Files/FilePaths.h"
#include "model/ProviderID.h"

namespace corvane::ui::SessionListPresentation {

std::string toggleHelp(bool isExpanded) {
    return isExpanded
               ? "Hide the list of every Claude Code and Codex session on this computer"
               : "Show every Claude Code and Codex session on this computer, by the folder it "
                 "started in";
}

bool narrows(const SessionFilter &filter) {
    // Compared with the full set, so an empty choice of providers counts as narrowing just as a
    // partial one does.
    const std::set<ProviderID> every(std::begin(allProviderIDs), std::end(allProviderIDs));
    return filter.providers != every || filter.project || filter.machine || filter.pinnedOnly;
}

ListPlaceholder placeholder(const PlaceholderInputs &in) {
    // Asked before the filter: until the index has settled an empty list proves nothing, so even a
    // narrowing filter must not claim there are no sessions.
    if (!in.indexHasSettled)
        return {"Reading your sessions…", "hourglass",
                "Claude Code and Codex sessions on this computer appear here as they are found."};
    if (narrows(in.filter))
        return {"No sessions", "tray",
                in.hasSwitcher ? "Change the filters, or search everything with " +
                                     Shortcuts::displayText("sessionSwitcher") + "."
                               : std::string("Change the filters.")};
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
    // The store hands folders over with their directory mark, which `filename()` takes for an
    // empty last component.
    if (group.isLinkedWorktree())
        return group.project->folderName();
    return group.project->displayName();
}

std::shared_ptr<const SessionListItem> header(const ProjectGroup &group, bool expanded,
                                              const std::optional<MachineBadge> &machine) {
    auto made = std::make_shared<SessionListItem>();
    SessionListItem &item = *made;
    item.kind = SessionListItem::Kind::groupHeader;
    // Lines of all kinds share one key space, so the prefix keeps a header apart from the
    // "earlier:" fold of the same group and from session keys.
    item.key = "group:" + group.id.rawValue();
    item.group = group.id;
    item.title = groupTitle(group);
    item.isWorktree = group.isLinkedWorktree();
    item.machine = machine;
    item.folderMissing = group.project && group.project->isMissing;
    item.isExpanded = expanded;
    item.help =
        groupHelp(group, machine ? std::optional<std::string>(machine->name) : std::nullopt);
    return made;
}

} // namespace

std::shared_ptr<const SessionListItem> sessionRow(std::shared_ptr<const SessionRowInputs> inputs,
                                                  const SessionSummary &session, int inset) {
    // The inputs are shared and const, so the flag is set on a copy and other holders keep theirs
    // as it was. Inputs already flagged pass through uncopied.
    if (!inputs || !inputs->isListRow) {
        auto listed =
            std::make_shared<SessionRowInputs>(inputs ? *inputs : SessionRowInputs{session});
        listed->isListRow = true;
        inputs = std::move(listed);
    }
    return sessionLine(std::move(inputs), session, inset);
}

std::shared_ptr<const SessionListItem> sessionLine(std::shared_ptr<const SessionRowInputs> inputs,
                                                   const SessionSummary &session, int inset) {
    // Without inputs the row is built from the summary alone, so the lazy presentation below is
    // handed a real object either way.
    if (!inputs)
        inputs = std::make_shared<const SessionRowInputs>(session);
    auto row = std::make_shared<SessionListItem>();
    row->kind = SessionListItem::Kind::session;
    row->key = session.key().rawValue();
    row->session = session.key();
    row->row = LazyRowPresentation(std::move(inputs));
    row->inset = inset;
    return row;
}

namespace {

void addGroup(SessionListItems &list, const ListInputs &in, const ProjectGroup &group) {
    const std::optional<MachineID> machine = group.project ? group.project->machine : std::nullopt;
    // A group without a machine skips the callback and gets no badge.
    const std::optional<MachineBadge> badge =
        machine && in.machineBadge ? in.machineBadge(machine) : std::nullopt;
    // Without the callback a group counts as expanded.
    const bool expanded = !(in.isCollapsed && in.isCollapsed(group.id));
    list.push_back(header(group, expanded, badge));
    // A collapsed group is its header alone; its Earlier fold goes away with its rows.
    if (!expanded)
        return;
    // A linked worktree has its rows at 14 and its Earlier fold at 18 + 14 = 32; another group has
    // them at 0 and 18.
    const int inset = group.isLinkedWorktree() ? 14 : 0;
    const auto earlier = in.earlier ? in.earlier(group.id) : std::nullopt;
    const std::size_t earlierCount = earlier ? std::size_t(earlier->count) : 0;
    // An open fold draws its sessions after its row; a closed one hid them already.
    const std::size_t currentCount =
        earlier && earlier->isOpen && group.sessions.size() >= earlierCount
            ? group.sessions.size() - earlierCount
            : group.sessions.size();
    // A caller's own line maker wins over rowInputs, and must apply the inset itself.
    auto addRow = [&](const SessionSummary &session) {
        list.push_back(
            in.row ? in.row(session, inset)
                   : sessionRow(in.rowInputs ? in.rowInputs(session) : nullptr, session, inset));
    };
    for (std::size_t i = 0; i < currentCount; ++i)
        addRow(group.sessions[i]);
    if (earlier && earlier->count > 0) {
        auto made = std::make_shared<SessionListItem>();
        SessionListItem &fold = *made;
        fold.kind = SessionListItem::Kind::earlier;
        fold.key = "earlier:" + group.id.rawValue();
        fold.group = group.id;
        fold.title = "Earlier";
        fold.isExpanded = earlier->isOpen;
        fold.count = earlier->count;
        fold.mark = earlier->mark;
        // The fold's chevron stands in past the rows' own edge.
        fold.inset = earlierRowInset + inset;
        fold.help = EarlierFolds::earlierHelp(earlier->count);
        list.push_back(std::move(made));
    }
    // Runs only for an open fold; otherwise currentCount is already the full size.
    for (std::size_t i = currentCount; i < group.sessions.size(); ++i)
        addRow(group.sessions[i]);
}

} // namespace

SessionListItems items(const ListInputs &in) {
    SessionListItems list;
    // At most a header and an Earlier fold per group besides its rows: a list of thousands is
    // then never moved as it grows.
    std::size_t most = 1;
    // Groups of 3 and 5 sessions reserve 1 + 5 + 7 = 13, the 1 being the Earlier Folders line.
    // Dormant groups count even while their fold is closed, so this is an upper bound.
    for (const auto *groups : {&in.groups, &in.dormant})
        for (const ProjectGroup &group : *groups)
            most += group.sessions.size() + 2;
    list.reserve(most);
    for (const ProjectGroup &group : in.groups)
        addGroup(list, in, group);
    // The dormant groups hang on this fold: when it is absent or its count is 0, they are not
    // listed at all.
    if (in.earlierFolders && in.earlierFolders->count > 0) {
        auto made = std::make_shared<SessionListItem>();
        SessionListItem &fold = *made;
        fold.kind = SessionListItem::Kind::earlierFolders;
        fold.key = "earlier-folders";
        fold.title = "Earlier Folders";
        fold.isExpanded = in.earlierFolders->isOpen;
        fold.count = in.earlierFolders->count;
        fold.mark = in.earlierFolders->mark;
        fold.help = EarlierFolds::earlierProjectsHelp(in.earlierFolders->count);
        list.push_back(std::move(made));
        if (in.earlierFolders->isOpen)
            for (const ProjectGroup &group : in.dormant)
                addGroup(list, in, group);
    }
    return list;
}

std::string foldValue(const SessionListItem &fold) {
    return fold.help + ", " + (fold.isExpanded ? "expanded" : "collapsed");
}

} // namespace corvane::ui::SessionListPresentation
