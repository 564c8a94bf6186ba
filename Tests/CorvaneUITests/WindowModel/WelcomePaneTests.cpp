/*
 * Checks the welcome pane: which folders it opens, when it shows, and what it presents about
 * agents and sessions on this computer. The first test needs only groups built by hand, while the
 * others read the pane through a window on a fixture. Session rows reach the pane through the
 * database and the window's browser, so tests that write rows start the window and wait for the
 * list before they compare. Agent availability comes separately, from the runner's installations.
 */
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/WindowModel/WelcomePane.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::SessionRow;

// Row keys are made from the folder without its leading slash and a counter, so "/a" with 2
// sessions gives claude:a0 and claude:a1. Being remote is set on the project alone; the row keys
// do not show it.
ProjectGroup group(const std::string &folder, int sessions, bool remote = false) {
    std::optional<MachineID> machine;
    if (remote)
        machine = testing::studio();
    ProjectRef project{folder, std::nullopt, std::nullopt, std::nullopt, false, machine};
    std::vector<SessionSummary> rows;
    for (int i = 0; i < sessions; ++i)
        rows.push_back(
            SessionRow{.key = "claude:" + folder.substr(1) + std::to_string(i)}.summary());
    return ProjectGroup(project.key(), project, rows, std::nullopt);
}

// These are keys of folders on this computer, so a remote group could never match one, even with
// the same path.
std::set<ProjectKey> keys(std::initializer_list<const char *> folders) {
    std::set<ProjectKey> set;
    for (const char *folder : folders)
        set.insert(ProjectKey::local(folder));
    return set;
}

// Groups are taken in the order given. Three folders of 2 make 6 sessions, and the fourth would
// make only 7, so it is the limit of three that stops there. With 5 and 4 the second would make 9,
// which ends the search: the later folder of 1 is not tried although it would fit.
TEST(WelcomePane, OpensAtMostThreeNewestFoldersAndEightSessions) {
    struct Case {
        const char *what;
        std::vector<ProjectGroup> groups;
        std::set<ProjectKey> opened;
    } cases[] = {
        {"three small folders",
         {group("/a", 2), group("/b", 2), group("/c", 2), group("/d", 1)},
         keys({"/a", "/b", "/c"})},
        {"the first is taken however big", {group("/a", 12), group("/b", 1)}, keys({"/a"})},
        {"stops at the folder that passes eight",
         {group("/a", 5), group("/b", 4), group("/c", 1)},
         keys({"/a"})},
        {"remote folders are skipped", {group("/r", 1, true), group("/a", 1)}, keys({"/a"})},
        {"no folders", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WelcomePane::newestFolders(c.groups), c.opened) << c.what;
}

TEST(WelcomePane, ANewInstallationShowsTheWelcomeUntilItFinishes) {
    struct Case {
        const char *what;
        bool openedBefore;
        bool running;
        WelcomePane::Pane pane;
    } cases[] = {
        {"nothing opened, nothing running", false, false, WelcomePane::Pane::welcome},
        {"a session was opened before", true, false, WelcomePane::Pane::none},
        {"a session runs", false, true, WelcomePane::Pane::none},
    };
    for (const Case &c : cases) {
        ActionsFixture f;
        // The context keeps a pointer to the welcome state, which in turn is given the defaults.
        // Both are declared before the window so that they are destroyed after it.
        DefaultsStore defaults(f.fixture.folder.filePath("defaults.json").toStdString());
        WelcomeState welcome(&defaults);
        WindowContext context = f.context();
        context.welcome = &welcome;
        // The session must also be recorded as opened; the case is about a session having been
        // opened, not about one merely being in the store.
        if (c.openedBefore) {
            f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
            f.fixture.store.recordOpened(key("claude:a"), f.fixture.clock->now());
        }
        if (c.running)
            f.recordRun("claude:r", 1);
        AppModel window(WindowID::primary(), context);
        // Until the decision has run the pane is waiting in each case, so neither the welcome nor
        // its absence is shown too early.
        EXPECT_EQ(window.welcomePane().welcomePane(), WelcomePane::Pane::waiting) << c.what;
        detach(window.welcomePane().decideWelcome(), "deciding");
        f.settle();
        EXPECT_EQ(window.welcomePane().welcomePane(), c.pane) << c.what;
    }
}

TEST(WelcomePane, ThePresentationTellsHowEachAgentHereStands) {
    using Agent = WelcomePresentation::Agent;
    struct Case {
        const char *what;
        // Empty means that no answer exists for this computer, which must read as still checking
        // and not as not found.
        std::optional<ProviderAvailability> here;
        Agent agent;
    } cases[] = {
        {"not probed yet", std::nullopt, Agent::checking()},
        {"installed", ProviderAvailability::installed("/bin/claude", "2.1.0", {}),
         Agent::installed("2.1.0")},
        {"installed, version unknown", ProviderAvailability::installed("/bin/claude", {}, {}),
         Agent::installed(std::nullopt)},
        {"unusable", ProviderAvailability::unusable("too old"), Agent::unusable("too old")},
        {"not installed", ProviderAvailability::notInstalled(), Agent::notFound()},
    };
    for (const Case &c : cases) {
        ActionsFixture f;
        std::unordered_map<ProviderInstance, ProviderAvailability> known;
        // An answer for the same agent on another computer says nothing about this one.
        known.emplace(ProviderInstance{testing::studio(), ProviderID::claudeCode},
                      ProviderAvailability::notInstalled());
        // An instance without a machine is the one on this computer. The entry above differs from
        // it only in its machine, so a lookup by provider alone would mix them up.
        if (c.here)
            known.emplace(ProviderInstance{std::nullopt, ProviderID::claudeCode}, *c.here);
        f.runner.parts().installations->setAvailability(known);
        AppModel &window = f.window();
        const WelcomePresentation shown = window.welcomePane().welcomePresentation();
        EXPECT_EQ(shown.agents.at(ProviderID::claudeCode), c.agent) << c.what;
        // Each known provider gets an entry, including those for which no availability was set.
        EXPECT_EQ(shown.agents.size(), allProviderIDs.size()) << c.what;
    }

    ActionsFixture bare;
    AppModel &alone = bare.window(WindowID::primary(), false);
    for (const auto &[provider, agent] : alone.welcomePane().welcomePresentation().agents)
        EXPECT_EQ(agent, Agent::checking()) << "without a runner nothing is known";
}

TEST(WelcomePane, ThePresentationShowsOnlyWhatIsOnThisComputer) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    // Written straight to the table so that the row carries a machine. This is the row the
    // presentation has to leave out.
    f.fixture.database.writer.write([](core::SQLiteConnection &db) {
        db.execute("INSERT INTO sessions (session_key, provider, cwd, created_at, "
                   "last_activity_at, first_query, origin, availability, machine) VALUES "
                   "(?, 'claude', '/srv/site', '2024-03-02 10:00:00.000', "
                   "'2024-03-02 10:00:00.000', 'there', 'interactive', 'ok', ?)",
                   "claude:r@" + testing::studio().rawValue(), testing::studio().rawValue());
        return 0;
    });
    AppModel &window = f.window();
    window.start();
    // Both rows must have arrived first. Otherwise the single row found below could simply mean
    // that the remote one was not loaded yet.
    ASSERT_TRUE(f.fixture.waitFor([&] { return window.browser().rows().size() == 2; }));
    // Has to come before the presentation is read, since hasSettled is checked on that one result.
    f.fixture.indexStatus.settled();
    const WelcomePresentation shown = window.welcomePane().welcomePresentation();
    ASSERT_EQ(shown.here->rows().size(), 1u);
    EXPECT_EQ(shown.here->rows()[0].key(), key("claude:a"));
    std::vector<ProjectGroup> here;
    // The expected groups are the browser's own, less those on another computer. A group without a
    // project counts as being here.
    for (const ProjectGroup &g : window.browser().groups())
        if (!g.project || !g.project->machine)
            here.push_back(g);
    EXPECT_EQ(shown.here->groups(), here);
    EXPECT_TRUE(shown.hasSettled);
    window.stop();
}

// The continue target is the newest row here that can be picked up again; each list change
// (a row's activity, a row added) moves it and the welcome's rows with the list.
TEST(WelcomePane, TheContinueTargetAndRowsFollowEveryListChange) {
    ActionsFixture f;
    // An empty machine means this computer. All rows share one working directory, so they differ
    // only in key, provider, activity and machine.
    auto insert = [&](const std::string &k, const char *provider, const std::string &activity,
                      const std::string &machine) {
        f.fixture.database.writer.write([&](core::SQLiteConnection &db) {
            db.execute("INSERT INTO sessions (session_key, provider, cwd, created_at, "
                       "last_activity_at, first_query, origin, availability, machine) VALUES "
                       "(?, ?, '/work/app', '2024-01-01 10:00:00.000', ?, 'hello', "
                       "'interactive', 'ok', ?)",
                       k, std::string(provider), activity, machine);
            return 0;
        });
    };
    auto run = [&](const std::string &sql) {
        f.fixture.database.writer.write([&](core::SQLiteConnection &db) {
            db.execute(sql);
            return 0;
        });
    };
    insert("claude:old", "claude", "2024-03-01 10:00:00.000", "");
    insert("claude:tie1", "claude", "2024-03-05 10:00:00.000", "");
    insert("claude:tie2", "claude", "2024-03-05 10:00:00.000", "");
    // Newer, but not to be picked up here: an agent not found, and another computer's.
    insert("codex:unfound", "codex", "2024-03-08 10:00:00.000", "");
    insert("claude:far@" + testing::studio().rawValue(), "claude", "2024-03-09 10:00:00.000",
           testing::studio().rawValue());
    AppModel &window = f.window();
    window.start();
    ASSERT_TRUE(f.fixture.waitFor([&] { return window.browser().rows().size() == 5; }));
    f.settle();
    // Only Claude Code is reported as installed here and able to resume. The codex row is newer
    // than both ties but has no such answer for its agent, so it cannot become the target.
    f.runner.parts().installations->setAvailability(
        {{ProviderInstance{std::nullopt, ProviderID::claudeCode},
          ProviderAvailability::installed("/bin/claude", "2", ProviderCapabilities::resume())}});
    // Held by reference and asked again on each call, so the helpers below see the state after
    // each change.
    const WelcomePane &welcome = window.welcomePane();
    auto target = [&] {
        const auto found = welcome.welcomeContinueTarget();
        return found ? found->key().rawValue() : std::string("none");
    };
    auto rowsHere = [&] {
        std::vector<std::string> keys;
        for (const SessionSummary &row : welcome.welcomeRows()->rows())
            keys.push_back(row.key().rawValue());
        return keys;
    };
    // The expectation is taken from the browser's list, which makes the later comparisons cover
    // the order of the rows as well as their number.
    auto listHere = [&] {
        std::vector<std::string> keys;
        for (const SessionSummary &row : window.browser().rows())
            if (!row.machine())
                keys.push_back(row.key().rawValue());
        return keys;
    };
    EXPECT_EQ(target(), "claude:tie1") << "of two alike, the first listed";
    EXPECT_EQ(rowsHere(), listHere());
    // Five rows less the one on the other computer. The codex row is still shown, although it
    // cannot be continued.
    EXPECT_EQ(rowsHere().size(), 4u);

    // The steps build on each other. The old row is moved to the 7th, past the ties on the 5th,
    // and becomes the target even though codex stands at the 8th. The added row on the 10th then
    // takes over, and deleting it brings the old one back. The count of rows here goes 4, 5, 4.
    struct Step {
        const char *what;
        std::function<void()> change;
        std::string target;
        std::size_t here;
    } steps[] = {
        {"an older row becomes the newest",
         [&] {
             run("UPDATE sessions SET last_activity_at = '2024-03-07 10:00:00.000' "
                 "WHERE session_key = 'claude:old'");
         },
         "claude:old", 4},
        {"a newer row is added",
         [&] { insert("claude:added", "claude", "2024-03-10 10:00:00.000", ""); }, "claude:added",
         5},
        {"the newest is taken off the list",
         [&] { run("DELETE FROM sessions WHERE session_key = 'claude:added'"); }, "claude:old", 4},
    };
    for (const Step &step : steps) {
        // Taken before the change, because a differing index is the sign that the list has caught
        // up. The row count would not do, as the first step leaves it the same.
        const auto before = window.browser().rowIndex();
        step.change();
        ASSERT_TRUE(f.fixture.waitFor([&] { return window.browser().rowIndex() != before; }))
            << step.what;
        EXPECT_EQ(target(), step.target) << step.what;
        // No settling is needed between the list's change and this check: the welcome must already
        // agree with the list once the list has moved.
        EXPECT_EQ(rowsHere(), listHere()) << step.what;
        EXPECT_EQ(rowsHere().size(), step.here) << step.what;
    }
    window.stop();
}

} // namespace
} // namespace corvane::ui
