/*
 * Compares two menu states field by field, except for the open session, which is first reduced to
 * a tuple of six values. A session whose other fields change therefore still compares equal.
 */
#include "CorvaneUI/WindowModel/MenuState.h"

#include <tuple>

namespace corvane::ui {

namespace {

// The part of a session that the menus show.
auto shown(const SessionSummary &session) {
    const auto &project = session.project();
    // A session without a project gives two empty optionals here, so gaining or losing a project
    // also counts as a change.
    return std::tuple(session.key(), session.isPinned(), session.isArchived(),
                      project ? std::optional(project->path) : std::nullopt,
                      project ? project->worktreeParent() : std::nullopt, session.conversationID());
}

bool sameShown(const std::optional<SessionSummary> &a, const std::optional<SessionSummary> &b) {
    if (a.has_value() != b.has_value())
        return false;
    // Both are present or both empty by now, so an empty `a` means equal and neither is
    // dereferenced.
    return !a || shown(*a) == shown(*b);
}

} // namespace

bool MenuState::operator==(const MenuState &other) const {
    // Listed by hand because of sameShown(): a member added to MenuState must be added here too,
    // or its changes compare as equal.
    return hasRunner == other.hasRunner && sidebarVisible == other.sidebarVisible &&
           canGrowTerminalFont == other.canGrowTerminalFont &&
           canShrinkTerminalFont == other.canShrinkTerminalFont &&
           isDefaultTerminalFontSize == other.isDefaultTerminalFontSize &&
           recentNames == other.recentNames && sameShown(openSession, other.openSession) &&
           openSessionIsLive == other.openSessionIsLive &&
           canStopOpenSession == other.canStopOpenSession &&
           canRestartOpenSession == other.canRestartOpenSession &&
           canCopyAttachCommand == other.canCopyAttachCommand &&
           hasSessionWaitingForPerson == other.hasSessionWaitingForPerson &&
           gridTargetCount == other.gridTargetCount && files == other.files &&
           shells == other.shells && overview == other.overview;
}

} // namespace corvane::ui
