/*
 * Checks how a window turns loaded user projects and member sessions into the sections of its
 * project list. Projects arrive through the store and a reload, sessions through the window's
 * member list; the list filter then decides what a section shows, and the settled tiers decide
 * what folds away as earlier. The first test builds a window of its own because it needs a
 * machines model, and the others use the fixture's window. A project has to be added before its
 * section is asked for, since the lookup result is dereferenced at once.
 */
#include "Projects/ProjectsFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/WindowModel/ListTiers.h"
#include "Machines/PublishedMachines.h"

#include "model/Machine.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::MemberRow;
using testing::ProjectsFixture;
using testing::PublishedMachines;

using testing::keysOf;

// Starts from the browser's own filter, so a case differs from it in these two fields alone.
// Without a machine the scope stays unset.
SessionFilter listFilter(bool showArchived, std::optional<MachineScope> machine = std::nullopt) {
    SessionFilter filter = AppModel::browserFilter();
    filter.showArchived = showArchived;
    filter.machine = std::move(machine);
    return filter;
}

const Machine studio("studio-identity", "studio", "me@studio", "pc", true, {}, Date{});
// The part after the @ is the machine's id, which ties this session to a scope built from
// studio.id(). It has to stay below studio: objects at namespace scope in one file are initialised
// in the order they are defined.
const std::string remoteSessionKey = "claude:r@" + studio.id().rawValue();

// Each case gets a fresh store and window, so no project, member or filter carries over to the
// next. hidesSome speaks of members the filter holds back: the session in "other" is no member of
// p, so the first case shows nothing and still hides nothing.
TEST(ProjectSections, SectionsShowWhatTheListFilterLetsThroughAndSayWhatItHides) {
    struct Case {
        std::string what;
        std::vector<MemberRow> members;
        bool showArchived;
        std::optional<MachineScope> scope;
        std::vector<std::string> shown;
        bool hidesSome;
        bool spansFolders;
    };
    // A row that names no folder gets /work/app from MemberRow, so a session without a folder has
    // to pass nullopt itself. In "start folder counts" one session has only the start folder
    // /work/web and the other has /work/app, which makes two places and spansFolders true. Two
    // sessions without any folder make one place, so it stays false.
    const std::vector<Case> cases{
        {"no member", {{"claude:x", {"other"}}}, false, std::nullopt, {}, false, false},
        {"one folder",
         {{"claude:a", {"p"}}, {"claude:b", {"q", "p"}}},
         false,
         std::nullopt,
         {"claude:a", "claude:b"},
         false,
         false},
        {"archived hidden",
         {{"claude:a", {"p"}}, {"claude:b", {"p"}, "/work/app", std::nullopt, true}},
         false,
         std::nullopt,
         {"claude:a"},
         true,
         false},
        {"archived shown",
         {{"claude:a", {"p"}}, {"claude:b", {"p"}, "/work/app", std::nullopt, true}},
         true,
         std::nullopt,
         {"claude:a", "claude:b"},
         false,
         false},
        {"no folders count as one",
         {{"claude:a", {"p"}, std::nullopt}, {"claude:b", {"p"}, std::nullopt}},
         false,
         std::nullopt,
         {"claude:a", "claude:b"},
         false,
         false},
        {"no folder beside a folder",
         {{"claude:a", {"p"}, std::nullopt}, {"claude:b", {"p"}}},
         false,
         std::nullopt,
         {"claude:a", "claude:b"},
         false,
         true},
        {"start folder counts",
         {{"claude:a", {"p"}, std::nullopt, "/work/web"}, {"claude:b", {"p"}}},
         false,
         std::nullopt,
         {"claude:a", "claude:b"},
         false,
         true},
        {"this computer only hides another's",
         {{remoteSessionKey, {"p"}}},
         false,
         MachineScope::thisMac(),
         {},
         true,
         false},
        {"the other computer's scope",
         {{remoteSessionKey, {"p"}}, {"claude:a", {"p"}}},
         false,
         MachineScope::machine(studio.id()),
         {remoteSessionKey},
         true,
         false},
    };
    for (const Case &c : cases) {
        ProjectsFixture f;
        PublishedMachines service;
        // Declared before the window that is handed its address, so it is destroyed after that
        // window.
        MachinesModel machines(service, f.fixture.background);
        machines.seed({studio});
        WindowContext context = f.fixture.context();
        context.userProjects = &f.projects;
        context.machines = &machines;
        // A second window beside f.window. Calls such as f.showMembers would feed the fixture's
        // window and leave this one empty, so the members are applied here by hand.
        AppModel window(WindowID::primary(), context);
        // The window already exists, but it shares f.projects, so the project is there for it once
        // the reload inside addProject has ended.
        f.addProject("p", "Tools");
        window.projectMembers().apply(GroupedSessionList::next(GroupedSessionList::empty(), [&] {
            std::vector<SessionSummary> rows;
            for (const MemberRow &row : c.members)
                rows.push_back(row.summary());
            return rows;
        }()));
        // The members were applied unfiltered. The section itself has to leave out what this
        // filter excludes, or it could not know that it hides something.
        window.browser().setFilter(listFilter(c.showArchived, c.scope));
        const ProjectSection section = window.projects().section(*f.project("p"));
        EXPECT_EQ(keysOf(section.sessions), c.shown) << c.what;
        EXPECT_EQ(section.hidesSome, c.hidesSome) << c.what;
        EXPECT_EQ(section.spansFolders, c.spansFolders) << c.what;
        window.browser().stop();
    }
}

// The remote session is a member of p, yet hidesSome stays false. Compare the case "this computer
// only hides another's", where a machines model knows the computer and the same row counts as
// hidden.
TEST(ProjectSections, ASessionOnAComputerTheWindowDoesNotShowIsNeitherShownNorCounted) {
    ProjectsFixture f; // no machines model at all
    f.addProject("p", "Tools");
    f.showMembers({{remoteSessionKey, {"p"}}, {"claude:a", {"p"}}});
    const ProjectSection section = f.sections().section(*f.project("p"));
    EXPECT_EQ(keysOf(section.sessions), std::vector<std::string>{"claude:a"});
    EXPECT_FALSE(section.hidesSome);
}

// The projects are added as beta, then Alpha, and come back as Alpha, beta, so the sections do not
// follow the order of adding. The archived project appears in its own list and not among the
// active ones.
TEST(ProjectSections, ActiveAndArchivedSectionsFollowTheLoadedProjects) {
    ProjectsFixture f;
    EXPECT_FALSE(f.sections().showsProjects());
    f.addProject("b", "beta");
    f.addProject("a", "Alpha");
    f.addProject("z", "Old", {}, true);
    EXPECT_TRUE(f.sections().showsProjects());
    std::vector<std::string> names;
    for (const ProjectSection &section : f.sections().projectSections())
        names.push_back(section.project.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta"}));
    ASSERT_EQ(f.sections().archivedProjectSections().size(), 1u);
    EXPECT_EQ(f.sections().archivedProjectSections()[0].project.name, "Old");
}

// Three projects cover the three outcomes. "fold" has a current and an earlier session and is
// split, "flat" has the same two but folding turned off, and "old" has earlier sessions only, so a
// fold would leave nothing above it.
TEST(ProjectSections, ProjectsFoldOnlyWithSomethingCurrentAndSomethingEarlier) {
    ProjectsFixture f;
    f.addProject("fold", "Folding");
    // No folder rules, not archived, and the last argument turns folding off.
    f.addProject("flat", "Flat", {}, false, false);
    f.addProject("old", "All earlier");
    const std::vector<MemberRow> members{{"claude:now", {"fold", "flat"}},
                                         {"claude:then", {"fold", "flat", "old"}},
                                         {"claude:gone", {"old"}}};
    // This fills the project member list only. The tiers are settled over the browser's list, so
    // the same rows are applied there as well.
    f.showMembers(members);
    // The tiers are settled over the window's list, which shows the same sessions.
    std::vector<SessionSummary> listed;
    for (const MemberRow &row : members)
        listed.push_back(row.summary());
    f.window->browser().apply(GroupedSessionList::next(GroupedSessionList::empty(), listed));
    const ProjectSection folding = f.sections().section(*f.project("fold"));
    // Before the tiers first settle everything is current.
    EXPECT_TRUE(f.sections().sessions(folding).earlier.empty());

    f.window->tiers().setCalendar(Calendar::utc());
    ListActivity activity;
    // One prompt a day, from now back to seven days ago.
    for (int ago = 0; ago < 8; ++ago)
        activity.promptTimes.push_back(f.fixture.clock->now() - std::chrono::hours(24 * ago));
    // 24 * 60 hours is 60 days, far behind the oldest of the prompts above.
    const Date longAgo = f.fixture.clock->now() - std::chrono::hours(24 * 60);
    auto thread = [](const std::string &k) {
        return ActivityThread::session(*SessionKey::fromRawValue(k));
    };
    activity.threads[thread("claude:now")] = {f.fixture.clock->now(), false};
    activity.threads[thread("claude:then")] = {longAgo, false};
    activity.threads[thread("claude:gone")] = {longAgo, false};
    f.window->tiers().applyTiers(activity);

    // The section was taken before the tiers settled and is split differently now, so the split is
    // worked out on each call and is not stored in the section.
    const ProjectSessionSplit split = f.sections().sessions(folding);
    EXPECT_EQ(keysOf(split.current), std::vector<std::string>{"claude:now"});
    EXPECT_EQ(keysOf(split.earlier), std::vector<std::string>{"claude:then"});
    // "flat" holds now and then, "old" holds then and gone. An unsplit project lists both sessions
    // as current, whatever their tier.
    for (const std::string id : {"flat", "old"}) {
        const ProjectSection section = f.sections().section(*f.project(id));
        EXPECT_EQ(f.sections().sessions(section).current.size(), 2u) << id;
        EXPECT_TRUE(f.sections().sessions(section).earlier.empty()) << id;
    }

    // Opening every fold opens those with something earlier and closes the others.
    f.sections().setEarlierOpen(true, UserProjectID("old"));
    // "old" was opened by hand just before, so this call has to close one project as well as open
    // another.
    f.sections().setEveryProjectEarlierOpen(true);
    EXPECT_TRUE(f.sections().isEarlierOpen(UserProjectID("fold")));
    EXPECT_FALSE(f.sections().isEarlierOpen(UserProjectID("old")));
    f.sections().setEveryProjectEarlierOpen(false);
    EXPECT_TRUE(f.window->flags().openProjectEarlier().empty());
}

// The tiers were never settled here, so the one session is current and there is no fold to open.
// The stored set has to stay empty, or the project would show up open once something in it became
// earlier.
TEST(ProjectSections, OpeningEveryFoldWithNothingEarlierLeavesEveryFoldClosed) {
    ProjectsFixture f;
    f.addProject("p", "Tools");
    f.showMembers({{"claude:a", {"p"}}});
    f.sections().setEveryProjectEarlierOpen(true);
    EXPECT_TRUE(f.window->flags().openProjectEarlier().empty());
}

TEST(ProjectSections, ExpansionTogglesAndNamesSkipArchivedAndUnknownProjects) {
    ProjectsFixture f;
    f.addProject("b", "Second");
    f.addProject("a", "First");
    f.addProject("z", "Old", {}, true);
    const UserProjectID id("a");
    // The starting state: the project list is open, the archived list is closed and a single
    // project is collapsed.
    EXPECT_TRUE(f.sections().isProjectsExpanded());
    EXPECT_FALSE(f.sections().isArchivedProjectsOpen());
    EXPECT_FALSE(f.sections().isExpanded(id));
    f.sections().toggleExpansion(id);
    EXPECT_TRUE(f.sections().isExpanded(id));
    f.sections().toggleExpansion(id);
    EXPECT_FALSE(f.sections().isExpanded(id));

    // The order in which the session joined its projects, not the projects' order.
    const MemberRow row{"claude:a", {"b", "gone", "z", "a"}};
    // Of b, gone, z and a, "gone" matches no project and z is archived, which leaves b and a, in
    // that order.
    EXPECT_EQ(f.sections().projectNames(row.summary()),
              (std::vector<std::string>{"Second", "First"}));
}

} // namespace
} // namespace corvane::ui
