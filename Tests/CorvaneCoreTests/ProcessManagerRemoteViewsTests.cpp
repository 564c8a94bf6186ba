// Views of the person's own tmux on a machine: the machine's scripts run in this computer's
// /bin/sh, its tmux is a private server of the test, and the viewer's ssh is a stand-in that
// runs the remote command here.

#include "RemoteHostingFixture.h"
#include "model/CorvaneError.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <string_view>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::RemoteMachinesTest;

class RemoteViewsTest : public RemoteMachinesTest {
protected:
    void SetUp() override {
        RemoteMachinesTest::SetUp();
        if (IsSkipped())
            return;
        persons.emplace(tmuxProgram, folder.folder / "person.sock", folder.folder / "person.conf",
                        std::make_shared<SystemCommandRunner>(200ms));
        persons->writeConfiguration();
        persons->createSession("work", folder.folder, {"/bin/sleep", "300"}, {}, 80, 24);
        const auto pane = persons->pane("work");
        ASSERT_TRUE(pane);
        agent = pane->pid;
        address = bytes::toText(persons
                                    ->run({"display-message", "-p", "-t", "work",
                                           "#{session_name}:#{window_id}.#{pane_id}"})
                                    .standardOutput);
        while (!address.empty() && address.back() == '\n')
            address.pop_back();
        ASSERT_TRUE(TmuxNavigator::Target::fromAddress(address)) << address;

        const auto ssh = folder.folder / "ssh";
        std::ofstream(ssh) << "#!/bin/sh\nfor last; do :; done\nexec /bin/sh -c \"$last\"\n";
        std::filesystem::permissions(ssh, std::filesystem::perms::owner_all);
        connected = link(false);
        connected->transport.destination = "machine.example";
        connected->transport.executable = ssh;
        connected->personsTmux = RemotePersonsTmux{
            tmuxProgram.string(), "3.3a", (folder.folder / "person.sock").string(), std::nullopt};
    }
    void TearDown() override {
        if (persons)
            persons->run({"kill-server"});
        RemoteMachinesTest::TearDown();
    }

    std::vector<std::string> viewSessions() const {
        const auto listed =
            bytes::toText(persons->run({"list-sessions", "-F", "#{session_name}"}).standardOutput);
        std::vector<std::string> views;
        std::size_t start = 0;
        for (std::size_t end; (end = listed.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const auto name = listed.substr(start, end - start);
            if (name.starts_with(TmuxNavigator::viewPrefix))
                views.push_back(name);
        }
        return views;
    }
    Execution open() {
        return manager->remote().openRemoteView(address, ProcessRef::remote(machine, agent),
                                                ProviderID::claudeCode, "/work");
    }
    // As the machine's check sees it: no process, or one that only waits to be reaped.
    bool agentIsGone() const {
        std::ifstream stat("/proc/" + std::to_string(agent) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        const auto state = line.rfind(") ");
        return state == std::string::npos || line.size() < state + 3 ||
               std::string_view("ZXx").find(line[state + 2]) != std::string_view::npos;
    }
    // The processes the machine was asked about so far.
    std::size_t checks() const {
        std::size_t count = 0;
        const auto asked = "/proc/" + std::to_string(agent) + "/stat";
        for (const auto &script : remote->scripts())
            if (bytes::toText(script.data()).find(asked) != std::string::npos)
                ++count;
        return count;
    }
    // The next start or end; a viewer's output also says the agent was active.
    static std::optional<ProcessManager::Event> next(Stream<ProcessManager::Event> &events) {
        auto event = testing::nextEvent(events);
        while (event && event->kind() == ProcessManager::Event::Kind::activity)
            event = testing::nextEvent(events);
        return event;
    }

    std::optional<TmuxServer> persons;
    std::int32_t agent = 0;
    std::string address;
    std::optional<RemoteHostLink> connected;
};

TEST_F(RemoteViewsTest, ShowsThePersonsPaneAndClosingEndsOnlyTheView) {
    manager->remote().machineConnected(*connected, complete());
    auto events = manager->events();
    const auto view = open();
    EXPECT_EQ(view.host(), ExecutionHost::remoteForeignTmux(machine, address));
    EXPECT_EQ(view.origin(), ExecutionOrigin::external);
    EXPECT_EQ(view.pid(), ProcessRef::remote(machine, agent));
    auto event = next(events);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind(), ProcessManager::Event::Kind::started);
    const auto held = manager->entry(view.id());
    ASSERT_TRUE(held && held->terminal && held->foreign);
    EXPECT_EQ(*held->foreign,
              (RemoteForeignView{machine, agent, std::nullopt, false, std::nullopt, false}));
    EXPECT_TRUE(held->hosted->session.starts_with(TmuxNavigator::viewPrefix));
    ASSERT_TRUE(eventually([&] { return viewSessions().size() == 1; }));
    EXPECT_EQ(viewSessions().front(), held->hosted->session);
    // A viewer counts in the machine's channel budget, so the mirror hears of it.
    EXPECT_TRUE(eventually([&] {
        const auto told = mirror->told();
        return std::find(told.begin(), told.end(), "viewer") != told.end();
    }));

    manager->closeView(view.id());
    event = next(events);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind(), ProcessManager::Event::Kind::exited);
    EXPECT_EQ(event->execution()->exit(), std::optional(ExitStatus::unknown()));
    EXPECT_TRUE(eventually([&] { return viewSessions().empty(); }));
    const auto pane = persons->pane("work");
    ASSERT_TRUE(pane);
    EXPECT_FALSE(pane->isDead);
    EXPECT_EQ(::kill(agent, 0), 0);
    // A second close finds the view ended.
    manager->closeView(view.id());
    manager->remote().endForeignView(view.id());
}

TEST_F(RemoteViewsTest, OpeningSaysWhyNothingIsShownAndLeavesNoEntry) {
    const auto bare = MachineID::fromIdentity("linux:bare:uid:1");
    auto withoutTmux = *connected;
    withoutTmux.machine = bare;
    withoutTmux.personsTmux.reset();
    const auto refusing = MachineID::fromIdentity("linux:refusing:uid:1");
    auto unusable = *connected;
    unusable.machine = refusing;
    unusable.transport.destination = "-oProxyCommand=sh";
    manager->remote().machineConnected(*connected, complete());
    manager->remote().machineConnected(withoutTmux, complete());
    manager->remote().machineConnected(unusable, complete());

    struct Case {
        ProcessRef process;
        std::string address;
        std::string underlying;
    };
    const std::vector<Case> cases{
        {ProcessRef::local(agent), address, "that process is on this computer"},
        {ProcessRef::remote(otherMachine, agent), address, "its computer is not connected"},
        {ProcessRef::remote(bare, agent), address, "tmux there is missing, or older than 3.2a"},
        {ProcessRef::remote(machine, agent), "work:@99.%99",
         "tmux there no longer shows work:@99.%99"},
        {ProcessRef::remote(machine, agent), "it's:@0.%0", "tmux there no longer shows it's:@0.%0"},
        {ProcessRef::remote(refusing, agent), address, "tmux there would not show " + address},
    };
    for (const auto &example : cases) {
        try {
            manager->remote().openRemoteView(example.address, example.process, ProviderID::codex,
                                             "/");
            ADD_FAILURE() << example.underlying;
        } catch (const CorvaneError &error) {
            const auto *failed = error.as<CorvaneError::LaunchFailed>();
            ASSERT_TRUE(failed) << example.underlying;
            EXPECT_EQ(failed->underlying, example.underlying);
        }
    }
    EXPECT_TRUE(manager->liveExecutions().empty());
    EXPECT_TRUE(viewSessions().empty());
}

TEST_F(RemoteViewsTest, FindsThePaneThatHoldsAProcess) {
    const auto process = ProcessRef::remote(machine, agent);
    EXPECT_EQ(manager->remote().remotePaneAddress(process, std::nullopt), std::nullopt)
        << "not connected";
    manager->remote().machineConnected(*connected, complete());
    EXPECT_EQ(manager->remote().remotePaneAddress(process, std::nullopt), address);
    EXPECT_EQ(manager->remote().remotePaneAddress(process, address), address);
    // A recorded address tmux no longer shows: the search finds the pane again.
    EXPECT_EQ(manager->remote().remotePaneAddress(process, "work:@99.%99"), address);
    EXPECT_EQ(manager->remote().remotePaneAddress(ProcessRef::local(agent), address), std::nullopt);
    EXPECT_EQ(manager->remote().remotePaneAddress(ProcessRef::remote(machine, 1), std::nullopt),
              std::nullopt);

    // Names that cannot stand in a terminal's command line are never offered.
    persons->run({"rename-session", "-t", "work", "it's"});
    EXPECT_EQ(manager->remote().remotePaneAddress(process, std::nullopt), std::nullopt);
}

TEST_F(RemoteViewsTest, TicksAndChecksKeepAViewOnlyWhileItsProcessIsTheSame) {
    manager->remote().machineConnected(*connected, complete());
    auto events = manager->events();
    const auto view = open();
    ASSERT_TRUE(next(events));
    auto start = [&] { return manager->entry(view.id())->foreign->start; };

    // A tick without an agent table says nothing; one that does not list the pid asks.
    manager->remote().receiveForeign(std::nullopt, machine, 1);
    EXPECT_EQ(checks(), 0u);
    manager->remote().receiveForeign(std::map<std::int32_t, std::string>{}, machine, 1);
    EXPECT_EQ(checks(), 1u);
    ASSERT_TRUE(start());
    const std::string started = *start();
    EXPECT_TRUE(manager->entry(view.id())->foreign->checkedAliveAt);
    // After a confirming check the next one waits.
    manager->remote().receiveForeign(std::map<std::int32_t, std::string>{}, machine, 1);
    EXPECT_EQ(checks(), 1u);
    monotonic->advance(11s);
    // Another connection's ticks do nothing.
    manager->remote().receiveForeign(std::map<std::int32_t, std::string>{}, machine, 0);
    EXPECT_EQ(checks(), 1u);

    // A listed pid with no start, or with the same start, keeps the view without asking.
    manager->remote().receiveForeign(std::map<std::int32_t, std::string>{{agent, ""}}, machine, 1);
    manager->remote().receiveForeign(std::map<std::int32_t, std::string>{{agent, started}}, machine,
                                     1);
    EXPECT_EQ(checks(), 1u);
    EXPECT_EQ(start(), started);
    EXPECT_FALSE(manager->entry(view.id())->execution.exit());

    // Another start: the pid belongs to another process now.
    manager->remote().receiveForeign(std::map<std::int32_t, std::string>{{agent, started + "1"}},
                                     machine, 1);
    const auto ended = next(events);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->kind(), ProcessManager::Event::Kind::exited);
    EXPECT_TRUE(eventually([&] { return viewSessions().empty(); }));
}

// The pause after a confirming check is measured on the monotonic clock: a wall clock set back
// neither stretches it nor does one set on cut it short.
TEST_F(RemoteViewsTest, ChecksArePacedOnTheMonotonicClock) {
    manager->remote().machineConnected(*connected, complete());
    auto events = manager->events();
    const auto view = open();
    ASSERT_TRUE(next(events));
    const std::map<std::int32_t, std::string> unlisted;
    manager->remote().receiveForeign(unlisted, machine, 1);
    ASSERT_EQ(checks(), 1u);

    struct Step {
        const char *what;
        std::chrono::seconds wall;
        std::chrono::seconds monotonic;
        std::size_t checks;
    } steps[] = {
        {"the wall clock set back an hour as 11 s pass", -3600s, 11s, 2},
        {"the wall clock set on 11 s at once", 11s, 0s, 2},
        {"9 s pass", 9s, 9s, 2},
        {"10 s have passed", 0s, 1s, 3},
    };
    for (const Step &step : steps) {
        clock->advance(step.wall);
        monotonic->advance(step.monotonic);
        manager->remote().receiveForeign(unlisted, machine, 1);
        EXPECT_EQ(checks(), step.checks) << step.what;
    }
    EXPECT_FALSE(manager->entry(view.id())->execution.exit());
}

TEST_F(RemoteViewsTest, ALostViewerComesBackOnlyForTheSameProcess) {
    manager->remote().machineConnected(*connected, complete());
    auto events = manager->events();
    const auto view = open();
    ASSERT_TRUE(next(events));
    auto viewer = [&] { return manager->entry(view.id())->terminal; };
    // Takes the viewer it was handed: the one read a moment ago may have gone since.
    auto loseViewer = [&](const auto &lost) {
        lost->signal(SIGKILL);
        EXPECT_TRUE(eventually([&] { return viewer() != lost; }));
    };

    const auto first = viewer();
    ASSERT_TRUE(first);
    loseViewer(first);
    // The new viewer waits on the manager's clock, then for the machine's answer.
    EXPECT_TRUE(eventually([&] {
        clock->advance(1s);
        return viewer() != nullptr;
    }));
    EXPECT_TRUE(manager->entry(view.id())->hosted->session.ends_with("-2"));
    EXPECT_EQ(checks(), 1u);

    // The person ended the agent: the machine says it is gone, and the view ends instead.
    persons->run({"kill-server"});
    // kill-server returns before the pane's process has taken its hang-up; a check made
    // meanwhile rightly finds it alive and attaches again.
    ASSERT_TRUE(eventually([&] { return agentIsGone(); }));
    if (const auto attached = viewer())
        loseViewer(attached);
    EXPECT_TRUE(eventually([&] {
        clock->advance(1s);
        return manager->entry(view.id())->execution.exit().has_value();
    }));
    const auto ended = next(events);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->kind(), ProcessManager::Event::Kind::exited);
    EXPECT_EQ(ended->executionID(), view.id());
    EXPECT_FALSE(viewer());
}

TEST_F(RemoteViewsTest, RemovingTheMachineEndsItsViews) {
    manager->remote().machineConnected(*connected, complete());
    auto events = manager->events();
    const auto view = open();
    ASSERT_TRUE(next(events));
    manager->remote().machineRemoved(machine, false, std::nullopt);
    const auto ended = next(events);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->kind(), ProcessManager::Event::Kind::exited);
    EXPECT_EQ(ended->executionID(), view.id());
    EXPECT_TRUE(eventually([&] { return viewSessions().empty(); }));
    EXPECT_EQ(::kill(agent, 0), 0);
}

} // namespace
} // namespace corvane::core
