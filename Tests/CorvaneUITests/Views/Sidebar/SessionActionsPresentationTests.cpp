/*
 * Checks the menus that SessionActionsPresentation computes from plain facts, without creating
 * widgets. Small Row values become session summaries, the summaries become facts for a session or
 * a group, and the resulting entries are turned into lines of text that are compared as a whole. A
 * missing item, a wrong order, a stray divider or a wrong enabled state therefore fails the same
 * comparison. The tests cover the menu of one session, the choice between row and selection, the
 * bulk menu and the menu of a group.
 */
#include "CorvaneUI/Views/Sidebar/SessionActionsPresentation.h"
#include "WindowModel/WindowTestValues.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using Kind = SessionMenuEntry::Kind;
using NameSource = SessionSummary::DisplayNameSource;

// The defaults describe an idle, unpinned session with its folder on this computer, so a case
// names only what differs. Designated initializers must follow the order of these fields, so
// reordering them breaks the cases.
struct Row {
    std::string key = "claude:one";
    NameSource nameSource = NameSource::firstQuery;
    bool pinned = false;
    bool archived = false;
    std::optional<std::string> machine{};
    bool projectMissing = false;
    SessionAvailability availability = SessionAvailability::ok;
    bool hasFolder = true;
};

// Builds a summary in which only the facts under test vary. The title and the /work/app folder are
// fixed, which is why group menus below read "New Session in app…".
SessionSummary summary(const Row &row) {
    std::optional<MachineID> machine;
    if (row.machine)
        machine = MachineID::fromIdentity(*row.machine);
    const std::filesystem::path folder = "/work/app";
    ProjectRef project{folder, folder, std::nullopt, std::nullopt, row.projectMissing, machine};
    std::string key = row.key;
    // A session on another computer carries the machine in its key too, so the key and the project
    // agree. Callers that need the key must read it from the summary, not from Row.
    if (machine)
        key += "@" + machine->rawValue();
    // The parsed key is dereferenced unchecked, so Row::key has to be a valid raw key such as
    // "claude:one". Without hasFolder the session's own folder is empty, while its project still
    // points at /work/app.
    return SessionSummary(
        *SessionKey::fromRawValue(key), ProviderID::claudeCode, "Fix it", row.nameSource, project,
        row.hasFolder ? std::optional(folder) : std::nullopt, folder, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, Date{}, std::nullopt, SessionOrigin::interactive,
        row.availability, row.pinned, row.archived, {}, std::nullopt, 1, {}, {});
}

// A menu drawn as text: "-" for a divider, "(…)" around a disabled item, "[…]" around a note.
std::vector<std::string> drawn(const std::vector<SessionMenuEntry> &menu) {
    // A submenu is written as "> " and its title. Its children are not drawn, so a test that cares
    // about them has to draw them separately.
    std::vector<std::string> lines;
    for (const SessionMenuEntry &entry : menu) {
        switch (entry.kind) {
        case Kind::divider:
            lines.push_back("-");
            break;
        case Kind::note:
            lines.push_back("[" + entry.title + "]");
            break;
        case Kind::button:
            // Only buttons show their enabled state; the other kinds look the same either way.
            lines.push_back(entry.isEnabled ? entry.title : "(" + entry.title + ")");
            break;
        case Kind::submenu:
            lines.push_back("> " + entry.title);
            break;
        }
    }
    return lines;
}

using testing::keysOf;

// Starts from a window that has a runner and shows the session's machine, the setting in which
// most items are offered. Tests switch facts off from there.
SessionMenuFacts factsFor(const SessionSummary &session, std::vector<std::string> running = {}) {
    SessionMenuFacts facts{session};
    facts.hasRunner = true;
    facts.showsProjectMachine = true;
    // The list is captured by value, since the callback is called after this function has returned
    // and its parameter is gone. A session counts as running here when its raw key is in the list.
    facts.runsHere = [running](const SessionSummary &s) {
        return std::find(running.begin(), running.end(), s.key().rawValue()) != running.end();
    };
    return facts;
}

TEST(SessionActionsPresentation, TheSingleMenuOffersWhatFitsTheSession) {
    // The steps run in a fixed order: row gives the session, runs gives the running list, then
    // adjust changes single facts. An adjust can therefore override what factsFor() set.
    struct Case {
        std::string name;
        Row row;
        bool runs = false;
        std::function<void(SessionMenuFacts &)> adjust;
        std::vector<std::string> expected;
    };
    // The two blocked reasons are drawn differently. A blocked resume only disables its item, as
    // "(Resume)", while a blocked new session also adds the reason as a note below the item. A
    // machine that the window does not show, or a missing project folder, removes the new session
    // item altogether. For a session on another computer "Copy Folder Path" stands where "Reveal
    // Folder in the File Manager" would.
    const std::vector<Case> cases = {
        {"an idle session on this computer",
         {},
         false,
         {},
         {"Open in New Window", "New Session in This Folder…", "-", "Rename…", "Pin", "Archive",
          "> Projects", "-", "Resume", "-", "Reveal Folder in the File Manager",
          "Copy Session ID"}},
        {"a running, pinned session with a name of its own, an attach command and themes",
         {.nameSource = NameSource::userEntered, .pinned = true},
         true,
         [](SessionMenuFacts &f) {
             // Only restarting is allowed, so "Restart Process" is enabled and "(Stop Process…)"
             // is not. Archive is disabled because the session runs, and the name entered by the
             // user brings the item that goes back to the automatic one.
             f.canRestart = true;
             f.hasAttachCommand = true;
             f.offersTheme = true;
         },
         {"Open in New Window", "New Session in This Folder…", "-", "Rename…",
          "Use the Automatic Name", "Unpin", "(Archive)", "> Projects", "> Theme", "-",
          "Restart Process", "(Stop Process…)", "-", "Reveal Folder in the File Manager",
          "Copy Session ID", "Copy Attach Command"}},
        {"an archived session whose resume is blocked",
         {.archived = true},
         false,
         [](SessionMenuFacts &f) { f.resumeBlockedReason = "The folder is gone"; },
         {"Open in New Window", "New Session in This Folder…", "-", "Rename…", "Pin", "Unarchive",
          "> Projects", "-", "(Resume)", "-", "Reveal Folder in the File Manager",
          "Copy Session ID"}},
        {"a session on a computer that is not connected",
         {.machine = "studio"},
         false,
         [](SessionMenuFacts &f) { f.newSessionBlockedReason = "studio is not connected"; },
         {"Open in New Window", "(New Session in This Folder…)", "[studio is not connected]", "-",
          "Rename…", "Pin", "Archive", "> Projects", "-", "Resume", "-", "Copy Folder Path",
          "Copy Session ID"}},
        {"a session on a computer the window does not show",
         {.machine = "studio"},
         false,
         [](SessionMenuFacts &f) { f.showsProjectMachine = false; },
         {"Open in New Window", "-", "Rename…", "Pin", "Archive", "> Projects", "-", "Resume", "-",
          "Copy Folder Path", "Copy Session ID"}},
        {"a session whose project folder is missing",
         {.projectMissing = true},
         false,
         {},
         {"Open in New Window", "-", "Rename…", "Pin", "Archive", "> Projects", "-", "Resume", "-",
          "Reveal Folder in the File Manager", "Locate Folder…", "Copy Session ID"}},
        {"a session whose own folder is missing, in a window without a runner",
         {.availability = SessionAvailability::folderMissing, .hasFolder = false},
         false,
         [](SessionMenuFacts &f) {
             // Without a runner the resume reason has no effect: Resume stays enabled although one
             // is set. With no folder of its own, the session gets "Locate Folder…" in place of
             // the item that reveals it.
             f.hasRunner = false;
             f.resumeBlockedReason = "ignored without a runner";
         },
         {"Open in New Window", "-", "Rename…", "Pin", "Archive", "> Projects", "-", "Resume", "-",
          "Locate Folder…", "Copy Session ID"}},
        {"a running session without an attach command, offering the grid without a registry",
         {},
         true,
         [](SessionMenuFacts &f) {
             // The mirror of the earlier running case: canStop without canRestart enables Stop and
             // disables Restart. offersGrid alone puts the grid item in the menu, but disabled.
             f.offersGrid = true;
             f.canStop = true;
         },
         {"Open in New Window", "(Open in Grid)", "New Session in This Folder…", "-", "Rename…",
          "Pin", "(Archive)", "> Projects", "-", "(Restart Process)", "Stop Process…", "-",
          "Reveal Folder in the File Manager", "Copy Session ID"}},
    };
    for (const Case &c : cases) {
        const SessionSummary session = summary(c.row);
        // The running list is made from the summary's own key, so it matches even when a machine
        // was added to that key.
        SessionMenuFacts facts = factsFor(session, c.runs ? std::vector{session.key().rawValue()}
                                                          : std::vector<std::string>{});
        // Cases without an adjustment hold an empty std::function, and calling one throws
        // std::bad_function_call.
        if (c.adjust)
            c.adjust(facts);
        EXPECT_EQ(drawn(SessionActionsPresentation::entries(facts)), c.expected) << c.name;
    }
}

// The menu widens to the selection only if three things hold: the menu honours it, the clicked row
// is part of it, and more than one selected session is still drawn. Otherwise it acts on the
// clicked row alone.
TEST(SessionActionsPresentation, TheMenuActsOnTheSelectionOnlyWhenItHoldsTheRowAmongOthers) {
    const SessionSummary a = summary({.key = "claude:a"});
    const SessionSummary b = summary({.key = "claude:b"});
    const SessionSummary c = summary({.key = "claude:c"});
    struct Case {
        std::string name;
        bool honours;
        // What is selected and what is still drawn are separate inputs, because a selected key can
        // outlive its row in the list.
        std::vector<SessionSummary> selection;
        std::vector<SessionSummary> drawn;
        std::vector<std::string> expected;
    };
    // Row a is the clicked one throughout. In the last case the selection holds a and b but only a
    // is drawn, so one session is left and the target is a.
    const std::vector<Case> cases = {
        {"a row among two selected", true, {a, b}, {a, b}, {"claude:a", "claude:b"}},
        {"the menu does not honour the selection", false, {a, b}, {a, b}, {"claude:a"}},
        {"a row outside the selection", true, {b, c}, {b, c}, {"claude:a"}},
        {"one of the two selected keys is no longer drawn", true, {a, b}, {a}, {"claude:a"}},
    };
    for (const Case &k : cases) {
        SessionMenuFacts facts = factsFor(a);
        facts.honoursSelection = k.honours;
        for (const SessionSummary &s : k.selection)
            facts.listSelection.insert(s.key());
        facts.selectedSessions = k.drawn;
        EXPECT_EQ(keysOf(SessionActionsPresentation::targets(facts)), k.expected) << k.name;
    }

    // One drawn session out of a selection of two gives the single menu.
    SessionMenuFacts facts = factsFor(a);
    // The same fallback seen through entries(): a bulk menu would begin with a pin or unpin item,
    // so the first line is enough to tell the two apart.
    facts.honoursSelection = true;
    facts.listSelection = {a.key(), b.key()};
    facts.selectedSessions = {a};
    EXPECT_EQ(drawn(SessionActionsPresentation::entries(facts)).front(), "Open in New Window");
}

TEST(SessionActionsPresentation, TheBulkMenuCountsWhatEachActionReaches) {
    struct Case {
        std::string name;
        std::vector<Row> rows;
        std::vector<std::string> running;
        // Kept apart from the titles, because a title shows only a count: "Pin 1 Session" would
        // read the same if it reached the wrong session.
        std::vector<std::string> expected;
        // The sessions the first action and the archive action reach.
        std::vector<std::string> pinTargets;
        std::vector<std::string> archiveTargets;
    };
    // One unpinned session is enough to make the first item Pin, and it then reaches only the
    // unpinned ones: with a pinned and b not, it is "Pin 1 Session" for b. Archive leaves out
    // running sessions, so four sessions with b and d running give "Archive 2 Sessions" for a and
    // c, plus a note about the other two. When nothing can be archived, as with a archived and b
    // and c running, Unarchive takes its place and no note is drawn.
    const std::vector<Case> cases = {
        {"both pinned",
         {{.key = "claude:a", .pinned = true}, {.key = "claude:b", .pinned = true}},
         {},
         {"Unpin 2 Sessions", "> Projects", "-", "Archive 2 Sessions"},
         {"claude:a", "claude:b"},
         {"claude:a", "claude:b"}},
        {"one pinned, one not",
         {{.key = "claude:a", .pinned = true}, {.key = "claude:b"}},
         {},
         {"Pin 1 Session", "> Projects", "-", "Archive 2 Sessions"},
         {"claude:b"},
         {"claude:a", "claude:b"}},
        {"one archived and two that run here",
         {{.key = "claude:a", .archived = true}, {.key = "claude:b"}, {.key = "claude:c"}},
         {"claude:b", "claude:c"},
         {"Pin 3 Sessions", "> Projects", "-", "Unarchive 1 Session"},
         {"claude:a", "claude:b", "claude:c"},
         {}},
        {"four unarchived, two of them running",
         {{.key = "claude:a"}, {.key = "claude:b"}, {.key = "claude:c"}, {.key = "claude:d"}},
         {"claude:b", "claude:d"},
         {"Pin 4 Sessions", "> Projects", "-", "Archive 2 Sessions",
          "[2 running sessions stay on the list]"},
         {"claude:a", "claude:b", "claude:c", "claude:d"},
         {"claude:a", "claude:c"}},
        {"three unarchived, one running",
         {{.key = "claude:a"}, {.key = "claude:b"}, {.key = "claude:c"}},
         {"claude:c"},
         {"Pin 3 Sessions", "> Projects", "-", "Archive 2 Sessions",
          "[1 running session stays on the list]"},
         {"claude:a", "claude:b", "claude:c"},
         {"claude:a", "claude:b"}},
    };
    for (const Case &c : cases) {
        std::vector<SessionSummary> sessions;
        for (const Row &row : c.rows)
            sessions.push_back(summary(row));
        // The first session plays the clicked row. It is in the selection as well, which the bulk
        // menu requires.
        SessionMenuFacts facts = factsFor(sessions.front(), c.running);
        facts.honoursSelection = true;
        for (const SessionSummary &s : sessions)
            facts.listSelection.insert(s.key());
        facts.selectedSessions = sessions;
        const auto menu = SessionActionsPresentation::entries(facts);
        EXPECT_EQ(drawn(menu), c.expected) << c.name;
        // Relies on the pin or unpin item being the first entry of a bulk menu.
        EXPECT_EQ(keysOf(menu.front().targets), c.pinTargets) << c.name;
        std::vector<std::string> archived;
        // Looks the entry up by its action, as its index depends on the items around it. The list
        // stays empty if the menu only unarchives, which is what the empty archiveTargets of that
        // case expects.
        for (const SessionMenuEntry &entry : menu)
            if (entry.action == SessionMenuAction::archive)
                archived = keysOf(entry.targets);
        EXPECT_EQ(archived, c.archiveTargets) << c.name;
    }
}

TEST(SessionActionsPresentation, AGroupMenuStartsInTheFolderAndArchivesTheGroup) {
    // Grouping a single session gives a group to take with front(), so each case gets its folder,
    // machine and missing state from one Row.
    auto groupOf = [](const Row &row) { return ProjectGroup::group({summary(row)}).front(); };
    auto project = [](const std::string &id, const std::string &name) {
        return UserProject(UserProjectID(id), name, Date{}, std::nullopt, true, {}, std::nullopt);
    };
    struct Case {
        std::string name;
        Row row;
        std::function<void(GroupMenuFacts &)> adjust;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a folder here with archivable, running and archived sessions",
         {},
         [](GroupMenuFacts &f) {
             // The counts are set by hand and do not follow from the group, which holds one
             // session. The menu must print these numbers, with the plural for 2 and the singular
             // for 1.
             f.archivable = 2;
             f.running = 1;
             f.archived = 1;
         },
         {"New Session in app…", "Make Project…", "-", "Archive 2 Sessions",
          "[1 running session stays on the list]", "Unarchive 1 Session"}},
        {"a computer that is not connected",
         {.machine = "studio"},
         [](GroupMenuFacts &f) {
             // The reason disables the new session item and appears as a note below it. Making a
             // project and archiving stay available, as neither is blocked by it.
             f.newSessionBlockedReason = "studio is not connected";
             f.archivable = 1;
         },
         {"(New Session in app…)", "[studio is not connected]", "Make Project…", "-",
          "Archive 1 Session"}},
        {"a computer the window does not show",
         {.machine = "studio"},
         [](GroupMenuFacts &f) { f.showsFolderMachine = false; },
         {"Make Project…", "-"}},
        {"projects that could take the folder, and a theme model",
         {},
         [&](GroupMenuFacts &f) {
             // Any candidate brings the submenu that adds the folder to a project. The divider
             // after the theme is expected even though nothing can be archived and no item follows
             // it.
             f.candidateProjects = {project("p", "Tools"), project("q", "Docs")};
             f.offersTheme = true;
         },
         {"New Session in app…", "Make Project…", "> Add Folder to Project", "-", "> Theme", "-"}},
        {"a missing folder keeps its theme only",
         {.projectMissing = true},
         [&](GroupMenuFacts &f) {
             // A candidate is given on purpose: with the folder missing, the items that start a
             // session, make a project or add to one must all be absent. Unarchiving still works,
             // since it does not need the folder.
             f.candidateProjects = {project("p", "Tools")};
             f.offersTheme = true;
             f.archived = 1;
         },
         {"> Theme", "-", "Unarchive 1 Session"}},
        {"no runner",
         {},
         [](GroupMenuFacts &f) {
             f.hasRunner = false;
             f.archived = 2;
         },
         {"Make Project…", "-", "Unarchive 2 Sessions"}},
    };
    for (const Case &c : cases) {
        GroupMenuFacts facts(groupOf(c.row));
        // Set before adjust runs, so that the case without a runner can turn it off again.
        facts.hasRunner = true;
        facts.showsFolderMachine = true;
        if (c.adjust)
            c.adjust(facts);
        const auto menu = SessionActionsPresentation::group(facts);
        EXPECT_EQ(drawn(menu), c.expected) << c.name;
        for (const SessionMenuEntry &entry : menu) {
            // Each button has to name the group it acts on. Dividers, notes and submenus are left
            // out of this check.
            if (entry.kind == Kind::button) {
                EXPECT_EQ(entry.group, facts.group.id) << c.name;
            }
        }
    }
}

// The group of sessions without a folder can only be archived or unarchived, whatever the window
// offers; a project that could take a folder is offered by name, in the order given.
TEST(SessionActionsPresentation, AGroupMenuOffersProjectsOnlyForAFolder) {
    Row row;
    const SessionSummary session = summary(row);
    // The session inside does have a folder. The group is built by hand with noProjectID, so it is
    // the group, not its session, that decides which items appear.
    GroupMenuFacts loose(ProjectGroup(ProjectGroup::noProjectID(), std::nullopt, {session},
                                      std::nullopt));
    loose.hasRunner = true;
    loose.offersTheme = true;
    loose.candidateProjects = {
        UserProject(UserProjectID("p"), "Tools", Date{}, std::nullopt, true, {}, std::nullopt)};
    loose.archivable = 1;
    // With a runner, a theme and a candidate project all set, a single line remains, without even
    // a divider in front of it.
    EXPECT_EQ(drawn(SessionActionsPresentation::group(loose)),
              std::vector<std::string>{"Archive 1 Session"});

    GroupMenuFacts foldered(ProjectGroup::group({session}).front());
    foldered.candidateProjects = {
        UserProject(UserProjectID("q"), "Docs", Date{}, std::nullopt, true, {}, std::nullopt),
        UserProject(UserProjectID("p"), "Tools", Date{}, std::nullopt, true, {}, std::nullopt)};
    const auto menu = SessionActionsPresentation::group(foldered);
    // Found by title, because its position depends on which items come before it.
    const auto into = std::find_if(menu.begin(), menu.end(), [](const SessionMenuEntry &e) {
        return e.title == "Add Folder to Project";
    });
    // Stops the test before the lines below would dereference the end iterator.
    ASSERT_NE(into, menu.end());
    // Docs has the id q and Tools the id p, so a menu that sorted by id would list Tools first and
    // fail.
    EXPECT_EQ(drawn(into->children), (std::vector<std::string>{"Docs", "Tools"}));
    // The child entry itself carries the project and the action, so choosing it needs no lookup by
    // name.
    EXPECT_EQ(into->children.front().project, UserProjectID("q"));
    EXPECT_EQ(into->children.front().action, SessionMenuAction::addFolderToProject);
}

} // namespace
} // namespace corvane::ui
