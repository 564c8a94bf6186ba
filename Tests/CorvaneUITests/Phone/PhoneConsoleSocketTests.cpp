/*
 * Runs a console conversation end to end over a Unix socket: a client sends an encoded request,
 * the listener checks its token and passes it on, and the console's answer comes back as a reply
 * frame. The prompts share one conversation, so their order matters: the list has to be asked for
 * before a number can pick from it.
 */
#include "Phone/PhoneConsoleFixture.h"

#include "CorvaneUI/Runner/CoreRunnerPorts.h"

#include "model/ConsoleEnvelope.h"

#include <QThread>

#include <gmock/gmock.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <future>

namespace corvane::ui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(PhoneConsoleSocket, APromptOverTheSocketGetsTheConversationsAnswers) {
    PhoneConsoleFixture f;
    f.index(summary(SummarySpec("claude:a").named("Fix the login").active(at(999'000))));
    f.index(summary(SummarySpec("claude:b").named("Write docs").active(at(998'000))));
    f.sessions.resuming = [](const SessionSummary &) {
        return ResumeOutcome{ResumeOutcome::Blocked{"Transcript deleted · can't resume"}};
    };

    const std::filesystem::path socket = f.root / "console.sock";
    core::ConsoleListener listener(socket, std::chrono::seconds(20), std::chrono::seconds(25));
    listener.start();
    const ExecutionID console;
    const std::string token(64, 'a');
    listener.authorize(console, token);
    f.console->serve(feedOf(*listener.requests()));

    const auto ask = [&](const std::string &prompt, const std::string &withToken) {
        // The send blocks until the exchange ends, so it runs on a thread of its own and leaves
        // this one free to go on in until while the console answers.
        auto reply = std::async(std::launch::async, [&] {
            return sendConsoleFrame(socket, ConsoleRequest(console, withToken, prompt).encoded());
        });
        EXPECT_TRUE(f.until(
            [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        const std::string frame = reply.get();
        return frame.empty() ? std::string() : ConsoleReply::decoded(frame).answer;
    };

    EXPECT_THAT(ask("list", token), StartsWith("Recent\n1. Fix the login"));
    EXPECT_EQ(ask("2", token), "'Write docs' can't be resumed. Transcript deleted · can't resume.");
    EXPECT_EQ(ask("more", token), "That's all of the last list.");
    EXPECT_THAT(ask("help", token), HasSubstr("new folder invoice-tool"));
    // A request with another token never reaches the conversation.
    const int before = f.console->commandsSinceClear();
    // The answer is ignored, but ask returns after the exchange has ended, so the count is
    // compared once the request is settled.
    ask("list", std::string(64, 'b'));
    EXPECT_EQ(f.console->commandsSinceClear(), before);
    listener.stop();
}

} // namespace
} // namespace corvane::ui::testing
