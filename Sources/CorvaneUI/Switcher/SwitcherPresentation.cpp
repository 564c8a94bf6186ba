/*
 * Builds the wording of the switcher panel: placeholder and empty texts, footer key hints, section
 * headings and the contents of folder and artifact rows. Callers pass in what they know as plain
 * flags and values, and get back finished strings or structs, with nothing kept between calls. Key
 * names come from the shortcut table, looked up by action and context. Each row function fills the
 * visible fields first and then reuses them for the accessibility label, so the spoken and drawn
 * texts agree.
 */
#include "CorvaneUI/Switcher/SwitcherPresentation.h"

#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"

namespace corvane::ui::SwitcherPresentation {

namespace {

using Shortcuts::Context;

Hint hint(std::string_view action, std::string label, Context context = Context::panel) {
    return Hint{Shortcuts::displayText(action, context), std::move(label)};
}

// The separator goes in only once there is text before it, but an empty piece later in the list
// would still leave its comma. The row functions therefore push the optional pieces only when they
// have something to say.
std::string joined(const std::vector<std::string> &pieces) {
    std::string text;
    for (const std::string &piece : pieces) {
        if (!text.empty())
            text += ", ";
        text += piece;
    }
    return text;
}

// Trailing slashes go first, or "/work/api/" would yield an empty name instead of "api". The loop
// stops at one character, so the root stays "/" and is returned whole.
std::string lastComponent(const std::filesystem::path &url) {
    std::string text = url.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const auto slash = text.rfind('/');
    return slash == std::string::npos || text.size() == 1 ? text : text.substr(slash + 1);
}

// Without a project the session's name stands alone, even when projects are to be shown.
std::string sessionLine(const ArtifactHit &hit, bool showsProject) {
    if (showsProject && hit.session.project())
        return hit.session.project()->displayName() + " · " + hit.session.displayName();
    return hit.session.displayName();
}

} // namespace

std::string placeholder(bool scoped) {
    return scoped ? "Search this folder’s sessions"
                  : "Search folders, sessions, projects and prompts";
}

// The order of the tests is the priority: loading hides a failure, and a failure hides the
// "nothing matches" texts.
std::string emptyText(const EmptyInputs &inputs) {
    // A blank line keeps the area's height while the lists load.
    if (inputs.isLoadingList || inputs.isResolvingPath)
        return " ";
    if (inputs.failure)
        return *inputs.failure;
    if (inputs.hasQuery)
        return inputs.scoped ? "Nothing in this folder matches." : "Nothing matches.";
    return inputs.scoped ? "No sessions in this folder." : "No sessions yet.";
}

// Hints for the selected row come first, then those that depend on the panel's state. The same
// action can carry another label per row kind: switcherOpen reads "Resume" for a session that
// isn't running here.
std::vector<Hint> footer(const FooterInputs &inputs) {
    using Selected = FooterInputs::Selected;
    std::vector<Hint> hints;
    switch (inputs.selected) {
    case Selected::folderWithSessions:
        hints.push_back(hint("switcherOpen", "Show Sessions"));
        break;
    case Selected::folderWithout:
        hints.push_back(hint("switcherOpen", "New Session Here"));
        break;
    case Selected::folderToMake:
        hints.push_back(hint("switcherOpen", "Make Folder and New Session"));
        break;
    case Selected::page:
        hints.push_back(hint("switcherOpen", "Open in Browser"));
        hints.push_back(hint("switcherAlternate", "Show Session"));
        break;
    case Selected::session:
        hints.push_back(hint("switcherOpen", inputs.sessionRuns ? "Go to Session" : "Resume"));
        hints.push_back(hint("switcherAlternate", "Show Only"));
        break;
    case Selected::nothing:
        break;
    }
    if (inputs.hasCompletion)
        hints.push_back(hint("switcherComplete", "Complete"));
    // This action is looked up in the window context, unlike the other hints, which take the panel
    // default.
    if (inputs.canStartHere)
        hints.push_back(hint("newSession", "New Session Here", Context::window));
    // Offered only while the query is empty; typing in a scoped panel removes the hint.
    if (inputs.scoped && !inputs.hasQuery)
        hints.push_back(hint("switcherAllFolders", "All Folders"));
    hints.push_back(hint("switcherClose", "Close"));
    return hints;
}

bool showsFooter(bool hasSelection, bool scoped) {
    return hasSelection || scoped;
}

std::string folderSection() {
    return "Folders";
}

std::string artifactSection() {
    return "Artifacts";
}

std::string sessionSection() {
    return "Sessions";
}

// The heading separates sessions from the lists beside them, so either folders or artifacts are
// enough to call for it.
bool showsSessionSection(bool hasFolders, bool hasArtifacts, bool hasSessions) {
    return (hasFolders || hasArtifacts) && hasSessions;
}

RowPresentation folderRow(const core::FolderChoice &folder, const std::string &path,
                          const std::optional<MachineBadge> &machine,
                          const std::optional<std::string> &help, Date now) {
    using Kind = core::FolderChoice::Kind;
    RowPresentation row;
    row.icon = folder.kind() == Kind::create ? "folder.badge.plus" : "folder";
    // A project name needs a hit; without one the title falls back to the folder's last path
    // component.
    if (folder.kind() == Kind::sessions && folder.hit())
        row.title = folder.hit()->project.displayName();
    else
        row.title = lastComponent(folder.folder());
    row.truncatesMiddle = true;
    std::string spokenLast;
    switch (folder.kind()) {
    case Kind::sessions: {
        const std::string when =
            folder.hit() ? SessionDate::string(folder.hit()->lastActivityAt, now) : std::string();
        row.trailing = when;
        spokenLast = "last used " + when;
        break;
    }
    case Kind::noSessions:
        row.trailing = "No sessions";
        spokenLast = "no sessions";
        break;
    // Nothing is set for speech here, because the label already opens with "New folder".
    case Kind::create:
        row.trailing = "New folder";
        break;
    }
    row.subtitle = path;
    row.machine = machine;
    row.help = help.value_or(path);
    // For a folder "api" without sessions at "~/work/api" on a machine named "mini", the label
    // becomes "Folder api, ~/work/api, on mini, no sessions".
    std::vector<std::string> pieces{
        (folder.kind() == Kind::create ? "New folder " : "Folder ") + row.title, path};
    if (machine)
        pieces.push_back("on " + machine->name);
    if (!spokenLast.empty())
        pieces.push_back(spokenLast);
    row.accessibilityLabel = joined(pieces);
    return row;
}

RowPresentation artifactRow(const ArtifactHit &hit, bool showsProject,
                            const std::optional<MachineBadge> &machine, Date now) {
    RowPresentation row;
    row.icon = "globe";
    row.title = hit.artifact.title;
    // An unpublished artifact leaves the trailing text unset, which also drops the "published"
    // piece from the label below.
    if (hit.artifact.publishedAt)
        row.trailing = SessionDate::string(*hit.artifact.publishedAt, now);
    row.subtitle = sessionLine(hit, showsProject);
    row.machine = machine;
    row.help = hit.artifact.url.absoluteString();
    std::vector<std::string> pieces{"Artifact " + hit.artifact.title, "from " + row.subtitle};
    if (machine)
        pieces.push_back("on " + machine->name);
    if (row.trailing)
        pieces.push_back("published " + *row.trailing);
    row.accessibilityLabel = joined(pieces);
    return row;
}

// Names the same action as the footer's "All Folders" hint, so both follow one shortcut entry.
std::string chipCloseHelp() {
    return Shortcuts::labelled("Back to every folder", "switcherAllFolders", Context::panel);
}

std::string chipCloseLabel() {
    return "Back to every folder";
}

} // namespace corvane::ui::SwitcherPresentation
