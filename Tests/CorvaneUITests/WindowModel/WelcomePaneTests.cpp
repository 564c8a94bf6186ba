#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/WindowModel/WelcomePane.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::SessionRow;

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

std::set<ProjectKey> keys(std::initializer_list<const char *> folders) {
    std::set<ProjectKey> set;
    for (const char *folder : folders)
        set.insert(ProjectKey::local(folder));
    return set;
}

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
        DefaultsStore defaults(f.fixture.folder.filePath("defaults.json").toStdString());
        WelcomeState welcome(&defaults);
        WindowContext context = f.context();
        context.welcome = &welcome;
        if (c.openedBefore) {
            f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
            f.fixture.store.recordOpened(key("claude:a"), f.fixture.clock->now());
        }
        if (c.running)
            f.recordRun("claude:r", 1);
        AppModel window(WindowID::primary(), context);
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
        if (c.here)
            known.emplace(ProviderInstance{std::nullopt, ProviderID::claudeCode}, *c.here);
        f.runner.runner->installations().setAvailability(known);
        AppModel &window = f.window();
        const WelcomePresentation shown = window.welcomePane().welcomePresentation();
        EXPECT_EQ(shown.agents.at(ProviderID::claudeCode), c.agent) << c.what;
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
    ASSERT_TRUE(f.fixture.waitFor([&] { return window.browser().rows().size() == 2; }));
    f.fixture.indexStatus.settled();
    const WelcomePresentation shown = window.welcomePane().welcomePresentation();
    ASSERT_EQ(shown.rows.size(), 1u);
    EXPECT_EQ(shown.rows[0].key(), key("claude:a"));
    std::vector<ProjectGroup> here;
    for (const ProjectGroup &g : window.browser().groups())
        if (!g.project || !g.project->machine)
            here.push_back(g);
    EXPECT_EQ(shown.groups, here);
    EXPECT_TRUE(shown.hasSettled);
    window.stop();
}

} // namespace
} // namespace corvane::ui
