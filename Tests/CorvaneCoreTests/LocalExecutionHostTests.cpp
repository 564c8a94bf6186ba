/*
 * Tests what LocalExecutionHost does when a pane's process was seen to end but tmux still shows
 * the pane alive: it looks again for a bounded time, then ends the execution with an unknown exit.
 * RecordingContext plays the host's owner, keeping the work handed on for later and the endings
 * posted. The test moves the manual clock first and runs that work second, since the work judges
 * the time when it runs.
 */
#include "HeldExecutionFixture.h"

#include "CorvaneCore/Execution/ExecutionHostContext.h"
#include "CorvaneCore/Execution/LocalExecutionHost.h"

#include <utility>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;
using namespace std::chrono_literals;

namespace {

// An owner that keeps the work handed on for later until the test runs it, and records the
// endings it is told of.
class RecordingContext final : public ExecutionHostContext {
public:
    // The delay is recorded for the test to check; nothing here waits for it.
    struct Later {
        std::chrono::nanoseconds delay;
        std::string lane;
        std::function<void()> work;
    };

    RecordingContext(std::shared_ptr<Clock> clock, std::optional<TmuxServer> tmux,
                     CoreConfiguration configuration)
        : clock_(std::move(clock)), tmux_(std::move(tmux)),
          configuration_(std::move(configuration)) {}

    const std::shared_ptr<Clock> &clock() const override { return clock_; }
    // The same object as clock(), so the test moves the time the host reads whichever of the two
    // it asks.
    const WallClock &monotonicClock() const override { return *clock_; }
    const std::optional<TmuxServer> &tmux() const override { return tmux_; }
    const CoreConfiguration &configuration() const override { return configuration_; }
    std::filesystem::path launchDirectory(const ExecutionID &id) const override {
        return configuration_.launchSupportDirectory / id.description();
    }
    // Expires when this context is destroyed, which lets a holder notice that the owner is gone.
    std::weak_ptr<const void> lifetime() const override { return owner_; }

    void holdBack(const ExecutionID &) override {}
    void discardHeld(const ExecutionID &) override {}
    void postStarted(const Execution &) override {}
    // Keeps a copy, so the test can read the exit whatever the host does with its table entry
    // afterwards.
    void postEnded(const Execution &execution) override { ended.push_back(execution); }
    void withdrawLaunch(const ExecutionID &) override {}

    void hold(const Execution &, const std::string &, const std::optional<std::filesystem::path> &,
              const TmuxServer &, const std::optional<SessionKey> &) override {
        // The test puts its execution into the table itself, so a call that holds or starts one is
        // a failure.
        ADD_FAILURE() << "nothing is held here";
    }
    void hold(const Execution &, Hosted::Kind, const std::string &,
              const std::optional<std::filesystem::path> &, std::optional<HistoryControl>,
              const std::optional<SessionKey> &) override {
        ADD_FAILURE() << "nothing is held here";
    }
    void startTerminal(PseudoTerminal &, const ExecutionID &, std::shared_ptr<OutputBuffer>,
                       ExecutionRole) override {
        ADD_FAILURE() << "nothing is started here";
    }
    bool attach(const ExecutionID &) override { return false; }
    void foreignProcessExited(const ExecutionID &, const std::string &,
                              std::shared_ptr<const TmuxNavigator>) override {}

    void runLater(std::chrono::nanoseconds delay, const std::string &lane,
                  std::function<void()> work) override {
        later.push_back({delay, lane, std::move(work)});
    }
    // Runs what was handed on so far, as its lanes would once its delay passed.
    void runLaterWork() {
        // The list is emptied before the work runs. Work that hands on more work then adds to the
        // new list, not to the one being looped over, and it waits for the next call: one call is
        // one look.
        for (auto &item : std::exchange(later, {}))
            item.work();
    }

    std::vector<Later> later;
    std::vector<Execution> ended;

private:
    std::shared_ptr<Clock> clock_;
    std::optional<TmuxServer> tmux_;
    CoreConfiguration configuration_;
    // Only its lifetime matters, not its value.
    std::shared_ptr<int> owner_ = std::make_shared<int>();
};

// A local host alone, over the fixture's tmux server and manual clock, whose later work the
// test runs by hand.
class LocalExecutionHostPanes : public HeldExecutionFixture {
protected:
    void SetUp() override {
        HeldExecutionFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // lines below would run without what the fixture sets up.
        if (IsSkipped())
            return;
        context.emplace(clock, server, folder.configuration);
        // The host is given the context, the lock and the table, so the context has to exist
        // first.
        host.emplace(*context, lock, table);
    }

    // A session of the server whose pane runs on, held as the host's own.
    ExecutionID holdRunning() {
        const ExecutionID id;
        const std::string session = TmuxServer::sessionName(id);
        // The pane sleeps for 300 seconds, so tmux goes on showing it alive through each look. The
        // session is named after the id, by which the test finds it again.
        server->createSession(session, folder.folder, {"/bin/sh", "-c", "sleep 300"}, {}, 80, 24);
        const auto pane = server->pane(session);
        EXPECT_TRUE(pane);
        auto held =
            entry(Execution(id, ProviderID::claudeCode, "/", clock->now(), ExecutionOrigin::corvane,
                            pane ? std::optional(ProcessRef::local(pane->pid)) : std::nullopt,
                            std::nullopt, ExecutionHost::tmux(server->socket().string(), session),
                            ExecutionRole::agent, std::nullopt, std::nullopt, true));
        held.hosted = hostedHere(session);
        table.insert(std::move(held));
        return id;
    }

    // These come before the host that works on them, because members are destroyed in reverse
    // order and the host must go first.
    std::mutex lock;
    ExecutionTable table;
    std::optional<RecordingContext> context;
    std::optional<LocalExecutionHost> host;
};

} // namespace

TEST_F(LocalExecutionHostPanes, APaneThatNeverTellsItsEndIsLookedAtForABoundedTime) {
    struct Case {
        std::string name;
        // How far the clock moves between the first look and the second. In the second case the
        // steps add up to an hour back and 11 seconds on, which is before the start, so a limit
        // taken as a plain difference of the two times would never be reached.
        std::chrono::nanoseconds clockStep;
    };
    for (const Case &c : std::vector<Case>{
             {"the clock runs on", 0s},
             {"the clock is set back an hour", -1h},
         }) {
        SCOPED_TRACE(c.name);
        const ExecutionID id = holdRunning();
        // The process was seen to end, but tmux shows its pane alive: the host looks again
        // later, on the execution's own lane.
        host->paneExited(id);
        ASSERT_EQ(context->later.size(), 1u);
        EXPECT_EQ(context->later.front().lane, id.description());
        EXPECT_EQ(context->later.front().delay, 100ms);
        clock->advance(c.clockStep);
        context->runLaterWork();
        EXPECT_TRUE(table.find(id)->execution.isLive());
        // Each look inside the limit hands on exactly one more.
        ASSERT_EQ(context->later.size(), 1u) << "within the limit, it looks again";

        clock->advance(11s);
        context->runLaterWork();
        EXPECT_TRUE(context->later.empty()) << "past the limit, it gives up looking";
        ASSERT_EQ(context->ended.size(), 1u);
        // No exit status can be had from a pane that still runs, so the ending says unknown
        // instead of making one up.
        EXPECT_EQ(context->ended.front().exit(), ExitStatus::unknown());
        EXPECT_FALSE(sessionExists(*server, id)) << "an unviewed session goes with its end";
        // Both cases share one context; an ending left here would make the next case count two.
        context->ended.clear();
    }
}
