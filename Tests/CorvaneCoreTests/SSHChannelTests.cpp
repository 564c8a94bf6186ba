#include "CorvaneCore/Remote/Connection/MachineConnection.h"
#include "CorvaneCore/Remote/Connection/SSHChannel.h"
#include "CorvaneCore/Remote/Connection/SSHCommandRunner.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/System/SystemError.h"
#include "Support/ManualClock.h"
#include "Support/SSHServerFixture.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

// A stand-in for ssh: a shell script that ignores ssh's arguments and plays one part.
class FakeSSH {
public:
    explicit FakeSSH(const std::string &body) {
        folder_ = temporary_.path();
        std::ofstream(folder_ / "ssh") << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(folder_ / "ssh", std::filesystem::perms::owner_all);
    }
    SSHTransport transport() const { return {folder_ / "ssh", "h", folder_, {}}; }

private:
    corvane::testing::TemporaryFolder temporary_{corvane::testing::TemporaryFolder::shortBase()};
    std::filesystem::path folder_;
};

struct Ends {
    std::atomic<int> ends{0};
    std::atomic<bool> refused{false};
    std::mutex lock;
    std::vector<std::string> lost;

    SSHChannel::OnUnreachable onUnreachable() {
        return [this](const std::string &reason) {
            std::lock_guard guard(lock);
            lost.push_back(reason);
        };
    }
    SSHChannel::OnEnd onEnd() {
        return [this](bool wasRefused) {
            refused = wasRefused;
            ++ends;
        };
    }
};

std::string readAll(RemoteChannel &channel) {
    std::string text;
    while (auto chunk = channel.next())
        text += bytes::toText(*chunk);
    return text;
}

RemoteError endError(RemoteChannel &channel) {
    try {
        readAll(channel);
    } catch (const RemoteError &error) {
        return error;
    }
    ADD_FAILURE() << "the channel ended without an error";
    return RemoteError::notConnected();
}

TEST(SSHChannelTests, StreamsWhatFollowsTheMarkAndEndsAsLostWhenTheScriptEnds) {
    // The login prints a banner before the script's mark line.
    FakeSSH ssh("printf 'Welcome!\\nCORVANE'; exec /bin/sh -s");
    Ends ends;
    std::string text;
    {
        SSHChannel channel(
            ssh.transport(),
            RemoteScript("printf 'CORVANE_X\\n'; sleep 0.2; printf 'data\\n'", "CORVANE_X"),
            ends.onUnreachable(), ends.onEnd());
        try {
            while (auto chunk = channel.next())
                text += bytes::toText(*chunk);
            FAIL() << "an ended script did not end as lost";
        } catch (const RemoteError &error) {
            EXPECT_EQ(error.description(), "unreachable: the channel ended");
        }
    }
    // A copy of the mark after the start is data.
    EXPECT_EQ(text, "CORVANE_X\ndata\n");
    EXPECT_EQ(ends.ends, 1);
    EXPECT_FALSE(ends.refused);
    std::lock_guard guard(ends.lock);
    EXPECT_EQ(ends.lost, std::vector<std::string>{"the channel ended"});
}

TEST(SSHChannelTests, TellsARefusedChannelAndAScriptThatNeverStarted) {
    const struct {
        std::string ssh;
        std::string description;
        bool refused;
        bool lost;
    } cases[] = {
        {"cat >/dev/null; echo 'mux_client_request_session: session request failed' >&2; exit 255",
         "refused: the computer refused another channel: every one it allows is in use", true,
         false},
        {"cat >/dev/null; echo 'Connection closed by 127.0.0.1' >&2; exit 255",
         "unreachable: Connection closed by 127.0.0.1", false, true},
        {"cat >/dev/null; printf 'first\\nsh: broken   \\n\\n' >&2; exit 2",
         "unreadable: the start mark never came (exit 2): sh: broken", false, false},
    };
    for (const auto &c : cases) {
        FakeSSH ssh(c.ssh);
        Ends ends;
        {
            SSHChannel channel(ssh.transport(), RemoteScript("true", "M"), ends.onUnreachable(),
                               ends.onEnd());
            EXPECT_EQ(endError(channel).description(), c.description) << c.ssh;
        }
        EXPECT_EQ(ends.refused, c.refused) << c.ssh;
        EXPECT_EQ(ends.ends, 1);
        std::lock_guard guard(ends.lock);
        EXPECT_EQ(ends.lost.size(), c.lost ? 1u : 0u) << c.ssh;
    }
}

TEST(SSHChannelTests, KeepsOnlyTheTailOfALongErrorOutput) {
    FakeSSH ssh("cat >/dev/null; i=0; while [ $i -lt 3000 ]; do echo \"line $i of noise\" >&2; "
                "i=$((i+1)); done; echo 'the last word' >&2; exit 255");
    Ends ends;
    SSHChannel channel(ssh.transport(), RemoteScript("true", "M"), ends.onUnreachable(),
                       ends.onEnd());
    EXPECT_EQ(endError(channel).description(), "unreachable: the last word");
}

TEST(SSHChannelTests, ClosingEndsTheStreamQuietlyEvenWhenTheChildIgnoresTheTerminateSignal) {
    FakeSSH ssh("trap '' TERM; exec /bin/sh -s");
    Ends ends;
    SSHChannel channel(ssh.transport(),
                       RemoteScript("trap '' TERM; echo ready; while :; do sleep 1; done", "M"),
                       ends.onUnreachable(), ends.onEnd());
    EXPECT_EQ(bytes::toText(channel.next().value()), "ready\n");
    channel.close();
    EXPECT_EQ(channel.next(), std::nullopt);
    EXPECT_EQ(ends.ends, 1);
    EXPECT_FALSE(ends.refused);
    // Closing again, after the end, returns at once and signals nothing.
    channel.close();
    EXPECT_EQ(ends.ends, 1);
    std::lock_guard guard(ends.lock);
    EXPECT_TRUE(ends.lost.empty());
}

TEST(SSHChannelTests, AGrandchildHoldingTheOutputDoesNotKeepTheChannelOpen) {
    FakeSSH ssh("exec /bin/sh -s");
    Ends ends;
    SSHChannel channel(ssh.transport(), RemoteScript("echo hi; sleep 30 & exit 0", "M"),
                       ends.onUnreachable(), ends.onEnd());
    EXPECT_EQ(bytes::toText(channel.next().value()), "hi\n");
    EXPECT_EQ(endError(channel).description(), "unreachable: the channel ended");
}

TEST(SSHChannelTests, AProgramThatCannotStartIsASpawnFailure) {
    Ends ends;
    try {
        SSHChannel channel(SSHTransport{"/nonexistent/ssh", "h", "/tmp", {}},
                           RemoteScript("true", "M"), ends.onUnreachable(), ends.onEnd());
        FAIL() << "a missing ssh started";
    } catch (const SystemError &error) {
        EXPECT_EQ(error.operation(), "spawn");
    }
    EXPECT_EQ(ends.ends, 0);
}

TEST(SSHChannelTests, RunsOverARealMasterAndGivesItsLeaseBackWhenClosed) {
    CORVANE_START_SSH_SERVER(server);
    const auto local = std::make_shared<SystemCommandRunner>(200ms);
    ASSERT_EQ(MachineConnection::startMaster(server->transport(), *local, 30s).kind,
              MachineConnection::MasterStart::Kind::up);
    auto budget = RemoteChannelBudget::make(10, 30s, std::make_shared<ManualClock>());
    SSHCommandRunner runner(server->transport(), local, {}, {}, false, budget);
    auto channel = runner.open(
        RemoteScript("i=0; while [ $i -lt 3 ]; do echo \"tick $i\"; i=$((i+1)); done; sleep 60",
                     RemoteToken::make("CORVANE_")));
    EXPECT_EQ(budget->usage().held.at(RemoteChannelKind::watch), 1);
    std::string text;
    while (text.find("tick 2\n") == std::string::npos)
        text += bytes::toText(channel->next().value());
    EXPECT_EQ(text, "tick 0\ntick 1\ntick 2\n");
    channel->close();
    EXPECT_EQ(channel->next(), std::nullopt);
    EXPECT_EQ(budget->usage().inUse(), 0);

    // An own-connection runner never opens a channel.
    SSHCommandRunner own(server->transport(), local, {}, {}, true, budget);
    EXPECT_EQ(own.channelBudget(), nullptr);
    try {
        own.open(RemoteScript("true", "M"));
        FAIL() << "an own connection opened a channel";
    } catch (const RemoteError &error) {
        EXPECT_EQ(error.description(), "refused: a channel is only ever opened over the master");
    }
    Command exit;
    exit.executable = server->ssh();
    exit.arguments = server->transport().exitArguments();
    exit.inheritsEnvironment = true;
    exit.timeout = 5s;
    local->run(exit);
}

} // namespace
} // namespace corvane::core
