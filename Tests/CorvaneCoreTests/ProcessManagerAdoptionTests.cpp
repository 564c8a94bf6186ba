/*
 * Points a new ProcessManager at tmux sessions it did not start and checks which it takes over,
 * which it clears and which it leaves alone. The sessions are set up by hand with holdSession and
 * a set of variables, or launched through a first manager that is let go before the second one is
 * made. What a pass reports is compared with its effects: the manager's entries, the events it
 * posted, the sessions left in tmux and the launch folders left on disk. A subscription to events
 * has to be opened before the pass whose announcements it is to catch.
 */
#include "HeldSessionFixture.h"

#include "CorvaneCore/Execution/HostedSurvey.h"

#include <csignal>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

using Variables = std::map<std::string, std::string>;

// The helpers boil events and adoptions down to plain lists of ids, so that one comparison catches
// an extra or repeated execution as well as a missing one.
class AdoptionTest : public HeldSessionFixture {
protected:
    // Every event the subscription holds right now.
    static std::vector<ProcessManager::Event> pending(Stream<ProcessManager::Event> &events) {
        // The stop is requested before the first read, so next hands over what is already queued
        // and then returns nothing. With a token that is not stopped, the loop would wait for
        // another event once the stream is empty. Reading also removes: a second call sees only
        // what was posted since the first.
        std::vector<ProcessManager::Event> result;
        std::stop_source nothingMore;
        nothingMore.request_stop();
        while (auto event = events.next(nothingMore.get_token())) {
            result.push_back(std::move(*event));
        }
        return result;
    }

    // The executions announced as started, in order.
    static std::vector<ExecutionID> started(const std::vector<ProcessManager::Event> &events) {
        // Duplicates are kept, so an execution announced twice fails the comparison. Other kinds,
        // such as output activity, are passed over because their number depends on what the
        // viewers draw.
        std::vector<ExecutionID> result;
        for (const auto &event : events) {
            if (event.kind() == ProcessManager::Event::Kind::started) {
                result.push_back(event.executionID());
            }
        }
        return result;
    }

    // Keeps the order of the survey. The lists compared through this helper hold at most one
    // execution each, so no test depends on the order in which tmux lists its sessions.
    static std::vector<ExecutionID> ids(const std::vector<HostedSurvey::Adoption> &adoptions) {
        std::vector<ExecutionID> result;
        for (const auto &adoption : adoptions) {
            result.push_back(adoption.execution.id());
        }
        return result;
    }
};

} // namespace

// All the sessions share one server and are handled in one pass, which also shows that a dead or
// unreadable session does not keep the others from being adopted.
TEST_F(AdoptionTest, ANewManagerTakesOverWhatTheLastRunLeftAndClearsWhatEnded) {
    const ExecutionID agent, shell, console, endedAgent, killedAgent, endedShell, unreadable,
        deadUnreadable, stray;
    // Made from an id other than the agent's, so the adopted execution can only carry this key if
    // it was read from the session's variables and not derived from the agent's own id.
    const auto key = SessionKey::launch(ExecutionID());
    holdSession(agent, "echo agent-screen; exec sleep 600",
                {{"CORVANE_PROVIDER", "claude"},
                 {"CORVANE_ROLE", "agent"},
                 {"CORVANE_LAUNCHED_AT", "1750000000.5"},
                 {"CORVANE_WORKING_DIRECTORY", folder.string()},
                 {"CORVANE_SESSION_KEY", key.rawValue()}});
    holdSession(shell, "exec sleep 600",
                {{"CORVANE_PROVIDER", "codex"},
                 {"CORVANE_ROLE", "shell"},
                 {"CORVANE_SESSION_KEY", "not a key"}});
    holdSession(console, "exec sleep 600",
                {{"CORVANE_PROVIDER", "claude"}, {"CORVANE_ROLE", "console"}});
    // Neither of these two sets CORVANE_ROLE, yet both are expected in endedWhileAway, where the
    // dead shell is not: a session without a role counts as an agent.
    holdSession(endedAgent, "exit 3", {{"CORVANE_PROVIDER", "claude"}});
    // The shell kills itself, so the pane ends by a signal and not with an exit code. The survey
    // has to keep the two apart: signalled(SIGKILL) here, exited(3) for the one above.
    holdSession(killedAgent, "kill -9 $$", {{"CORVANE_PROVIDER", "codex"}});
    holdSession(endedShell, "exit 0", {{"CORVANE_PROVIDER", "claude"}, {"CORVANE_ROLE", "shell"}});
    // No provider can be made of this value, so the session runs but cannot be rebuilt as an
    // execution. It is expected in unread, and stays in tmux with its folder.
    holdSession(unreadable, "exec sleep 600", {{"CORVANE_PROVIDER", "none"}});
    // Dead and without variables: nothing tells whether it was an agent whose ending should be
    // reported. It appears neither in unread nor in endedWhileAway, and is not cleared away.
    holdSession(deadUnreadable, "exit 0", {});
    makeLaunchFolder(stray);
    // The name is not an execution id, so the sweep of unused launch folders must pass it by,
    // although no session belongs to it.
    std::filesystem::create_directories(configuration.launchSupportDirectory / "notes");
    // Neither this name nor the next holds an execution id, so neither session may turn up in the
    // survey. The check that unread is exactly one id would fail if they did.
    server->createSession("cv-not-a-uuid", folder, {"/bin/sh", "-c", "exec sleep 600"}, {}, 80, 24);
    server->createSession("main", folder, {"/bin/sh", "-c", "exec sleep 600"}, {}, 80, 24);
    // The pass must find these panes already dead. One that was still about to end would count as
    // a running session and could be adopted, which changes the expected lists.
    for (const auto &dead : {endedAgent, killedAgent, endedShell, deadUnreadable}) {
        ASSERT_TRUE(eventually([&] { return paneIsDead(dead); }));
    }

    const auto manager = makeManager();
    auto events = manager->events();
    const auto survey = manager->adoptHostedSessions(false);

    EXPECT_EQ(survey.shortfall, std::nullopt);
    EXPECT_EQ(ids(survey.adopted), std::vector<ExecutionID>{agent});
    EXPECT_EQ(ids(survey.shells), std::vector<ExecutionID>{shell});
    // The argument false leaves consoles out: the running console is not adopted, and is not
    // reported as unread either.
    EXPECT_TRUE(survey.consoles.empty());
    EXPECT_EQ(survey.unread, std::vector<ExecutionID>{unreadable});

    // The rebuilt agent, with the conversation its variables name.
    ASSERT_EQ(survey.adopted.size(), 1u);
    const auto &adopted = survey.adopted.front();
    EXPECT_EQ(adopted.session, key);
    EXPECT_EQ(adopted.execution.provider(), ProviderID::claudeCode);
    EXPECT_EQ(adopted.execution.role(), ExecutionRole::agent);
    EXPECT_EQ(adopted.execution.workingDirectory(), folder);
    // Half a second is exact in binary, so the time parsed from the text can be compared for
    // equality, and a reader that dropped the fraction would fail here.
    EXPECT_EQ(adopted.execution.launchedAt(), date::fromSecondsSince1970(1750000000.5));
    EXPECT_EQ(adopted.execution.host(), ExecutionHost::tmux(configuration.tmuxSocketURL().string(),
                                                            TmuxServer::sessionName(agent)));
    // The pid is not among the variables. It has to be the one tmux reports for the pane.
    EXPECT_EQ(adopted.execution.pid(),
              ProcessRef::local(server->pane(TmuxServer::sessionName(agent))->pid));
    EXPECT_FALSE(adopted.execution.exit());
    // An invalid key gives no conversation.
    EXPECT_EQ(survey.shells.front().session, std::nullopt);

    // Agents that ended while away carry how their panes ended; a dead shell is cleared quietly.
    ASSERT_EQ(survey.endedWhileAway.size(), 2u);
    // The two may come in either order, so each is recognised by its id before its exit status is
    // checked.
    for (const auto &ended : survey.endedWhileAway) {
        ASSERT_TRUE(ended.exit());
        if (ended.id() == endedAgent) {
            EXPECT_EQ(*ended.exit(), ExitStatus::exited(3));
        } else {
            EXPECT_EQ(ended.id(), killedAgent);
            EXPECT_EQ(*ended.exit(), ExitStatus::signalled(SIGKILL));
        }
    }

    // Only the adopted agent is announced.
    const auto announced = started(pending(events));
    EXPECT_EQ(announced, std::vector<ExecutionID>{agent});

    // The live sessions are held and shown; the console is left for the phone console.
    for (const auto &held : {agent, shell}) {
        const auto entry = manager->entry(held);
        ASSERT_TRUE(entry);
        ASSERT_TRUE(entry->hosted);
        EXPECT_EQ(entry->hosted->kind, ProcessManager::Hosted::Kind::own());
        EXPECT_EQ(entry->hosted->session, TmuxServer::sessionName(held));
        // The entry takes on the folder the last run left. An ending recorded later removes the
        // launch folder through this path, so a wrong one would leave the real folder behind.
        EXPECT_EQ(entry->supportDirectory,
                  configuration.launchSupportDirectory / held.description());
    }
    EXPECT_EQ(manager->entry(agent)->session, key);
    EXPECT_FALSE(manager->entry(console));
    EXPECT_FALSE(manager->entry(unreadable));
    std::string seen;
    // The text was printed before this manager existed. Seeing it shows that the new viewer draws
    // the screen the session already had.
    EXPECT_TRUE(showsText(*manager->io(agent), "agent-screen", seen));

    // Dead sessions are gone from tmux with their launch folders; the others stay.
    for (const auto &dead : {endedAgent, killedAgent, endedShell}) {
        EXPECT_FALSE(isPresent(dead));
        EXPECT_FALSE(hasLaunchFolder(dead));
    }
    // Still present although its pane is dead, because without variables it could not be read. The
    // loop below shows the rule for folders: one stays as long as its session is in tmux, whether
    // or not the manager holds that session.
    EXPECT_TRUE(isPresent(deadUnreadable));
    for (const auto &kept : {agent, shell, console, unreadable, deadUnreadable}) {
        EXPECT_TRUE(hasLaunchFolder(kept));
    }
    EXPECT_FALSE(hasLaunchFolder(stray));
    EXPECT_TRUE(std::filesystem::exists(configuration.launchSupportDirectory / "notes"));
    EXPECT_EQ(server->presence("main"), TmuxServer::Presence::present());

    // A second pass leaves what is held alone and keeps its folders.
    const auto again = manager->adoptHostedSessions(false);
    EXPECT_TRUE(again.adopted.empty());
    EXPECT_TRUE(again.shells.empty());
    EXPECT_TRUE(hasLaunchFolder(agent));
    // The stream was emptied after the first pass, so anything found here would come from the
    // second.
    EXPECT_TRUE(started(pending(events)).empty());

    // The phone console takes its own session back later; nothing is announced for it.
    const auto consoles = manager->adoptConsoles();
    ASSERT_TRUE(consoles);
    EXPECT_EQ(ids(*consoles), std::vector<ExecutionID>{console});
    EXPECT_EQ(consoles->front().session, std::nullopt);
    EXPECT_TRUE(manager->entry(console));
    EXPECT_TRUE(started(pending(events)).empty());
    // An empty list, not nullopt: the sessions could be read, and the only console is already
    // held.
    EXPECT_EQ(manager->adoptConsoles(), std::vector<HostedSurvey::Adoption>{});
}

// The counterpart of the first test's pass with false. The console is now held from the start, but
// still without a started event, since it is listed under consoles and not under adopted.
TEST_F(AdoptionTest, TakesConsolesAtStartWhenAsked) {
    const ExecutionID console;
    holdSession(console, "exec sleep 600",
                {{"CORVANE_PROVIDER", "claude"}, {"CORVANE_ROLE", "console"}});
    const auto manager = makeManager();
    auto events = manager->events();
    const auto survey = manager->adoptHostedSessions(true);
    EXPECT_EQ(ids(survey.consoles), std::vector<ExecutionID>{console});
    EXPECT_TRUE(survey.adopted.empty());
    EXPECT_TRUE(started(pending(events)).empty());
    EXPECT_TRUE(manager->entry(console));
}

TEST_F(AdoptionTest, TouchesNothingWithoutAServerOrWhenItCannotBeListed) {
    const ExecutionID stray;
    makeLaunchFolder(stray);
    // Neither manager below is given the fixture's usual server, so the count of commands seen by
    // its runner must not move.
    const auto commandsBefore = runner->commands().size();

    // Without tmux there is nothing to take over, which is a definite answer: adoptConsoles gives
    // an empty list here, but nullopt further down, where the server exists and cannot be asked.
    const auto inProcess = makeManager(std::nullopt);
    EXPECT_EQ(inProcess->adoptHostedSessions(true), HostedSurvey::notHosting());
    EXPECT_EQ(inProcess->adoptConsoles(), std::vector<HostedSurvey::Adoption>{});

    // Each command throws. The manager has to turn that into a shortfall in the survey and not let
    // the exception through to its caller.
    const auto silent = std::make_shared<RecordingRunner>(
        [](const Command &) -> CommandResult { throw std::runtime_error("no answer"); });
    const auto unreachable = makeManager(TmuxServer(tmux, configuration.tmuxSocketURL(),
                                                    configuration.tmuxConfigurationURL(), silent));
    const auto survey = unreachable->adoptHostedSessions(true);
    // Comparing the whole survey also checks that all its lists stay empty when the listing fails.
    HostedSurvey expected;
    expected.shortfall = "list-panes did not answer";
    EXPECT_EQ(survey, expected);
    EXPECT_EQ(unreachable->adoptConsoles(), std::nullopt);

    EXPECT_EQ(runner->commands().size(), commandsBefore);
    // Without a list of sessions, a folder in use cannot be told from a stray one, so a failed
    // listing must delete nothing.
    EXPECT_TRUE(hasLaunchFolder(stray));
}

// Here the listing succeeds and is empty, so no folder belongs to a session and the stray one
// goes. Only the successful answer separates this from the case above.
TEST_F(AdoptionTest, AnEmptyServerSweepsEveryFolderNothingHolds) {
    const ExecutionID stray;
    makeLaunchFolder(stray);
    const auto manager = makeManager();
    EXPECT_EQ(manager->adoptHostedSessions(true), HostedSurvey());
    EXPECT_FALSE(hasLaunchFolder(stray));
}

TEST_F(AdoptionTest, ConsolesAreNotTakenWhenTheirVariablesCannotAllBeRead) {
    const ExecutionID first, second;
    holdSession(first, "exec sleep 600",
                {{"CORVANE_PROVIDER", "claude"}, {"CORVANE_ROLE", "console"}});
    holdSession(second, "exec sleep 600",
                {{"CORVANE_PROVIDER", "claude"}, {"CORVANE_ROLE", "console"}});
    // Which of the two tmux lists first is its own affair: the second one read fails.
    auto reads = std::make_shared<std::atomic<int>>(0);
    // Owned by the runner: the manager (and its work threads) may outlive this test's locals.
    auto real = std::make_shared<SystemCommandRunner>(std::chrono::milliseconds(200));
    const auto flaky = std::make_shared<RecordingRunner>([real, reads](const Command &command) {
        const auto &words = command.arguments;
        // The count goes up only for commands that read variables, because the right side of && is
        // not evaluated for others. The first read goes through, the second gets exit code 1, and
        // later ones would go through again.
        if (std::find(words.begin(), words.end(), "show-environment") != words.end() &&
            ++*reads == 2) {
            return resultOf(1, {}, "lost");
        }
        return real->run(command);
    });
    const auto flakyManager = makeManager(TmuxServer(tmux, configuration.tmuxSocketURL(),
                                                     configuration.tmuxConfigurationURL(), flaky));

    // nullopt tells the caller that the answer is incomplete, even though one console has been
    // taken by then.
    EXPECT_EQ(flakyManager->adoptConsoles(), std::nullopt);
    // Adds the two results as 0 or 1, so the check holds whichever console was read first: the one
    // read before the failure stays held, the other is not.
    EXPECT_EQ(static_cast<int>(flakyManager->entry(first).has_value()) +
                  static_cast<int>(flakyManager->entry(second).has_value()),
              1);
}

TEST_F(AdoptionTest, AManagerAfterARestartAdoptsWhatTheLastOneLaunched) {
    const ExecutionID id;
    const auto key = SessionKey::launch(id);
    // Lives outside the block so that what the first manager reported can be compared with what
    // the second rebuilds.
    std::optional<Execution> launched;
    {
        const auto first = makeManager();
        launched = first->launch(LaunchSpec("/bin/sh", {"-c", "echo before-restart; exec cat"},
                                            folder, {}, {}, "Named session"),
                                 ProviderID::codex, id, key);
        std::string seen;
        ASSERT_TRUE(showsText(*first->io(id), "before-restart", seen));
        // Clearing the fixture's list and leaving the block lets go of the first manager before
        // the second is made, while the session runs on in tmux.
        managers.clear();
    }

    const auto second = makeManager();
    const auto survey = second->adoptHostedSessions(true);
    // Has to stop the test on a mismatch, since front() on an empty vector is undefined.
    ASSERT_EQ(survey.adopted.size(), 1u);
    const auto &adopted = survey.adopted.front();
    EXPECT_EQ(adopted.session, key);
    EXPECT_EQ(adopted.execution.id(), id);
    EXPECT_EQ(adopted.execution.provider(), ProviderID::codex);
    EXPECT_EQ(adopted.execution.workingDirectory(), launched->workingDirectory());
    // The same pid shows that the program itself was carried over and not started again.
    EXPECT_EQ(adopted.execution.pid(), launched->pid());
    EXPECT_EQ(adopted.execution.host(), launched->host());
    EXPECT_EQ(adopted.execution.remoteControlName(), "Named session");
    // The launch time goes through a number of seconds written as text, so a microsecond is
    // allowed for rounding.
    EXPECT_NEAR(date::secondsSince1970(adopted.execution.launchedAt()),
                date::secondsSince1970(launched->launchedAt()), 1e-6);
    EXPECT_TRUE(hasLaunchFolder(id));

    // The new viewer shows the session as it is and carries what is typed to it.
    const auto io = second->io(id);
    std::string seen;
    EXPECT_TRUE(showsText(*io, "before-restart", seen));
    // The program is still the cat started before the restart. The carriage return is what the
    // Enter key sends; the text comes back on the screen once it has reached the terminal.
    io->send(Bytes{'a', 'f', 't', 'e', 'r', '\r'});
    EXPECT_TRUE(showsText(*io, "after", seen));
}

// A session's window takes the size of the viewer that attached last. An adopted session's first
// viewer attaches at the size its window had, so that the program is told no other size and does
// not draw its screen again for one no view shows; a view of another size is told later, as usual.
TEST_F(AdoptionTest, AnAdoptedSessionIsViewedAtTheSizeItsWindowHad) {
    const ExecutionID id;
    // Gives text so that a failed wait can print the last size seen. A missing pane or size gives
    // "unknown", which never equals the expected "132x41".
    const auto windowSize = [this, &id] {
        const auto pane = server->pane(TmuxServer::sessionName(id));
        return pane && pane->columns && pane->rows
                   ? std::to_string(*pane->columns) + "x" + std::to_string(*pane->rows)
                   : std::string("unknown");
    };
    {
        const auto first = makeManager();
        const auto launched = first->launch(
            LaunchSpec("/bin/sh", {"-c", "echo sized; exec cat"}, folder, {}, {}, "Sized session"),
            ProviderID::codex, id, SessionKey::launch(id));
        ASSERT_EQ(launched.id(), id);
        std::string seen;
        ASSERT_TRUE(showsText(*first->io(id), "sized", seen));
        first->io(id)->resize(132, 41);
        // The new size travels through the viewer to tmux, so the window follows a little later.
        // The test must not go on before it has, or the second manager would find the old size.
        ASSERT_TRUE(eventually([&] { return windowSize() == "132x41"; })) << windowSize();
        managers.clear();
    }

    const auto second = makeManager();
    ASSERT_EQ(second->adoptHostedSessions(true).adopted.size(), 1u);
    const auto io = second->io(id);
    std::string seen;
    // Drawn by the new viewer: it has attached.
    ASSERT_TRUE(showsText(*io, "sized", seen));
    // Means something only after the wait above: with no viewer attached, the window would keep
    // 132x41 whatever size the new viewer was going to use.
    EXPECT_EQ(windowSize(), "132x41");
    EXPECT_EQ(io->size(), std::make_pair(132, 41));
}
