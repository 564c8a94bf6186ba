#include "HeldExecutionFixture.h"
#include "HeldSessionFixture.h"

#include "CorvaneCore/Execution/TmuxNavigator.h"

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

class ViewerTest : public HeldSessionFixture {
protected:
    // Adopts one held session of the last run and waits for its first viewer.
    std::shared_ptr<ProcessManager> adopt(const ExecutionID &id, const std::string &script,
                                          const std::string &role = "agent") {
        holdSession(id, script, {{"CORVANE_PROVIDER", "claude"}, {"CORVANE_ROLE", role}});
        auto manager = makeManager();
        manager->adoptHostedSessions(true);
        return manager;
    }

    static ProcessManager::Hosted hosted(ProcessManager &manager, const ExecutionID &id) {
        return *manager.entry(id)->hosted;
    }

    // Moves the manager's clock on in small steps until the condition holds.
    bool eventuallyAdvancing(const std::function<bool()> &condition,
                             std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
        return eventually([&] {
            if (condition()) {
                return true;
            }
            clock->advance(step);
            return false;
        });
    }

    // Kills the current viewer and waits until the manager has taken note of its ending.
    void killViewer(ProcessManager &manager, const ExecutionID &id) {
        const auto entry = manager.entry(id);
        ASSERT_TRUE(entry->terminal);
        const int generation = entry->hosted->generation;
        entry->terminal->signal(SIGKILL);
        ASSERT_TRUE(eventually([&] {
            const auto now = manager.entry(id);
            return !now->terminal && now->hosted->generation == generation;
        }));
    }

    static int activities(std::vector<ProcessManager::Event> &seen,
                          Stream<ProcessManager::Event> &events, const ExecutionID &id) {
        std::stop_source nothingMore;
        nothingMore.request_stop();
        while (auto event = events.next(nothingMore.get_token())) {
            seen.push_back(std::move(*event));
        }
        int count = 0;
        for (const auto &event : seen) {
            count +=
                event.kind() == ProcessManager::Event::Kind::activity && event.executionID() == id;
        }
        return count;
    }
};

} // namespace

TEST_F(ViewerTest, AViewerThatEndsIsReplacedUntilFiveEndInARow) {
    const ExecutionID id;
    holdSession(id, "while :; do date +%N; sleep 0.2; done", {{"CORVANE_PROVIDER", "claude"}});
    const auto manager = makeManager();
    auto events = manager->events();
    manager->adoptHostedSessions(true);
    std::vector<ProcessManager::Event> seen;
    ASSERT_EQ(hosted(*manager, id).generation, 1);
    // The first output of a viewer is reported at once.
    ASSERT_TRUE(eventually([&] { return activities(seen, events, id) == 1; }));

    // The first ending is followed by a new viewer 0.2 s later by the manager's clock; that
    // viewer's own first output is reported even though the last report is more recent than
    // the throttle's interval.
    killViewer(*manager, id);
    EXPECT_EQ(hosted(*manager, id).failedAttaches, 1);
    ASSERT_TRUE(eventuallyAdvancing([&] { return hosted(*manager, id).generation == 2; }));
    EXPECT_TRUE(manager->entry(id)->terminal);
    EXPECT_TRUE(eventually([&] { return activities(seen, events, id) == 2; }));

    // A viewer that lasted more than 10 s starts a new series.
    killViewer(*manager, id);
    ASSERT_TRUE(eventuallyAdvancing([&] { return hosted(*manager, id).generation == 3; },
                                    std::chrono::milliseconds(50)));
    EXPECT_EQ(hosted(*manager, id).failedAttaches, 2);
    clock->advance(std::chrono::seconds(11));
    killViewer(*manager, id);
    EXPECT_EQ(hosted(*manager, id).failedAttaches, 1);

    // Viewers that die at once are restarted five times in a row, then given up on.
    for (int failed = 1; failed <= 5; ++failed) {
        ASSERT_TRUE(
            eventuallyAdvancing([&] { return hosted(*manager, id).generation == 3 + failed; },
                                std::chrono::milliseconds(50)));
        killViewer(*manager, id);
        EXPECT_EQ(hosted(*manager, id).failedAttaches, failed + 1);
    }
    clock->advance(std::chrono::seconds(5));
    // No further restart must come: nothing to wait for, so give one the time it would take.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(hosted(*manager, id).generation, 8);
    EXPECT_FALSE(manager->entry(id)->terminal);
    // The session itself was never touched.
    EXPECT_TRUE(isPresent(id));
    EXPECT_FALSE(paneIsDead(id));
}

TEST_F(ViewerTest, AttachesStartedTogetherStartOneViewer) {
    const ExecutionID id;
    const auto manager = adopt(id, "exec sleep 600");
    // Without a viewer, and with the clock standing still no re-attach comes by itself.
    killViewer(*manager, id);
    const int before = hosted(*manager, id).generation;
    std::atomic<int> started = 0;
    {
        std::vector<std::jthread> attaches;
        for (int attach = 0; attach < 8; ++attach) {
            attaches.emplace_back([&] {
                if (ProcessManagerTesting::attach(*manager, id)) {
                    ++started;
                }
            });
        }
    }
    EXPECT_EQ(started.load(), 1);
    EXPECT_EQ(hosted(*manager, id).generation, before + 1);
    EXPECT_TRUE(manager->entry(id)->terminal);
    EXPECT_FALSE(hosted(*manager, id).attaching);
}

TEST_F(ViewerTest, ShellsAndConsolesShowOutputWithoutActivity) {
    const ExecutionID shell, console;
    holdSession(shell, "echo shell-screen; exec sleep 600",
                {{"CORVANE_PROVIDER", "claude"}, {"CORVANE_ROLE", "shell"}});
    holdSession(console, "echo console-screen; exec sleep 600",
                {{"CORVANE_PROVIDER", "claude"}, {"CORVANE_ROLE", "console"}});
    const auto manager = makeManager();
    auto events = manager->events();
    manager->adoptHostedSessions(true);
    std::string shellSeen, consoleSeen;
    EXPECT_TRUE(showsText(*manager->io(shell), "shell-screen", shellSeen));
    EXPECT_TRUE(showsText(*manager->io(console), "console-screen", consoleSeen));
    std::vector<ProcessManager::Event> seen;
    EXPECT_EQ(activities(seen, events, shell) + activities(seen, events, console), 0);
}

TEST_F(ViewerTest, AViewThatStopsReadingLosesItsViewerUntilItCatchesUp) {
    const ExecutionID id;
    // Far more output than the buffer holds, for as long as the test runs: long lines on a
    // wide view, which the viewer redraws in full.
    const auto manager = adopt(id, "yes \"$(head -c 900 /dev/zero | tr '\\0' x)\"");
    const auto io = manager->io(id);
    io->resize(1000, 200);
    ASSERT_EQ(hosted(*manager, id).generation, 1);
    const auto firstViewer = manager->entry(id)->terminal;

    // Nobody reads: the buffer fills and pauses the viewer. Once that one pause has lasted the
    // stall limit by the manager's clock, the viewer is dropped and no other one follows.
    ASSERT_TRUE(eventually([&] { return manager->entry(id)->buffer->pauseState().readerPaused; }));
    ASSERT_TRUE(eventuallyAdvancing([&] { return hosted(*manager, id).droppedForStall; },
                                    std::chrono::milliseconds(500)));
    ASSERT_TRUE(eventually([&] {
        const auto entry = manager->entry(id);
        return !entry->terminal && entry->slot->current() != firstViewer;
    }));
    clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(hosted(*manager, id).generation, 1);
    EXPECT_TRUE(isPresent(id));

    // The view drains the buffer: a new viewer redraws the session.
    ASSERT_TRUE(eventually([&] {
        for (int block = 0; block < 64; ++block) {
            if (!io->output().next()) {
                return false;
            }
        }
        return hosted(*manager, id).generation == 2;
    }));
    EXPECT_FALSE(hosted(*manager, id).droppedForStall);
    EXPECT_TRUE(manager->entry(id)->terminal);
}

TEST_F(ViewerTest, APaneOfThePersonsTmuxIsShownThroughAViewSessionPerViewer) {
    // The person's own server, apart from the application's.
    const auto personsSocket = folder / "person.sock";
    const auto personsRunner = std::make_shared<RecordingRunner>();
    const TmuxServer persons(tmux, personsSocket, folder / "person.conf", personsRunner);
    persons.writeConfiguration();
    struct Ending {
        const TmuxServer &server;
        ~Ending() {
            try {
                server.run({"kill-server"});
            } catch (...) {
            }
        }
    } ending{persons};
    persons.createSession("work", folder, {"/bin/sh", "-c", "echo person-screen; exec sleep 600"},
                          {}, 80, 24);
    const auto words = [&](const std::string &format) {
        auto text = persons.run({"display-message", "-p", "-t", "=work:", format}).outputText();
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    };
    const std::string target = words("#{session_name}:#{window_id}.#{pane_id}");
    const int pid = std::stoi(words("#{pane_pid}"));
    const auto navigator = std::make_shared<const TmuxNavigator>(
        personsRunner, tmux, personsSocket, std::map<std::string, std::string>{});
    const auto sessions = [&] {
        return persons.run({"list-sessions", "-F", "#{session_name}"}).outputText();
    };

    const auto manager = makeManager();
    const auto shown = manager->openView(*TmuxNavigator::Target::fromAddress(target), navigator,
                                         pid, ProviderID::claudeCode, folder);
    const ExecutionID id = shown.id();
    const std::string prefix = "corvane-view-" + id.description().substr(0, 8) + "-";
    EXPECT_EQ(hosted(*manager, id).session, prefix + "1");
    std::string seen;
    EXPECT_TRUE(showsText(*manager->io(id), "person-screen", seen));
    EXPECT_NE(sessions().find(prefix + "1"), std::string::npos);

    // A viewer that ends is replaced by one with a view session of its own; the old view goes
    // with its viewer, and the person's session is never touched.
    killViewer(*manager, id);
    ASSERT_TRUE(eventuallyAdvancing([&] { return hosted(*manager, id).generation == 2; }));
    EXPECT_EQ(hosted(*manager, id).session, prefix + "2");
    EXPECT_TRUE(eventually([&] {
        const auto names = sessions();
        return names.find(prefix + "1") == std::string::npos &&
               names.find(prefix + "2") != std::string::npos;
    }));
    EXPECT_NE(sessions().find("work"), std::string::npos);
}
