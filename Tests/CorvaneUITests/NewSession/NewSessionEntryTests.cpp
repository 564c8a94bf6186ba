/*
 * Checks how a window picks the place for a new session, raises the sheet for it and remembers
 * folders afterwards. An entry point writes machine, directory and project into the window's
 * flags, and the tests read them back from there, so the flags are the state shared between the
 * entry points and the sheet. Computers are applied to the fixture's model before a place is asked
 * for, because a remote folder counts only while its computer is shown. Where a test saves or
 * loads something, it calls settle() before it reads the outcome.
 */
#include "NewSession/NewSessionFixture.h"

#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/SessionStarting.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using core::MachineState;
using testing::machineStatus;
using testing::NewSessionFixture;
using testing::remoteMachine;
using testing::SessionRow;

// The fixed identity gives this machine the same id in session keys, project keys and applied
// statuses, which is what ties them together in the cases below.
const Machine studioMachine = remoteMachine("studioMachine-identity", "studioMachine");

// The name "r" gives "claude:r@" followed by the machine's raw id, while the keys of sessions on
// this computer, such as "claude:o", have no such ending.
std::string remoteKey(const std::string &name) {
    return "claude:" + name + "@" + studioMachine.id().rawValue();
}

// Joins the two flags into one value, so a single comparison also catches a machine left behind by
// an earlier entry point next to a correct folder.
NewSessionPlace sheetPlace(AppModel &window) {
    return {window.flags().newSessionMachine(), window.flags().newSessionDirectory()};
}

// One selected session wins over the open one. With two selected there is no single folder to
// take, so the open session decides: /work/a and /work/b give way to /work/o.
TEST(NewSessionEntry, SuggestsTheSelectedOrOpenSessionsFolder) {
    using Path = std::optional<std::filesystem::path>;
    // The selected rows are opened and then selected, the open row is opened after them, and place
    // is what must be suggested as a result.
    struct Case {
        std::string what;
        std::vector<SessionRow> selected;
        std::optional<SessionRow> open;
        // When false, the computer is never applied to the model. The suggestion then drops the
        // folder along with the machine, since /srv/app would otherwise be taken for a path on
        // this computer.
        bool studioShown;
        NewSessionPlace place;
    } cases[] = {
        {"nothing selected or open", {}, std::nullopt, true, {}},
        {"one selected session's project folder",
         {{.key = "claude:a", .projectPath = "/work/a"}},
         SessionRow{.key = "claude:o", .projectPath = "/work/o"},
         true,
         {std::nullopt, Path("/work/a")}},
        {"two selected: the open session's",
         {{.key = "claude:a", .projectPath = "/work/a"},
          {.key = "claude:b", .projectPath = "/work/b"}},
         SessionRow{.key = "claude:o", .projectPath = "/work/o"},
         true,
         {std::nullopt, Path("/work/o")}},
        {"a missing project folder",
         {},
         SessionRow{.key = "claude:o", .projectPath = "/work/o", .projectMissing = true},
         true,
         {}},
        {"no project: the working directory",
         {},
         SessionRow{.key = "claude:o", .projectPath = std::nullopt, .workingDirectory = "/tmp/w"},
         true,
         {std::nullopt, Path("/tmp/w")}},
        {"a shown remote computer",
         {},
         SessionRow{.key = remoteKey("r"),
                    .projectPath = "/srv/app",
                    .projectMachine = studioMachine.id()},
         true,
         {studioMachine.id(), Path("/srv/app")}},
        {"a remote computer no longer shown",
         {},
         SessionRow{.key = remoteKey("r"),
                    .projectPath = "/srv/app",
                    .projectMachine = studioMachine.id()},
         false,
         {}},
    };
    // Each case gets its own fixture, so sessions opened or selected for one case cannot influence
    // the next.
    for (const Case &c : cases) {
        NewSessionFixture f;
        if (c.studioShown)
            f.machines.apply({machineStatus(studioMachine, MachineState::connected())}, true);
        AppModel &window = f.window();
        WindowTabs::KeySet keys;
        // The row is copied because the cases are const and two of its fields are filled in here.
        for (SessionRow row : c.selected) {
            // Pinned, so that opening the next one keeps it among the open sessions.
            row.conversation = row.key;
            row.isPinned = true;
            window.opening().open(row.summary(), false);
            keys.insert(row.summary().key());
        }
        // Opened after the selected rows, so that this one is the window's open session when the
        // suggestion is made.
        if (c.open) {
            SessionRow row = *c.open;
            row.conversation = row.key;
            window.opening().open(row.summary(), false);
        }
        // Set once all sessions are open, and also when the set is empty, so the selection is
        // exactly what the case asks for.
        window.tabs().setListSelection(keys);
        EXPECT_EQ(window.newSessionEntry().suggestedPlace(), c.place) << c.what;
    }
}

// The entry points run one after another on the same window, so each expectation also proves that
// the presets of the previous call were replaced.
TEST(NewSessionEntry, EachEntryPointSetsThePresetsAndRaisesTheSheet) {
    NewSessionFixture f;
    f.machines.apply({machineStatus(studioMachine, MachineState::connected())}, true);
    AppModel &window = f.window();
    const UserProject project = f.project("Site", {ProjectKey(studioMachine.id(), "/srv/site")});
    // The only rule folder lies on a computer that is never applied, so this project has no folder
    // to offer.
    const UserProject elsewhere =
        f.project("Elsewhere", {ProjectKey(MachineID::fromIdentity("gone"), "/srv/x")});
    // Gives the suggested place a known value, /work/o on this computer, which the fallback and
    // the menu entry below both rely on.
    window.opening().open(SessionRow{.key = "claude:o", .projectPath = "/work/o"}.summary(), false);
    using Path = std::optional<std::filesystem::path>;

    window.newSessionEntry().showInProject(project);
    EXPECT_TRUE(window.flags().newSessionVisible());
    // A folder taken from a project key comes back with a closing slash, "/srv/site/", and
    // std::filesystem::path tells that apart from "/srv/site". The folder of a ProjectRef below
    // keeps its spelling.
    EXPECT_EQ(sheetPlace(window), (NewSessionPlace{studioMachine.id(), Path("/srv/site/")}));
    EXPECT_EQ(window.flags().newSessionProject(), project.id());

    window.newSessionEntry().show(Path("/tmp/here"));
    EXPECT_EQ(sheetPlace(window), (NewSessionPlace{std::nullopt, Path("/tmp/here")}));
    EXPECT_EQ(window.flags().newSessionProject(), std::nullopt) << "a folder clears the project";

    window.newSessionEntry().showInProject(elsewhere);
    EXPECT_EQ(sheetPlace(window), (NewSessionPlace{std::nullopt, Path("/work/o")}))
        << "no offered folder: the suggested place";
    // The project stays preset even though the place had to come from the open session.
    EXPECT_EQ(window.flags().newSessionProject(), elsewhere.id());

    window.newSessionEntry().show(ProjectRef{"/srv/site", std::nullopt, std::nullopt, std::nullopt,
                                             false, studioMachine.id()});
    EXPECT_EQ(sheetPlace(window), (NewSessionPlace{studioMachine.id(), Path("/srv/site")}));
    EXPECT_EQ(window.flags().newSessionProject(), std::nullopt);
    // The open session's /work/o does not step in here: a missing folder gives an empty place,
    // unlike a project without an offered folder.
    window.newSessionEntry().show(
        ProjectRef{"/work/old", std::nullopt, std::nullopt, std::nullopt, true, std::nullopt});
    EXPECT_EQ(sheetPlace(window), NewSessionPlace{}) << "a missing folder leaves it empty";
    window.newSessionEntry().show(ProjectRef{"/srv/x", std::nullopt, std::nullopt, std::nullopt,
                                             false, MachineID::fromIdentity("gone")});
    EXPECT_EQ(sheetPlace(window), NewSessionPlace{}) << "a computer not shown: this computer";

    // The sheet is hidden and the switcher shown first, so both changes checked below can only
    // come from showFromMenu().
    window.flags().setNewSessionVisible(false);
    window.tabs().setSwitcherVisible(true);
    window.newSessionEntry().showFromMenu();
    EXPECT_TRUE(window.flags().newSessionVisible());
    EXPECT_FALSE(window.tabs().switcherVisible()) << "the switcher gives way to the sheet";
    EXPECT_EQ(sheetPlace(window), (NewSessionPlace{std::nullopt, Path("/work/o")}));
}

TEST(NewSessionEntry, StartingASessionHidesTheSheet) {
    NewSessionFixture f;
    AppModel &window = f.window();
    window.newSessionEntry().show();
    ASSERT_TRUE(window.starting().newSessionVisible());
    window.starting().startSession("/work/app", ProviderInstance::local(ProviderID::claudeCode), {},
                                   {});
    // Checked before settle(), because the sheet must go at once and not wait for the launch.
    EXPECT_FALSE(window.flags().newSessionVisible());
    f.settle();
}

// A folder is stored only if it is itself one of several rule folders. With rules /work/a and
// /work/b, noting /work/a/sub stores nothing, and a project with a single rule stores nothing
// either.
TEST(NewSessionEntry, RemembersAProjectsLastFolderOnlyForOneOfItsRuleFolders) {
    const ProjectKey a = ProjectKey::local("/work/a");
    const ProjectKey b = ProjectKey::local("/work/b");
    // The field last is saved with the project beforehand, noted is passed to noteLastFolder(),
    // and stored is what the project must hold afterwards.
    struct Case {
        std::string what;
        std::vector<ProjectKey> rules;
        std::optional<ProjectKey> last;
        ProjectKey noted;
        std::optional<ProjectKey> stored;
    } cases[] = {
        {"a second rule folder", {a, b}, a, b, b},
        {"the first time", {a, b}, std::nullopt, a, a},
        {"a single rule", {a}, std::nullopt, a, std::nullopt},
        {"below a rule's folder",
         {a, b},
         std::nullopt,
         ProjectKey::local("/work/a/sub"),
         std::nullopt},
        {"already remembered", {a, b}, b, b, b},
    };
    for (const Case &c : cases) {
        NewSessionFixture f;
        AppModel &window = f.window();
        const UserProject project = f.project("P", c.rules, c.last);
        window.newSessionEntry().noteLastFolder(c.noted, project.id());
        // The value is read from the loaded list and not from the store, so both the save and the
        // list's update must have run before the check.
        f.settle();
        f.settle();
        const auto stored = f.projects.project(project.id());
        // ASSERT ends the whole test and not just this case, which keeps the next line from
        // dereferencing an empty optional.
        ASSERT_TRUE(stored) << c.what;
        EXPECT_EQ(stored->lastFolder, c.stored) << c.what;
    }
}

// The same window is asked for both computers, so a folder filed under the wrong one would show up
// in the other list.
TEST(NewSessionEntry, ListsRecentFoldersPerComputerAndTheMissingOnesThere) {
    NewSessionFixture f;
    f.machines.apply({machineStatus(studioMachine, MachineState::connected())}, true);
    AppModel &window = f.window();
    f.addIndexed("claude:local", "/work/app");
    f.addIndexed(remoteKey("present"), "/srv/app", studioMachine.id());
    // Flagged as missing, so it must leave the recent folders and turn up in the missing set
    // instead.
    f.addIndexed(remoteKey("gone"), "/srv/gone", studioMachine.id(), true);
    NewSessionProjectLists here;
    NewSessionProjectLists there;
    // Everything comes in as a parameter, because a coroutine copies its parameters into its own
    // frame while captures would stay in the lambda object. The lists written to must outlive the
    // settle() call below.
    auto load = [](AppModel *model, std::optional<MachineID> machine,
                   NewSessionProjectLists *into) -> QCoro::Task<> {
        *into = co_await model->newSessionEntry().projectLists(machine);
    };
    // Both loads are started before either is settled, so each answer has to find its own list.
    detach(load(&window, std::nullopt, &here), "test");
    detach(load(&window, studioMachine.id(), &there), "test");
    f.settle();
    auto paths = [](const NewSessionProjectLists &lists) {
        std::vector<std::string> list;
        for (const ProjectRef &ref : lists.recents)
            list.push_back(ref.path.string());
        return list;
    };
    EXPECT_EQ(paths(here), std::vector<std::string>{"/work/app/"});
    EXPECT_TRUE(here.missing.empty());
    EXPECT_EQ(paths(there), std::vector<std::string>{"/srv/app/"});
    // Missing folders are keyed by computer as well as path, so the same path elsewhere is not
    // affected.
    EXPECT_EQ(there.missing,
              (std::unordered_set<ProjectKey>{ProjectKey(studioMachine.id(), "/srv/gone")}));
}

} // namespace
} // namespace corvane::ui
