/*
 * Builds the entries of an open session's menu from plain facts, without touching a window.
 * entries() picks the form by the number of targets: single() puts tab commands before the
 * session's own menu, while group() ignores that menu and offers only bulk commands.
 */
#include "CorvaneUI/Views/Sidebar/OpenSessionMenuPresentation.h"

#include "CorvaneUI/Views/Common/MenuBarPresentation.h"
#include "CorvaneUI/WindowModel/WindowRules.h"

namespace corvane::ui::OpenSessionMenuPresentation {

namespace {

using Entry = SessionMenuEntry;
using Action = SessionMenuAction;

Entry button(std::string title, Action action, std::vector<SessionSummary> targets,
             bool isEnabled = true) {
    return Entry{Entry::Kind::button, std::move(title), isEnabled, {}, action, std::move(targets)};
}

Entry divider() {
    return Entry{Entry::Kind::divider, {}, true, {}, Action::none, {}};
}

// An empty function means not closable; calling it would throw.
bool closable(const OpenSessionMenuFacts &facts, const SessionSummary &session) {
    return facts.canClose && facts.canClose(session);
}

// Compares keys to leave out the menu's own session, and stops at the first other one that can be
// closed.
bool othersClosable(const OpenSessionMenuFacts &facts) {
    for (const SessionSummary &open : facts.openSessions)
        if (open.key() != facts.session.key() && closable(facts, open))
            return true;
    return false;
}

} // namespace

std::vector<SessionMenuEntry> single(const OpenSessionMenuFacts &facts,
                                     std::vector<SessionMenuEntry> sessionMenu) {
    const std::vector<SessionSummary> one{facts.session};
    std::vector<Entry> menu;
    // "Close Tab" is left out when the session cannot be closed, while "Close Other Tabs" stays in
    // place and is only disabled.
    if (closable(facts, facts.session))
        menu.push_back(button("Close Tab", Action::closeTab, one));
    menu.push_back(button("Close Other Tabs", Action::closeOtherTabs, one, othersClosable(facts)));
    menu.push_back(button("New Terminal", Action::newTerminal, one, facts.canOpenShell));
    menu.push_back(divider());
    for (Entry &entry : sessionMenu)
        menu.push_back(std::move(entry));
    return menu;
}

std::vector<SessionMenuEntry> group(const OpenSessionMenuFacts &facts) {
    const std::vector<SessionSummary> &targets = facts.targets;
    std::vector<Entry> menu;
    menu.push_back(button(MenuBarPresentation::gridTitle(int(targets.size())), Action::openInGrid,
                          targets, facts.hasWindowRegistry));
    menu.push_back(divider());
    // Each command carries just the sessions it can change. With three targets, one pinned and two
    // closable, the pin entry gets the two unpinned ones and the close entry reads "Close 2 Tabs".
    std::vector<SessionSummary> unpinned, closing;
    for (const SessionSummary &session : targets) {
        if (!session.isPinned())
            unpinned.push_back(session);
        if (closable(facts, session))
            closing.push_back(session);
    }
    // Unpinning is offered only when every target is pinned; a mixed group is pinned first.
    if (unpinned.empty())
        menu.push_back(
            button(WindowRules::bulkTitle("Unpin", int(targets.size())), Action::unpin, targets));
    else
        menu.push_back(
            button(WindowRules::bulkTitle("Pin", int(unpinned.size())), Action::pin, unpinned));
    // With nothing closable there is no close entry at all.
    if (closing.size() == 1)
        menu.push_back(button("Close Tab", Action::closeTabs, closing));
    else if (closing.size() > 1)
        menu.push_back(button("Close " + std::to_string(closing.size()) + " Tabs",
                              Action::closeTabs, closing));
    return menu;
}

std::vector<SessionMenuEntry> entries(const OpenSessionMenuFacts &facts,
                                      std::vector<SessionMenuEntry> sessionMenu) {
    // With no target or one, the menu acts on `facts.session` and does not read the targets.
    if (facts.targets.size() >= 2)
        return group(facts);
    return single(facts, std::move(sessionMenu));
}

} // namespace corvane::ui::OpenSessionMenuPresentation
