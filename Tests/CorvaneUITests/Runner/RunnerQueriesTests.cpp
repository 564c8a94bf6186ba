/*
 * Fills the runner's table by hand with recorded runs, then asks its lookup which run stands for a
 * listed session, which runs are live and whether a run's state can be known. No test here
 * launches or stops anything: a run's host, launch time and exit status are given when it is
 * recorded. Each test, and each case of the table-driven one, builds its own Runner, so no entry
 * carries over. The fixture's set of connected machines is the other input, and changing it
 * changes later answers about runs already recorded.
 */
#include "Runner/RunnerFixture.h"

#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

// Passed as the last argument of execution, this makes a recorded run an ended one; runs recorded
// without it count as live.
const ExitStatus ended = ExitStatus::exited(0);

TEST(SessionRunnerQueries, AnEmptyTableAnswersNothing) {
    Runner r;
    auto listed = summary("claude:aaaa");
    EXPECT_TRUE(r.runner->lookup().liveSessions().empty());
    EXPECT_FALSE(r.runner->lookup().runningKey(listed));
    EXPECT_FALSE(r.runner->lookup().heldKey(listed));
    EXPECT_FALSE(r.runner->lookup().table().writerKey(listed));
    EXPECT_FALSE(r.runner->lookup().isOwnStateUnknown(listed));
    EXPECT_FALSE(r.runner->lookup().isRunningStateUnknown(listed));
    EXPECT_EQ(r.runner->stopping().stopTimeout(), std::chrono::seconds(10));
    EXPECT_EQ(r.runner->hosting().hostedRetryDelays().size(), 5u);
    EXPECT_EQ(r.runner->hosting().hostedRetryDelays().back(), std::chrono::seconds(30));
}

// Three questions are put to the same table. The running key names a live run, the held key falls
// back to the session's own ended run when no live one belongs to it, and the writer key names
// only a run whose writings include the session.
TEST(SessionRunnerQueries, KeysFollowWhatRunsWriteAndWhichConversationTheyBelongTo) {
    struct Case {
        const char *name;
        std::function<void(Runner &)> setUp;
        SummaryFields listed;
        std::optional<std::string> running, held, writer;
    };
    SummaryFields aaaa;
    aaaa.key = "claude:aaaa";
    aaaa.conversation = "thread-1";
    const Case cases[] = {
        {"an ended own run and a live resumed segment",
         [](Runner &r) {
             // The ended run sits under the listed key itself, yet the live run wins even for the
             // held key. That run belongs through thread-1 alone: its writing names bbbb, so there
             // is no writer for aaaa.
             r.record("claude:aaaa", execution(1, ExecutionHost::tmux("/s", "a"), 0, ended));
             r.record("claude:bbbb", execution(2), {writingOf("bbbb", "thread-1")}, "thread-1");
         },
         aaaa, "claude:bbbb", "claude:bbbb", std::nullopt},
        {"an ended own run and nothing else",
         [](Runner &r) {
             r.record("claude:aaaa", execution(1, ExecutionHost::tmux("/s", "a"), 0, ended));
         },
         aaaa, std::nullopt, "claude:aaaa", std::nullopt},
        {"a launch key whose run writes the session",
         [](Runner &r) {
             // No conversation is recorded here, and the key differs from the listed one, so the
             // writing that names aaaa is the sole link between them.
             r.record("launch:00000000-0000-0000-0000-000000000003", execution(3),
                      {writingOf("aaaa")});
         },
         aaaa, "launch:00000000-0000-0000-0000-000000000003",
         "launch:00000000-0000-0000-0000-000000000003",
         "launch:00000000-0000-0000-0000-000000000003"},
        {"two live runs of one conversation: the later launch",
         [](Runner &r) {
             r.record("claude:bbbb", execution(2, ExecutionHost::tmux("/s", "b"), 5), {},
                      "thread-1");
             r.record("claude:cccc", execution(3, ExecutionHost::tmux("/s", "c"), 9), {},
                      "thread-1");
         },
         aaaa, "claude:cccc", "claude:cccc", std::nullopt},
        {"equal launches: the first met",
         [](Runner &r) {
             // Both launches are at 5, so a later run must be strictly later to take over. The
             // expected bbbb is recorded first and also sorts first, so either order of walking
             // the table gives it.
             r.record("claude:bbbb", execution(2, ExecutionHost::tmux("/s", "b"), 5), {},
                      "thread-1");
             r.record("claude:cccc", execution(3, ExecutionHost::tmux("/s", "c"), 5), {},
                      "thread-1");
         },
         aaaa, "claude:bbbb", "claude:bbbb", std::nullopt},
        {"writers win over a later run of the same conversation",
         [](Runner &r) {
             // Launch 1 beats launch 50 because writing the session is asked about before sharing
             // its conversation.
             r.record("claude:bbbb", execution(2, ExecutionHost::tmux("/s", "b"), 1),
                      {writingOf("aaaa")});
             r.record("claude:cccc", execution(3, ExecutionHost::tmux("/s", "c"), 50), {},
                      "thread-1");
         },
         aaaa, "claude:bbbb", "claude:bbbb", "claude:bbbb"},
        {"the same conversation on another computer does not belong",
         [](Runner &r) { r.record("claude:bbbb@0123456789ab", execution(2), {}, "thread-1"); },
         aaaa, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Runner r;
        c.setUp(r);
        auto listed = summary(c.listed);
        // Keys are turned into optional strings to compare with the expected columns, with a
        // missing key staying nullopt.
        auto text = [](const std::optional<SessionKey> &k) {
            return k ? std::optional(k->rawValue()) : std::nullopt;
        };
        EXPECT_EQ(text(r.runner->lookup().runningKey(listed)), c.running);
        EXPECT_EQ(text(r.runner->lookup().heldKey(listed)), c.held);
        EXPECT_EQ(text(r.runner->lookup().table().writerKey(listed)), c.writer);
    }
}

TEST(SessionRunnerQueries, LiveSessionsAreOrderedByLaunch) {
    Runner r;
    r.record("claude:late", execution(1, ExecutionHost::tmux("/s", "a"), 30));
    r.record("claude:early", execution(2, ExecutionHost::tmux("/s", "b"), 10));
    // Launched at 20, this run would land between the two others if ended runs were not left out,
    // and the size check would then fail.
    r.record("claude:gone", execution(3, ExecutionHost::tmux("/s", "c"), 20, ended));
    auto live = r.runner->lookup().liveSessions();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].session.rawValue(), "claude:early");
    EXPECT_EQ(live[1].session.rawValue(), "claude:late");
    EXPECT_FALSE(live[0].session.isProvisional());
    // Built directly and never recorded: being provisional is read from the key, here one that
    // starts with launch.
    const SessionRunner::Running launched{key("launch:x@0123456789ab"), execution(4)};
    EXPECT_TRUE(launched.session.isProvisional());
}

TEST(SessionRunnerQueries, StateIsUnknownOnlyForLiveRunsOnComputersThatCannotBeAsked) {
    Runner r;
    const std::string machine = studio().rawValue();
    r.record("claude:here", execution(1));
    r.record("claude:there@" + machine,
             execution(2, ExecutionHost::remoteTmux(studio(), "/s", "a")));
    r.record("claude:gone@" + machine,
             execution(3, ExecutionHost::remoteTmux(studio(), "/s", "b"), 0, ended));
    // The entry must have been recorded, since the optional is dereferenced unchecked. An ended
    // run is found this way too, as the gone one shows.
    auto run = [&](const std::string &k) { return *r.runner->lookup().running(key(k)); };

    EXPECT_FALSE(r.runner->lookup().isStateUnknown(run("claude:here")));
    EXPECT_TRUE(r.runner->lookup().isStateUnknown(run("claude:there@" + machine)))
        << "not connected";
    // An end already recorded is known without asking the computer, so the missing connection does
    // not matter.
    EXPECT_FALSE(r.runner->lookup().isStateUnknown(run("claude:gone@" + machine)));
    // The connection is looked up at the time of the question, so the same recorded run changes
    // from unknown to known.
    r.machines->connected.insert(machine);
    EXPECT_FALSE(r.runner->lookup().isStateUnknown(run("claude:there@" + machine)));
    // The machine is still in the connected set, but without a model to ask, the run there is
    // unknown again.
    r.runner->setMachines(nullptr);
    EXPECT_TRUE(r.runner->lookup().isStateUnknown(run("claude:there@" + machine)))
        << "no machines model";
}

TEST(SessionRunnerQueries, ADroppedDirectConnectionLeavesTheStateUnknownUntilTheComputerAnswers) {
    Runner r;
    const std::string machine = studio().rawValue();
    const std::string direct = "claude:dddd@" + machine;
    const std::string hosted = "claude:eeee@" + machine;
    // Both runs carry the same dropped-connection status and differ only in host. For the direct
    // one it leaves the state open, while for the one in tmux it does not.
    r.record(direct, execution(1, ExecutionHost::remoteDirect(studio()), 0,
                               ExitStatus::connectionDropped()));
    r.record(hosted, execution(2, ExecutionHost::remoteTmux(studio(), "/s", "e"), 0,
                               ExitStatus::connectionDropped()));
    EXPECT_TRUE(r.runner->lookup().isOwnStateUnknown(summary(direct)));
    EXPECT_FALSE(r.runner->lookup().isOwnStateUnknown(summary(hosted)));
    // The recorded status stays as it was; the connection alone settles the answer.
    r.machines->connected.insert(machine);
    EXPECT_FALSE(r.runner->lookup().isOwnStateUnknown(summary(direct)));
}

} // namespace
} // namespace corvane::ui::testing
