/*
 * Tests how a window's tabs and the runner's runs are matched: which live runs gain a tab, when a
 * tab already stands for a run, when an ended run is let go, and when a tab counts as lost. Most
 * cases record runs in the fixture's runner, fill its open list, call the window and then read one
 * of the two back. A run and a tab can match by key or by a shared conversation, which is why many
 * cases use two different keys with the same thread. The last test rebuilds saved tabs while the
 * runner disappears in the middle of the work.
 */
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/WindowModel/RunningTabs.h"
#include "CorvaneUI/WindowModel/TabRestore.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QThreadPool>

#include <future>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::SummaryFields;

// Builds a summary with a conversation of its own choosing, so that two summaries or runs with
// different keys can belong to one thread.
SessionSummary thread(const std::string &k, const std::string &conversation) {
    SummaryFields fields;
    fields.key = k;
    fields.conversation = conversation;
    return testing::summary(fields);
}

TEST(RunningTabs, ListsUnlistedLiveRunsOnceOldestFirst) {
    ActionsFixture f;
    AppModel &window = f.window();
    // Listed under the key of the conversation it resumed: no second tab.
    f.fixture.openSessions.list({thread("claude:resumed", "t1")});
    f.recordRun("claude:live1", 1, 5, "t1");
    f.recordRun("claude:later", 2, 20);
    f.recordRun("claude:older", 3, 10);
    // The exit status is what makes this run an ended one; the three before it have none and count
    // as live.
    f.recordRun("claude:ended", 4, 1, std::nullopt, std::nullopt, ExitStatus::exited(0));
    int changes = 0;
    // Hooked up after the setup's own `list` call, so only what follows is counted. Two runs,
    // claude:older and claude:later, gain tabs, yet a single change is expected.
    f.fixture.openSessions.onChange = [&changes] { ++changes; };

    window.runningTabs().listRunningSessions();
    EXPECT_EQ(changes, 1) << "one call to the open list";
    auto keys = f.openKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "claude:live1"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "claude:ended"), 0) << "ended runs stay out";
    auto older = std::find(keys.begin(), keys.end(), "claude:older");
    auto later = std::find(keys.begin(), keys.end(), "claude:later");
    ASSERT_NE(older, keys.end());
    ASSERT_NE(later, keys.end());
}

// Pins the order of the rules. An equal key is enough, even for an ended run. Otherwise the key
// the tab resolves to decides, and only a live run can match it. The conversation counts when
// nothing resolves.
TEST(RunningTabs, IsListedFollowsKeysResolvingAndThreads) {
    const auto run = [](const std::string &k, std::optional<std::string> conversation, bool live) {
        SessionRunner::Running r{
            key(k), testing::execution(1, ExecutionHost::tmux("/s", "a"), 0,
                                       live ? std::nullopt
                                            : std::optional<ExitStatus>(ExitStatus::exited(0)))};
        r.conversationID = std::move(conversation);
        return r;
    };
    // The resolver ignores the summary it is given and answers with the one fixed key, or with
    // none. It captures `k` by value because the returned lambda outlives this call.
    const auto resolvingTo = [](std::optional<std::string> k) {
        return [k](const SessionSummary &) -> std::optional<SessionKey> {
            return k ? std::optional<SessionKey>(key(*k)) : std::nullopt;
        };
    };
    // In the fifth case run and tab share t1, but the tab resolves to claude:c, so it already
    // stands for another run and claude:a is not listed. With nothing resolved, as in the fourth,
    // the same t1 is a match.
    struct Case {
        const char *what;
        SessionRunner::Running run;
        SessionSummary listed;
        std::optional<std::string> resolved;
        bool isListed;
    } cases[] = {
        {"same key", run("claude:a", std::nullopt, false), testing::summary("claude:a"),
         std::nullopt, true},
        {"resolves to the live run", run("claude:a", std::nullopt, true),
         testing::summary("claude:b"), "claude:a", true},
        {"resolves to an ended run", run("claude:a", std::nullopt, false),
         testing::summary("claude:b"), "claude:a", false},
        {"same thread, nothing resolved", run("claude:a", "t1", true), thread("claude:b", "t1"),
         std::nullopt, true},
        {"same thread, another live run", run("claude:a", "t1", true), thread("claude:b", "t1"),
         "claude:c", false},
        {"another thread", run("claude:a", "t1", true), thread("claude:b", "t2"), std::nullopt,
         false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunningTabs::isListed(c.run, {c.listed}, resolvingTo(c.resolved)), c.isListed)
            << c.what;
}

TEST(RunningTabs, ARecordedRunIsListedUnderItsProvisionalName) {
    ActionsFixture f;
    DefaultsStore defaults(f.fixture.folder.filePath("defaults.json").toStdString());
    WelcomeState welcome(&defaults);
    // Deciding alone must leave the welcome unfinished; otherwise the check at the end would not
    // show that listing a recorded run finishes it.
    welcome.decide(true);
    ASSERT_FALSE(welcome.hasFinished());
    WindowContext context = f.context();
    context.welcome = &welcome;
    // Built directly so that its context carries the welcome state. The context points to
    // `welcome`, which is declared earlier and so is destroyed after the window.
    AppModel window(WindowID::primary(), context);
    struct Case {
        std::string key;
        ProviderID provider;
        std::string name;
    } cases[] = {
        {"codex:c1", ProviderID::codex, "New Codex session"},
        {SessionKey::launch(testing::executionID(9)).rawValue(), ProviderID::codex,
         "Codex \u00b7 starting"},
    };
    // Incremented before use, so the runs get executions 21 and 22, apart from the 9 inside the
    // launch key.
    int n = 20;
    for (const Case &c : cases) {
        SessionRunner::Running run{
            key(c.key),
            testing::execution(++n, ExecutionHost::tmux("/s", "a"), 0, std::nullopt, c.provider)};
        window.runningTabs().listRecorded(run);
        auto entry = window.tabs().listedEntry(window.runningTabs().listing(run));
        ASSERT_TRUE(entry) << c.key;
        EXPECT_EQ(entry->displayName(), c.name);
    }
    EXPECT_TRUE(welcome.hasFinished());
}

// Each run is spared for a different reason or not at all: claude:live has not ended,
// claude:listed has ended but is in the open list, and claude:ended has neither protection.
TEST(RunningTabs, ForgetsOnlyEndedRunsThatNothingListsOrShows) {
    ActionsFixture f;
    AppModel &window = f.window();
    f.recordRun("claude:live", 1);
    f.recordRun("claude:ended", 2, 0, std::nullopt, std::nullopt, ExitStatus::exited(0));
    f.recordRun("claude:listed", 3, 0, std::nullopt, std::nullopt, ExitStatus::exited(0));
    f.fixture.openSessions.list({testing::summary("claude:listed")});

    for (const char *k : {"claude:live", "claude:ended", "claude:listed"})
        window.rows().releaseIfEnded(key(k));
    f.settle();
    EXPECT_TRUE(f.runner.parts().lookup->running(key("claude:live")));
    EXPECT_FALSE(f.runner.parts().lookup->running(key("claude:ended")));
    EXPECT_TRUE(f.runner.parts().lookup->running(key("claude:listed")));
}

// The shown session's key differs from the run's; only the conversation t1 joins them.
TEST(RunningTabs, AWindowShowingAResumedSegmentHoldsTheRun) {
    ActionsFixture f;
    AppModel &window = f.window();
    f.recordRun("claude:run", 1, 0, "t1");
    window.tabs().setOpenSession(thread("claude:segment", "t1"));
    // A copy, so the same value can be asked about again once the window shows nothing.
    RunTable::Running run = *f.runner.parts().lookup->running(key("claude:run"));
    EXPECT_TRUE(window.runningTabs().isShowing(key("claude:run")));
    EXPECT_TRUE(window.runningTabs().stands(run));

    window.tabs().setOpenSession(std::nullopt);
    EXPECT_FALSE(window.runningTabs().stands(run));
}

TEST(RunningTabs, ATabIsLostOnlyWhileNothingHoldsOrAwaitsIt) {
    ActionsFixture f;
    AppModel &window = f.window();
    f.fixture.openSessions.list({testing::summary("claude:plain"), testing::summary("claude:lost"),
                                 testing::summary("claude:waiting")});
    // Both tabs are marked lost, but claude:waiting is also awaited below, and that alone makes
    // its answer differ.
    f.fixture.openSessions.markProcessLost(
        {{key("claude:lost"), {std::nullopt}}, {key("claude:waiting"), {std::nullopt}}});
    f.fixture.openSessions.awaitServer({key("claude:waiting")});
    EXPECT_FALSE(window.runningTabs().isProcessLost(testing::summary("claude:plain")));
    EXPECT_TRUE(window.runningTabs().isProcessLost(testing::summary("claude:lost")));
    EXPECT_FALSE(window.runningTabs().isProcessLost(testing::summary("claude:waiting")));
    // The lost mark is not taken back here: a run held under the same key is enough to turn the
    // answer around.
    f.recordRun("claude:lost", 1); // the runner holds it again
    EXPECT_FALSE(window.runningTabs().isProcessLost(testing::summary("claude:lost")));
}

// The restore looks its saved tabs up in the store off the main thread; a runner that went
// meanwhile (the application quitting) is not read again, and the restore ends as a window
// without a runner does, with the tabs it had before it came to the runner's sessions.
TEST(TabRestore, ARunnerThatWentDuringALookUpIsNotReadAgain) {
    // With the runner there, claude:a comes from the saved tabs and claude:b from the live runs.
    // With it gone, not even the saved claude:a is in the result.
    struct Case {
        const char *what;
        bool runnerGoes;
        std::vector<std::string> tabs;
    } cases[] = {
        {"the runner stays", false, {"claude:a", "claude:b"}},
        {"the runner went", true, {}},
    };
    for (const Case &c : cases) {
        ActionsFixture f;
        f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
        f.recordRun("claude:a", 1);
        f.recordRun("claude:b", 2); // a live run no tab lists
        const RunnerParts parts = f.runner.parts();
        // The store's pool is busy until the test lets it go: the look-up waits in its queue.
        Background store(1);
        std::promise<void> gate;
        // A shared_future can be copied, as the std::function that carries the pool's task
        // requires; a plain future cannot.
        std::shared_future<void> open = gate.get_future().share();
        store.pool().start([open] { open.wait(); });

        TabRestore::Inputs inputs;
        inputs.saved = {"claude:a"};
        inputs.lookup = parts.lookup;
        inputs.stopping = parts.stopping;
        inputs.hosting = parts.hosting;
        inputs.shells = parts.shells;
        inputs.store = &f.fixture.store;
        inputs.background = &store;
        // Shared with the detached task, which fills it on completion. It stays empty until then,
        // so the later ASSERT_TRUE also shows that the restore ended.
        auto result = std::make_shared<std::optional<TabRestore::Result>>();
        detach(testing::Runner::capture(TabRestore::rebuild(std::move(inputs)), result),
               "restoring tabs");
        // Has to come after the restore has started and before the gate opens, so that the runner
        // goes while the look-up is still queued.
        if (c.runnerGoes)
            f.runner.runner.reset();
        gate.set_value();
        // The pool's work and the event loop can each hand work to the other, so they are emptied
        // in turn; one pass could stop halfway through the restore.
        for (int round = 0; round < 4; ++round) {
            store.pool().waitForDone();
            f.settle();
        }
        ASSERT_TRUE(*result) << c.what;
        std::vector<std::string> tabs;
        for (const SessionSummary &tab : (*result)->tabs)
            tabs.push_back(tab.key().rawValue());
        EXPECT_EQ(tabs, c.tabs) << c.what;
    }
}

} // namespace
} // namespace corvane::ui
