/*
 * Drives MachineConnection through connecting, loss, retry, removal and sign-in, mostly against an
 * ssh server started for the test and otherwise with a fake command runner. Fixture wires the
 * connection's hooks to a HookLog, which gathers states and losses under a lock so that the test
 * thread can wait for them. Retry waits run on a manual clock or a scripted sleep, so a test
 * decides when a retry goes on. To wait for a new state, a test notes the number of states before
 * it acts and has waitFor look only from there on.
 */
#include "CorvaneCore/Remote/Connection/MachineConnection.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "ProcessLiveness.h"
#include "Support/FakeCommandRunner.h"
#include "Support/ManualClock.h"
#include "Support/SSHServerFixture.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
// Alive and not a zombie (a container's first process may never collect the master).
using corvane::testing::FakeCommandRunner;
using corvane::testing::isRunning;
using corvane::testing::resultOf;
using testing::SSHServer;

// What the connection told its hooks, for the test to wait on.
class HookLog {
public:
    // Called by the connection, possibly on another thread than the test's. The lock is released
    // before the notification, so that a woken test can take it at once.
    void changed(const MachineState &state) {
        {
            std::lock_guard guard(lock_);
            states_.push_back(state);
        }
        changed_.notify_all();
    }
    void lost() {
        {
            std::lock_guard guard(lock_);
            ++losses_;
            // The thread is kept so that a test can check where the loss was handled.
            lossThreads_.push_back(std::this_thread::get_id());
        }
        changed_.notify_all();
    }
    // Waits for the state's kind; a bounded wait, not a measurement.
    bool waitFor(MachineState::Kind kind, std::size_t after = 0) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 40s, [&] {
            // Searches the history and not only the newest state, so a state that was soon
            // followed by another still counts. With connecting and connected already recorded,
            // after = 2 skips that old connected and waits for a new one.
            for (std::size_t index = after; index < states_.size(); ++index)
                if (states_[index].kind == kind)
                    return true;
            return false;
        });
    }
    // The loss hook runs after the state change that a test waits for: wait for it too.
    bool waitForLosses(int count) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 40s, [&] { return losses_ >= count; });
    }
    // Gives a copy, which the caller can read without the lock while the hooks go on recording.
    std::vector<MachineState> states() {
        std::lock_guard guard(lock_);
        return states_;
    }
    int losses() {
        std::lock_guard guard(lock_);
        return losses_;
    }
    bool lostOn(std::thread::id thread) {
        std::lock_guard guard(lock_);
        return std::find(lossThreads_.begin(), lossThreads_.end(), thread) != lossThreads_.end();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<MachineState> states_;
    int losses_ = 0;
    std::vector<std::thread::id> lossThreads_;
};

Machine machineAt(std::string destination) {
    return Machine("linux:00000000000000000000000000000001:uid:0", "test", std::move(destination),
                   "", true, {}, date::fromSecondsSince1970(0));
}

// The hooks made by connection() hold this object by its address. Tests therefore declare the
// fixture before the connection and do not move it, so that it is destroyed last.
struct Fixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    HookLog log;
    // Guards answers, which the connect work fills while a test may be reading it.
    std::mutex lock;
    // One entry for each connect whose default work got its script's result, so the size also
    // counts such connects.
    std::vector<std::string> answers;
    // Left empty, the default work in connection() runs. A test that sets it must do so before it
    // connects.
    std::function<MachineConnection::Outcome(std::shared_ptr<SSHCommandRunner>)> establish;

    std::shared_ptr<MachineConnection> connection(const SSHServer &server,
                                                  std::string destination = SSHServer::alias) {
        MachineConnection::Parts parts(machineAt(std::move(destination)));
        parts.controlDirectory = server.controlDirectory();
        parts.ssh = server.ssh();
        parts.local = std::make_shared<SystemCommandRunner>(200ms);
        parts.hooks.establish = [this](std::shared_ptr<SSHCommandRunner> runner) {
            // A test's own work replaces the script entirely, so nothing is added to answers then.
            if (establish)
                return establish(runner);
            // The connect work: one script over the fresh master.
            const auto result =
                runner->run(RemoteScript("id -un", RemoteToken::make("CORVANE_")), 20s, 1024);
            {
                std::lock_guard guard(lock);
                answers.push_back(bytes::toText(result.output));
            }
            // The default work has nothing to commit, so its callback ignores the check it is
            // given.
            return MachineConnection::Outcome::connected([](const auto &) {});
        };
        parts.hooks.changed = [this](const MachineState &state) { log.changed(state); };
        parts.hooks.lost = [this] { log.lost(); };
        // Captures the clock itself and not the fixture, so a wait keeps the clock alive on its
        // own.
        parts.sleep = [clock = clock](std::chrono::nanoseconds duration, std::stop_token stop) {
            return clock->sleep(duration, stop);
        };
        // The same clock stamps the states and times the sleeps, so one advance moves both.
        parts.clock = clock;
        parts.inspector = std::make_shared<SystemProcessInspector>();
        return MachineConnection::make(std::move(parts));
    }
};

TEST(MachineConnectionTests, ConnectsLosesTheComputerAndReconnectsOnItsLadder) {
    CORVANE_START_SSH_SERVER(server);
    Fixture fixture;
    auto connection = fixture.connection(*server);
    EXPECT_EQ(connection->state(), MachineState::off());
    // The budget exists before the first connect, and the comparison after connecting is of the
    // pointers: it must be the same object.
    const auto budget = connection->channels();
    ASSERT_TRUE(budget);
    EXPECT_EQ(budget->usage().limit, 10);

    connection->connect();
    ASSERT_TRUE(fixture.log.waitFor(MachineState::Kind::connected));
    EXPECT_EQ(connection->channels(), budget) << "never replaced";
    EXPECT_EQ(fixture.log.states().front(), MachineState::connecting());
    // Exactly one answer shows that the work ran once; the name comes with the newline that id
    // prints.
    EXPECT_EQ(fixture.answers, std::vector<std::string>{SSHServer::userName() + "\n"});
    const auto runner = connection->runner();
    EXPECT_EQ(runner->run(RemoteScript("echo up", "M"), 20s, 100).output, bytes::fromText("up\n"));

    // The computer goes away: a script finds it silent, the probe fails, it is unreachable.
    // The loss is taken on the connection's own thread, never on the one whose script found
    // the silence: what the loss stops may be waiting for that thread.
    server->stop();
    EXPECT_THROW(runner->run(RemoteScript("echo up", "M"), 20s, 100), RemoteError);
    ASSERT_TRUE(fixture.log.waitFor(MachineState::Kind::unreachable));
    ASSERT_TRUE(fixture.log.waitForLosses(1));
    EXPECT_FALSE(fixture.log.lostOn(std::this_thread::get_id()));
    const auto unreachable = connection->state();
    EXPECT_EQ(unreachable.kind, MachineState::Kind::unreachable);
    // The times can be compared exactly because the manual clock has not been advanced since the
    // test began.
    EXPECT_EQ(unreachable.since, fixture.clock->now());
    EXPECT_THROW(runner->run(RemoteScript("true", "M"), 20s, 100), RemoteError);

    // It comes back; the first retry waits one second of the connection's clock.
    ASSERT_TRUE(server->restart()) << server->skipReason();
    // Counted before the clock moves; otherwise the connected state of the first connect would
    // satisfy the wait below.
    const auto seen = fixture.log.states().size();
    // The retry must already be asleep on the clock, so that the advance reaches it.
    fixture.clock->waitForSleepers(1);
    fixture.clock->advance(1s);
    ASSERT_TRUE(fixture.log.waitFor(MachineState::Kind::connected, seen));
    // This is the runner fetched before the loss: it works again over the new master and need not
    // be fetched anew.
    EXPECT_EQ(runner->run(RemoteScript("echo again", "M"), 20s, 100).output,
              bytes::fromText("again\n"));

    connection->disconnect();
    EXPECT_EQ(connection->state(), MachineState::off());
    // With the connection off there is no machine to reach, so the probe answers false.
    EXPECT_FALSE(connection->probe());
}

TEST(MachineConnectionTests, ANetworkChangeOrAnEndedChannelProbesAConnectedMachine) {
    CORVANE_START_SSH_SERVER(server);
    Fixture fixture;
    auto connection = fixture.connection(*server);
    connection->connect();
    ASSERT_TRUE(fixture.log.waitFor(MachineState::Kind::connected));
    // A machine that still answers stays connected.
    const auto seen = fixture.log.states().size();
    connection->networkChanged();
    connection->channelEnded();
    // A probe that is answered adds no state at all, not even a passing one.
    EXPECT_EQ(fixture.log.states().size(), seen);

    server->stop();
    // The same call as before, but now the probe gets no answer, so the state changes without any
    // script having been run.
    connection->channelEnded();
    ASSERT_TRUE(fixture.log.waitFor(MachineState::Kind::unreachable, seen));
    EXPECT_EQ(connection->state().reason, "the connection dropped");
    connection->disconnect();
}

// Each word that the runtime folder is gone may ask for a connect that makes it again, but such
// connects lie five minutes apart: a word within them defers the folder to the next connect,
// and the first word after them starts that connect.
TEST(MachineConnectionTests, ConnectsThatMakeTheRuntimeFolderAgainLieFiveMinutesApart) {
    using Remake = MachineConnection::FolderRemake;
    CORVANE_START_SSH_SERVER(server);
    Fixture fixture;
    auto connection = fixture.connection(*server);
    EXPECT_EQ(connection->prepareAgain(), Remake::nothing) << "not connected";
    connection->connect();
    ASSERT_TRUE(fixture.log.waitFor(MachineState::Kind::connected));

    // Counts the connects by their answers. An answer is stored before its connected state is
    // announced, so the count is settled once waitFor has returned.
    const auto connects = [&] {
        std::lock_guard guard(fixture.lock);
        return fixture.answers.size();
    };
    // Expects a connect to start now and waits until it is done. The states are counted first, so
    // that the earlier connected state does not end the wait.
    const auto remade = [&] {
        const auto seen = fixture.log.states().size();
        EXPECT_EQ(connection->prepareAgain(), Remake::now);
        EXPECT_EQ(connection->prepareAgain(), Remake::nothing) << "that connect is under way";
        return fixture.log.waitFor(MachineState::Kind::connected, seen);
    };
    ASSERT_TRUE(remade());
    // The first connect and the one that made the folder again.
    EXPECT_EQ(connects(), 2u);

    // Four minutes are less than five, so the word is only deferred. It is told once, and the
    // machine stays connected meanwhile.
    fixture.clock->advance(4min);
    EXPECT_EQ(connection->prepareAgain(), Remake::deferred);
    EXPECT_EQ(connection->prepareAgain(), Remake::nothing) << "told once";
    EXPECT_EQ(connection->state(), MachineState::connected());

    // Four minutes and one make exactly five: the limit itself already allows the next connect.
    // The deferred words in between did not push it back.
    fixture.clock->advance(1min);
    ASSERT_TRUE(remade());
    EXPECT_EQ(connects(), 3u);
    connection->disconnect();
}

TEST(MachineConnectionTests, AnUnknownHostKeyGoesToAPersonAndIsNeverAccepted) {
    CORVANE_START_SSH_SERVER(server);
    server->forgetHostKey();
    Fixture fixture;
    auto connection = fixture.connection(*server);
    connection->connect();
    ASSERT_TRUE(fixture.log.waitFor(MachineState::Kind::needsYou));
    const auto state = connection->state();
    EXPECT_EQ(state.attention.kind, MachineAttention::Kind::signIn);
    EXPECT_NE(state.attention.reason.find("Host key verification failed"), std::string::npos)
        << state.attention.reason;
    // The file still holds no bytes, so the key was not written down on the way to the failure.
    EXPECT_EQ(std::filesystem::file_size(server->folder() / "known_hosts"), 0u);
    // Nothing retries by itself.
    ASSERT_TRUE(fixture.log.waitForLosses(1));
    // Checked only after the loss hook has run, which comes after the state change. No sleeper on
    // the clock means that no retry is waiting.
    EXPECT_EQ(fixture.clock->sleepers(), 0u);
    EXPECT_EQ(fixture.log.losses(), 1);
}

TEST(MachineConnectionTests, ADestinationThatLooksLikeAnOptionIsNeverGivenToSSH) {
    CORVANE_START_SSH_SERVER(server);
    // This file would appear if ssh took the destination as an option and ran its command, so its
    // absence is the actual proof in both halves of the test.
    const auto marker = server->folder() / "ran";
    Fixture fixture;
    auto connection = fixture.connection(*server, "-oProxyCommand=touch " + marker.string());
    connection->connect();
    ASSERT_TRUE(fixture.log.waitFor(MachineState::Kind::unreachable));
    // The connection refuses the text itself, and the machine becomes unreachable with that
    // reason.
    EXPECT_NE(connection->state().reason.find("is not a destination ssh can be given"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(marker));

    // Even past that guard ssh reads it as a host name, never as an option.
    const auto local = std::make_shared<SystemCommandRunner>(200ms);
    // Builds the master's command straight from the transport, without a connection, so that the
    // connection's own check plays no part.
    auto transport = server->transport("-oProxyCommand=touch " + marker.string());
    Command master;
    master.executable = transport.executable;
    master.arguments = transport.masterArguments();
    master.inheritsEnvironment = true;
    master.timeout = 20s;
    // The exit code shows only that no master came up; the marker shows that the command did not
    // run.
    EXPECT_NE(local->run(master).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
    connection->disconnect();
}

TEST(MachineConnectionTests, AnUnsafeControlFolderGoesToAPerson) {
    CORVANE_START_SSH_SERVER(server);
    // The folder has to go first, because a link cannot be made under a name that is taken.
    std::filesystem::remove_all(server->controlDirectory());
    std::filesystem::create_directory_symlink("/tmp", server->controlDirectory());
    Fixture fixture;
    auto connection = fixture.connection(*server);
    connection->connect();
    ASSERT_TRUE(fixture.log.waitFor(MachineState::Kind::needsYou));
    // Compares the whole attention, so the text must name the control folder as configured and not
    // the place the link leads to.
    EXPECT_EQ(connection->state().attention,
              (MachineAttention{MachineAttention::Kind::unsafeControlFolder,
                                server->controlDirectory().string() + " is a link"}));
    // The attempt still holds the connection until its loss hook has run.
    ASSERT_TRUE(fixture.log.waitForLosses(1));
}

// Tells the test when the attempt has let go of an outcome: by then it has committed it or not.
class OutcomeDropped {
public:
    // Runs when the last shared owner lets go, whether the outcome was committed or thrown away.
    ~OutcomeDropped() { dropped_.set_value(); }
    std::future<void> future() { return dropped_.get_future(); }

private:
    std::promise<void> dropped_;
};

TEST(MachineConnectionTests, ADisconnectDuringTheConnectWorkDropsItsOutcome) {
    CORVANE_START_SSH_SERVER(server);
    Fixture fixture;
    std::mutex gate;
    std::condition_variable opened;
    bool entered = false;
    bool release = false;
    std::optional<bool> committedCheck;
    // Shared, because the callbacks that hold it are stored in std::function, which needs them to
    // be copyable.
    auto dropped = std::make_shared<OutcomeDropped>();
    // The future is taken before the pointer is moved into the lambda below; afterwards this
    // variable is empty.
    std::future<void> outcomeDropped = dropped->future();
    fixture.establish = [&,
                         dropped = std::move(dropped)](std::shared_ptr<SSHCommandRunner>) mutable {
        // Holds the attempt inside its connect work: entered tells the test that it got there, and
        // release lets it go on. Waiting gives up the gate, so the test can take it in between.
        std::unique_lock guard(gate);
        entered = true;
        opened.notify_all();
        opened.wait(guard, [&] { return release; });
        // The marker moves on into the outcome's callback, which is why the lambda is mutable. If
        // fixture.establish kept its own pointer, the marker would live as long as the fixture and
        // the wait below would fail.
        return MachineConnection::Outcome::connected(
            [&, dropped = std::move(dropped)](const std::function<bool()> &isCurrent) {
                std::lock_guard guard(gate);
                committedCheck = isCurrent();
            });
    };
    auto connection = fixture.connection(*server);
    connection->connect();
    {
        std::unique_lock guard(gate);
        ASSERT_TRUE(opened.wait_for(guard, 40s, [&] { return entered; }));
    }
    // The work is still blocked at this point, so the disconnect must not wait for it to finish.
    connection->disconnect();
    {
        std::lock_guard guard(gate);
        release = true;
    }
    opened.notify_all();
    // The attempt outlives the disconnect, which drops it: wait until its outcome is gone, so
    // that the check below sees whether it was committed and nothing it holds outlives the test.
    ASSERT_EQ(outcomeDropped.wait_for(40s), std::future_status::ready);
    connection->beginRemoval();
    EXPECT_EQ(connection->state(), MachineState::off());
    {
        std::lock_guard guard(gate);
        // No value means that the callback never ran, which is more than its check having answered
        // false.
        EXPECT_FALSE(committedCheck.has_value());
    }
    for (const auto &state : fixture.log.states())
        EXPECT_NE(state.kind, MachineState::Kind::connected);
}

// The master process the control socket names, found through ssh -O check.
std::optional<pid_t> masterPid(const SSHTransport &transport) {
    // Uses a runner of its own, so the answer does not depend on the connection's state. A check
    // that fails means that no master answers for this destination, and gives no pid.
    Command check;
    check.executable = transport.executable;
    check.arguments = transport.checkArguments();
    check.inheritsEnvironment = true;
    check.timeout = 5s;
    const auto result = SystemCommandRunner(200ms).run(check);
    if (result.exitCode != 0)
        return std::nullopt;
    // ssh writes its "Master running (pid=...)" line to the error stream, so that is the text to
    // parse.
    return MachineConnection::masterPID(result.errorText());
}

TEST(MachineConnectionTests, ANewDestinationEndsTheOldMasterAndConnectsAnew) {
    CORVANE_START_SSH_SERVER(server);
    // A second alias for the same server, so that the two destinations have masters of their
    // own.
    std::ofstream(server->folder() / "ssh_config", std::ios::app)
        << "Host other\n  HostName localhost\n  AddressFamily inet\n  Port " << server->port()
        << "\n  User " << SSHServer::userName() << "\n  IdentityFile "
        << (server->folder() / "user_key").string()
        << "\n  HostKeyAlias [127.0.0.1]:" << server->port() << "\n  UserKnownHostsFile "
        << (server->folder() / "known_hosts").string() << "\n  BatchMode yes\n";
    Fixture fixture;
    auto connection = fixture.connection(*server);
    connection->connect();
    ASSERT_TRUE(fixture.log.waitFor(MachineState::Kind::connected));
    // Taken before the move, because the old socket can no longer name the process afterwards.
    const auto oldMaster = masterPid(server->transport());
    ASSERT_TRUE(oldMaster);

    const auto seen = fixture.log.states().size();
    auto moved = connection->machine();
    // Only the destination differs from the machine in use, and that alone must cause the new
    // connect.
    moved.destination = "other";
    connection->update(moved);
    ASSERT_TRUE(fixture.log.waitFor(MachineState::Kind::connected, seen));
    // The old master is checked twice: its socket no longer answers, and its process is gone. A
    // closed socket alone could leave a process behind.
    EXPECT_FALSE(masterPid(server->transport()));
    EXPECT_FALSE(isRunning(*oldMaster));
    EXPECT_TRUE(masterPid(server->transport("other")));
    EXPECT_GE(fixture.log.losses(), 1);

    // Removing: nothing more begins, the runner admits nothing, and the end takes the master.
    connection->beginRemoval();
    EXPECT_THROW(connection->runner()->run(RemoteScript("true", "M"), 5s, 10), RemoteError);
    // Taking the removal back finds the connection still connected: beginning a removal does not
    // end the master, it only stops the runner.
    connection->cancelRemoval();
    EXPECT_EQ(connection->state(), MachineState::connected());
    connection->beginRemoval();
    // Counted before the end, because finishing a removal must not call the loss hook again.
    const auto losses = fixture.log.losses();
    connection->finishRemoval();
    EXPECT_EQ(connection->state(), MachineState::off());
    EXPECT_EQ(fixture.log.losses(), losses);
    EXPECT_FALSE(masterPid(server->transport("other")));
}

TEST(MachineConnectionTests, ARunnerAdmitsNothingOnceItsConnectionIsGone) {
    MachineConnection::Parts parts(machineAt("h"));
    parts.local = std::make_shared<SystemCommandRunner>(200ms);
    parts.clock = std::make_shared<ManualClock>();
    auto connection = MachineConnection::make(std::move(parts));
    const auto runner = connection->runner();
    // Drops the only owner. The runner outlives it but does not keep the connection alive, so its
    // next script is refused as not connected and is not sent through the local runner.
    connection.reset();
    try {
        runner->run(RemoteScript("true", "M"), 5s, 10);
        FAIL() << "a runner of a gone connection ran";
    } catch (const RemoteError &error) {
        EXPECT_EQ(error.kind(), RemoteError::Kind::notConnected);
    }
}

TEST(MachineConnectionTests, FailedAttemptsBackOffAndANetworkChangeKeepsTheLadder) {
    // Shared with the connection's retry waits: a connection that goes lets them end by
    // themselves, after the test's own locals are gone.
    struct Waits {
        HookLog log;
        std::mutex lock;
        std::condition_variable_any slept;
        std::vector<std::chrono::nanoseconds> delays;
        // How many waits still pass at once. The connection's thread and the test share these
        // fields under lock.
        int passes = 5;
    };
    const auto waits = std::make_shared<Waits>();
    auto &lock = waits->lock;
    auto &slept = waits->slept;
    auto &delays = waits->delays;
    MachineConnection::Parts parts(machineAt("h"));
    // Declared before the connection, so the folder is removed only after the connection's owner
    // here has let go.
    const corvane::testing::TemporaryFolder controlDirectory{
        corvane::testing::TemporaryFolder::shortBase()};
    parts.controlDirectory = controlDirectory.path();
    // A local runner for which no master ever comes up.
    parts.local = std::make_shared<FakeCommandRunner>(FakeCommandRunner::answering(
        resultOf(255, "", "ssh: connect to host h port 22: Connection refused\n")));
    parts.hooks.changed = [waits](const MachineState &state) { waits->log.changed(state); };
    parts.hooks.lost = [waits] { waits->log.lost(); };
    // The first retry waits pass at once; the others last until they are cancelled.
    parts.sleep = [waits](std::chrono::nanoseconds delay, std::stop_token stop) {
        std::unique_lock guard(waits->lock);
        // The delay is recorded before the wait is decided, so the wait that blocks is in the list
        // too.
        waits->delays.push_back(delay);
        waits->slept.notify_all();
        if (waits->passes > 0) {
            --waits->passes;
            return true;
        }
        // Nothing makes the predicate true, so only a stop request ends this wait; false then
        // tells the connection that the time did not pass.
        waits->slept.wait(guard, stop, [] { return false; });
        return false;
    };
    auto clock = std::make_shared<ManualClock>();
    parts.clock = clock;
    parts.budgetClock = clock;
    auto connection = MachineConnection::make(std::move(parts));
    connection->connect();
    {
        std::unique_lock guard(lock);
        // Five waits pass and the sixth blocks, so the list stays at six entries while it is
        // compared. The steps are 1, 2, 5, 15 and 60 seconds, and the last one repeats.
        ASSERT_TRUE(slept.wait_for(guard, 40s, [&] { return delays.size() == 6; }));
        EXPECT_EQ(delays, (std::vector<std::chrono::nanoseconds>{1s, 2s, 5s, 15s, 60s, 60s}));
    }
    const auto state = connection->state();
    EXPECT_EQ(state.reason, "ssh: connect to host h port 22: Connection refused");
    // Every failure keeps the time of the first.
    EXPECT_EQ(state.since, clock->now());

    // A network change starts an attempt at once and keeps the count of failures.
    {
        // Emptied before the call, so that the first delay seen afterwards belongs to the new
        // attempt. No passes are left, so that attempt's wait blocks as well.
        std::lock_guard guard(lock);
        delays.clear();
    }
    connection->networkChanged();
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(slept.wait_for(guard, 40s, [&] { return !delays.empty(); }));
        // A count that started over would give one second here.
        EXPECT_EQ(delays.front(), 60s);
    }
    // connect() from unreachable starts over at one second.
    {
        std::lock_guard guard(lock);
        delays.clear();
    }
    connection->connect();
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(slept.wait_for(guard, 40s, [&] { return !delays.empty(); }));
        EXPECT_EQ(delays.front(), 1s);
    }
    // Ends what is still waiting before the test's own locals go; the shared Waits covers a wait
    // that ends later still.
    connection->beginRemoval();
    connection->disconnect();
}

TEST(MachineConnectionTests, MasterStartsAreJudgedFromSSHsLastLine) {
    using Kind = MachineConnection::MasterStart::Kind;
    // The last line decides, and its text is passed on without the newline: "debug" before the
    // refusal is dropped. Upper and lower case do not matter, and a prompt without a newline
    // counts as a line. With no text at all, the exit code is put into words.
    const struct {
        int exitCode;
        std::string error;
        Kind kind;
        std::string text;
    } cases[] = {
        {255, "debug\nuser@h: Permission denied (publickey).\n", Kind::needsYou,
         "user@h: Permission denied (publickey)."},
        {255, "HOST KEY VERIFICATION FAILED.\n", Kind::needsYou, "HOST KEY VERIFICATION FAILED."},
        {255, "Enter PASSWORD:", Kind::needsYou, "Enter PASSWORD:"},
        {255, "ssh: Could not resolve hostname h\n", Kind::failed,
         "ssh: Could not resolve hostname h"},
        {255, "", Kind::failed, "ssh exited 255"},
        // ssh said it was up, yet no master answers.
        {0, "", Kind::failed, "ssh ended without a master"},
    };
    for (const auto &c : cases) {
        // Only the master's start ("-N") answers as the case says.
        FakeCommandRunner runner(FakeCommandRunner::answering(resultOf(255)));
        runner.on(FakeCommandRunner::withArgument("-N"),
                  FakeCommandRunner::answering(resultOf(c.exitCode, "", c.error)));
        const auto start = MachineConnection::startMaster(
            SSHTransport{"/usr/bin/ssh", "h", "/tmp", {}}, runner, 30s);
        EXPECT_EQ(start.kind, c.kind) << c.error;
        EXPECT_EQ(start.text, c.text) << c.error;
    }
    // The line ending after the bracket does no harm. The texts below give no pid, among them the
    // numbers 1 and 0, a word in place of a number, and 99999999999, which is too large for a
    // 32-bit pid_t.
    EXPECT_EQ(MachineConnection::masterPID("Master running (pid=4242)\r\n"), 4242);
    EXPECT_EQ(MachineConnection::masterPID("pid=1"), std::nullopt);
    EXPECT_EQ(MachineConnection::masterPID("pid=x pid=0"), std::nullopt);
    EXPECT_EQ(MachineConnection::masterPID("pid=99999999999"), std::nullopt);
    EXPECT_EQ(MachineConnection::masterPID("no master"), std::nullopt);
}

TEST(MachineConnectionTests, TheSignInTellsWhenThePersonHasFinished) {
    CORVANE_START_SSH_SERVER(server);
    const auto local = std::make_shared<SystemCommandRunner>(200ms);
    int calls = 0;
    const auto command = MachineConnection::signIn(server->transport(), local, [&] { ++calls; });
    // The person runs the transport's own sign-in command; what is added is the way to ask whether
    // a master has come up.
    EXPECT_EQ(command.arguments, server->transport().signInArguments());
    // Asking while no master is up answers false and leaves the callback alone.
    EXPECT_FALSE(command.masterIsUp());
    EXPECT_EQ(calls, 0);
    // Stands in for the person's sign-in: it brings up a master on the same control socket that
    // the command asks about.
    ASSERT_EQ(MachineConnection::startMaster(server->transport(), *local, 30s).kind,
              MachineConnection::MasterStart::Kind::up);
    EXPECT_TRUE(command.masterIsUp());
    // The callback runs within masterIsUp itself, before it returns, so a plain int is enough to
    // count it.
    EXPECT_EQ(calls, 1);
    // No connection owns this master, so the test has to end it itself, through the same socket.
    Command exit;
    exit.executable = server->ssh();
    exit.arguments = server->transport().exitArguments();
    exit.inheritsEnvironment = true;
    exit.timeout = 5s;
    local->run(exit);
}

} // namespace
} // namespace corvane::core
