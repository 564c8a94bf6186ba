/*
 * Checks the context menu of the tabs in the open sessions list. A MenuWindow holds the open
 * sessions and the keys that may not close, factsFor turns them into the facts for one
 * right-click, and OpenSessionMenuPresentation::entries builds the menu from those facts and the
 * session's own menu. One target gives the single form, several give the group form. Each menu is
 * compared as a list of drawn lines, and its entries' targets are checked apart from the text.
 */
#include "Views/Sidebar/SidebarSessionFixtures.h"

#include "CorvaneUI/Views/Sidebar/OpenSessionMenuPresentation.h"

#include <gtest/gtest.h>

#include <set>

namespace corvane::ui {
namespace {

using namespace sidebarFixtures;
using Kind = SessionMenuEntry::Kind;

// "-" for a divider, "(…)" around a disabled item.
std::vector<std::string> drawnMenu(const std::vector<SessionMenuEntry> &menu) {
    std::vector<std::string> lines;
    // The divider is tested first, so its title and enabled flag have no say in what is drawn.
    for (const SessionMenuEntry &entry : menu)
        lines.push_back(entry.kind == Kind::divider ? "-"
                        : entry.isEnabled           ? entry.title
                                                    : "(" + entry.title + ")");
    return lines;
}

// Gives the first entry with the action, or null when the menu has none. The pointer leads into
// the vector passed in, so the menu has to be kept in a variable for as long as the result is
// used.
const SessionMenuEntry *find(const std::vector<SessionMenuEntry> &menu, SessionMenuAction action) {
    for (const SessionMenuEntry &entry : menu)
        if (entry.action == action)
            return &entry;
    return nullptr;
}

// The window's open sessions a, b and c, and what keeps each of them from closing.
struct MenuWindow {
    std::vector<SessionSummary> open;
    // Raw keys of the sessions for which canClose answers false.
    std::set<std::string> kept;

    // The key must belong to one of the open sessions, since the search result is dereferenced at
    // once. Without targets the clicked tab is the only one.
    OpenSessionMenuFacts factsFor(const std::string &key, std::vector<std::string> targets = {}) {
        OpenSessionMenuFacts facts(*std::find_if(
            open.begin(), open.end(), [&](auto &s) { return s.key().rawValue() == key; }));
        facts.openSessions = open;
        if (targets.empty())
            targets = {key};
        // The outer loop runs over the targets, so they keep the order they were given in and not
        // that of the open list. A key that is not open adds nothing.
        for (const std::string &target : targets)
            for (const SessionSummary &s : open)
                if (s.key().rawValue() == target)
                    facts.targets.push_back(s);
        // The closure gets its own copy of the keys, so the facts do not depend on this window
        // staying alive.
        const auto keptKeys = kept;
        facts.canClose = [keptKeys](const SessionSummary &s) {
            return !keptKeys.contains(s.key().rawValue());
        };
        facts.canOpenShell = true;
        return facts;
    }
};

MenuWindow window(std::vector<Listed> rows, std::set<std::string> kept = {}) {
    MenuWindow w;
    for (const Listed &row : rows)
        w.open.push_back(listed(row));
    w.kept = std::move(kept);
    return w;
}

TEST(OpenSessionMenu, TheSingleFormPutsTheTabCommandsBeforeTheSessionMenu) {
    // A stand-alone session menu of one item is enough to show where entries puts it: last, after
    // a divider.
    const std::vector<SessionMenuEntry> sessionMenu{
        {Kind::button, "Open in New Window", true, {}, SessionMenuAction::openInNewWindow, {}}};
    struct Case {
        std::string name;
        MenuWindow w;
        std::string clicked;
        bool canOpenShell = true;
        std::vector<std::string> expected;
    };
    // Close Tab and Close Other Tabs give way differently. A kept clicked tab loses its Close Tab
    // line altogether, while Close Other Tabs stays and is disabled when no other tab can close.
    // In the second case a is kept but b is not, so the line for the others remains enabled.
    const std::vector<Case> cases = {
        {"three closable tabs",
         window({{.key = "claude:a"}, {.key = "claude:b"}, {.key = "claude:c"}}),
         "claude:a",
         true,
         {"Close Tab", "Close Other Tabs", "New Terminal", "-", "Open in New Window"}},
        {"the clicked one is kept (pinned, running, shells or waiting for its computer)",
         window({{.key = "claude:a"}, {.key = "claude:b"}}, {"claude:a"}),
         "claude:a",
         true,
         {"Close Other Tabs", "New Terminal", "-", "Open in New Window"}},
        {"only this one is open, and no terminal can open beside it",
         window({{.key = "claude:a"}}),
         "claude:a",
         false,
         {"Close Tab", "(Close Other Tabs)", "(New Terminal)", "-", "Open in New Window"}},
        {"every other tab is kept",
         window({{.key = "claude:a"}, {.key = "claude:b"}, {.key = "claude:c"}},
                {"claude:b", "claude:c"}),
         "claude:a",
         true,
         {"Close Tab", "(Close Other Tabs)", "New Terminal", "-", "Open in New Window"}},
    };
    // Taken by value because factsFor is not const.
    for (Case c : cases) {
        OpenSessionMenuFacts facts = c.w.factsFor(c.clicked);
        facts.canOpenShell = c.canOpenShell;
        const auto menu = OpenSessionMenuPresentation::entries(facts, sessionMenu);
        EXPECT_EQ(drawnMenu(menu), c.expected) << c.name;
        // The tab commands carry the clicked tab as their target, even Close Other Tabs, which
        // names the tab to spare and not the ones to close. The passed-in session menu item is
        // left out of the check.
        for (const SessionMenuEntry &entry : menu)
            if (entry.kind == Kind::button && entry.action != SessionMenuAction::openInNewWindow) {
                EXPECT_EQ(keysOf(entry.targets), std::vector<std::string>{c.clicked}) << c.name;
            }
    }
}

// Pinning applies to what is not pinned yet: with a and c pinned and b not, the menu offers Pin 1
// Session with b as its target. Unpin appears when all the targets are pinned. Closing likewise
// counts just the closable ones, and its line is absent when there are none.
TEST(OpenSessionMenu, TheGroupFormActsOnEverySelectedTabAtOnce) {
    struct Case {
        std::string name;
        std::vector<Listed> rows;
        std::set<std::string> kept;
        bool hasRegistry;
        std::vector<std::string> expected;
        std::vector<std::string> pinTargets;
        std::vector<std::string> closeTargets;
    };
    const std::vector<Case> cases = {
        {"one of three unpinned, one closable",
         {{.key = "claude:a", .pinned = true},
          {.key = "claude:b"},
          {.key = "claude:c", .pinned = true}},
         {"claude:a", "claude:c"},
         true,
         {"Open 3 Sessions in Grid", "-", "Pin 1 Session", "Close Tab"},
         {"claude:b"},
         {"claude:b"}},
        {"all pinned, none closable, without a registry",
         {{.key = "claude:a", .pinned = true},
          {.key = "claude:b", .pinned = true},
          {.key = "claude:c", .pinned = true}},
         {"claude:a", "claude:b", "claude:c"},
         false,
         {"(Open 3 Sessions in Grid)", "-", "Unpin 3 Sessions"},
         {"claude:a", "claude:b", "claude:c"},
         {}},
        {"two closable",
         {{.key = "claude:a"}, {.key = "claude:b"}},
         {},
         true,
         {"Open 2 Sessions in Grid", "-", "Pin 2 Sessions", "Close 2 Tabs"},
         {"claude:a", "claude:b"},
         {"claude:a", "claude:b"}},
    };
    for (const Case &c : cases) {
        MenuWindow w = window(c.rows, c.kept);
        std::vector<std::string> targets;
        for (const Listed &row : c.rows)
            targets.push_back(row.key);
        // The first row plays the clicked tab, and all the rows are targets.
        OpenSessionMenuFacts facts = w.factsFor(c.rows.front().key, targets);
        facts.hasWindowRegistry = c.hasRegistry;
        const auto menu = OpenSessionMenuPresentation::entries(facts, {});
        EXPECT_EQ(drawnMenu(menu), c.expected) << c.name;
        const SessionMenuEntry *pin = find(menu, SessionMenuAction::pin);
        // The menu offers either pin or unpin, so whichever is found is checked against the same
        // expected targets.
        if (!pin)
            pin = find(menu, SessionMenuAction::unpin);
        ASSERT_TRUE(pin) << c.name;
        EXPECT_EQ(keysOf(pin->targets), c.pinTargets) << c.name;
        const SessionMenuEntry *close = find(menu, SessionMenuAction::closeTabs);
        // A missing close entry counts as no targets, which is what the second case expects.
        EXPECT_EQ(close ? keysOf(close->targets) : std::vector<std::string>{}, c.closeTargets)
            << c.name;
        // The grid takes the whole selection, pinned and kept tabs included, and keeps its targets
        // even when it is disabled for want of a registry.
        EXPECT_EQ(keysOf(find(menu, SessionMenuAction::openInGrid)->targets), targets) << c.name;
    }
}

TEST(OpenSessionMenu, OneTargetGivesTheSingleFormEvenAmongSelectedTabs) {
    // A right-click on a tab outside the selection targets that tab alone.
    MenuWindow w = window({{.key = "claude:a"}, {.key = "claude:b"}, {.key = "claude:c"}});
    // Three tabs are open but the facts hold c alone, so the number of targets decides the form,
    // not the number of open tabs.
    const auto menu = OpenSessionMenuPresentation::entries(w.factsFor("claude:c"), {});
    EXPECT_EQ(drawnMenu(menu).front(), "Close Tab");
    EXPECT_FALSE(find(menu, SessionMenuAction::openInGrid));
}

} // namespace
} // namespace corvane::ui
