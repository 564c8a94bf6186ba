// Console mode end to end: the built helper as the console session's prompt hook runs it,
// against a real listener on a socket in a temporary folder.

#include "HookTestSupport.h"

#include "CorvaneCore/Console/ConsoleListener.h"
#include "Support/Eventually.h"

#include "model/ConsoleEnvelope.h"
#include "model/ConsoleFallback.h"
#include "model/Json.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::hook::testing;
using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A case built with 63 of these characters and a "b" keeps the length and differs only at the very
// end, and one more "a" gives a longer token with this one as its prefix.
const std::string token(64, 'a');

// What the stand-in phone console answers: quotes, a line break and a backslash, which the
// helper must carry through its JSON output unchanged.
std::string echoed(const std::string &prompt) {
    // Only the first 12 bytes come back, but the size counts the whole prompt. A 16384-byte prompt
    // therefore gets a short answer that still shows every byte arrived.
    return "You wrote " + std::to_string(prompt.size()) + " bytes: \"" + prompt.substr(0, 12) +
           "\"\n\\ and more";
}

// Each test runs the helper against a listener of its own. A listener keeps a pointer to the
// fixture's logger and its socket lies in the fixture's folder, so it must be gone before the
// fixture is. Holding it in a local of the test body sees to that.
class ConsoleModeTest : public ::testing::Test {
protected:
    std::filesystem::path socket() const { return folder.path() / "console.sock"; }

    // The defaults match what listen() authorizes, the same execution and the same token, so a
    // test that changes one value knows which one was refused.
    std::map<std::string, std::string> consoleEnvironment(const std::string &withToken = token) {
        return {{std::string(ConsoleEnvelope::executionVariable), execution.description()},
                {std::string(ConsoleEnvelope::tokenVariable), withToken}};
    }

    // A zero budget makes a request count as unanswered at once, and a peer check that returns
    // false turns the helper away. The console is authorized here too, so a test that wants none
    // must revoke it afterwards.
    std::unique_ptr<ConsoleListener>
    listen(std::chrono::nanoseconds budget = 20s,
           ConsoleListener::PeerCheck peers = ConsoleListener::isSameUser) {
        auto listener =
            std::make_unique<ConsoleListener>(socket(), budget, 25s, std::move(peers), &logger);
        listener->start();
        listener->authorize(execution, token);
        return listener;
    }

    // Answers every request with the prompt echoed, until the listener goes.
    std::jthread echo(ConsoleListener &listener) {
        // The reader is moved into the thread, which then owns it. The loop ends when next()
        // yields nothing. Destroying the returned jthread requests a stop and joins, so a test
        // that declares it after the listener ends the thread before the listener is destroyed.
        auto requests = listener.requests();
        return std::jthread([requests = std::move(*requests)](std::stop_token stop) mutable {
            while (auto request = requests.next(stop))
                request->respond(echoed(request->prompt));
        });
    }

    // Exit status 0 and an empty error stream are expected for the fallback texts as well: a
    // failure reaches the session as context, just like an answer.
    std::string consoleAnswer(const std::string &prompt,
                              std::map<std::string, std::string> environment) {
        auto run = runHelper({"console", socket().string()}, environment, promptInput(prompt));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, "");
        return additionalContext(run.output);
    }

    TemporaryFolder folder;
    ExecutionID execution;
    // Declared before the logger because the logger's initializer uses it, and members are
    // initialized in the order of their declaration.
    std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
    Logger logger{"co.quenstrom.Corvane", "process", sink, Logger::Options{}};
};

TEST_F(ConsoleModeTest, RelaysThePromptAndPrintsTheAnswerAsTheHooksContext) {
    auto listener = listen();
    auto answering = echo(*listener);

    auto run =
        runHelper({"console", socket().string()}, consoleEnvironment(), promptInput("list acme"));

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    ASSERT_FALSE(run.output.empty());
    EXPECT_EQ(run.output.back(), '\n');
    // The first line break must also be the last byte. The answer holds a line break of its own,
    // so this passes only if that one is escaped inside the JSON.
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line";
    auto output = json::parse(run.output);
    // Parsing and dumping again must give the same bytes, which fails on extra spaces or a
    // different key order.
    EXPECT_EQ(output.dump(), run.output.substr(0, run.output.size() - 1)) << "sorted, compact";
    EXPECT_EQ(output.at("hookSpecificOutput").at("hookEventName"), "UserPromptSubmit");
    // "list acme" is 9 bytes, below the cut at 12, so it comes back whole.
    EXPECT_EQ(additionalContext(run.output), "You wrote 9 bytes: \"list acme\"\n\\ and more");
}

TEST_F(ConsoleModeTest, AnUnansweredRequestGetsTheTooSlowTextFromTheListener) {
    auto listener = listen(0s);
    // The reader is held but next() is never called. The request thus has a reader that doesn't
    // answer, unlike the next test, where the reader is gone.
    auto requests = listener->requests();

    EXPECT_EQ(consoleAnswer("list", consoleEnvironment()), ConsoleFallback::tooSlow);
}

TEST_F(ConsoleModeTest, ARequestAfterTheReaderHasGoneIsAnsweredTooSlowAtOnce) {
    auto listener = listen();
    // Takes the reader and destroys it at once. The budget is the usual 20 s here, so the text
    // comes from the missing reader and not from a budget of zero.
    listener->requests().reset();

    EXPECT_EQ(consoleAnswer("list", consoleEnvironment()), ConsoleFallback::tooSlow);
}

TEST_F(ConsoleModeTest, RefusedRequestsAreClosedWithoutReplyAndLoggedWithoutTheirToken) {
    const std::string notAccepted =
        ConsoleFallback::couldNotAnswer(ConsoleFallback::Reason::notAccepted);
    const std::string refusedConsole =
        "console socket: refused a request from a console that is not the running one";
    struct Case {
        std::string name;
        std::string token;
        bool otherExecution;
        bool authorized;
    };
    const std::vector<Case> cases{
        {"a token that differs in its last character", std::string(63, 'a') + "b", false, true},
        {"a token one character longer", token + "a", false, true},
        {"another execution", token, true, true},
        {"no console authorized", token, false, false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh sink for each case, so a refusal logged by an earlier case can't satisfy the
        // check of a later one.
        auto sink = std::make_shared<CapturingSink>();
        this->sink = sink;
        // The listener points at this logger, so it is replaced only while no listener exists: the
        // previous case destroyed its own.
        logger = Logger("co.quenstrom.Corvane", "process", sink, Logger::Options{});
        auto listener = listen();
        if (!testCase.authorized)
            listener->revoke();
        // With an echo running, a request accepted by mistake would get the echoed text and fail
        // the comparison below.
        auto answering = echo(*listener);
        auto environment = consoleEnvironment(testCase.token);
        if (testCase.otherExecution)
            environment[std::string(ConsoleEnvelope::executionVariable)] =
                ExecutionID().description();

        EXPECT_EQ(consoleAnswer("list", environment), notAccepted);
        // The listener is destroyed before the log is read, so the checks cover what it wrote up
        // to its end.
        listener.reset();
        EXPECT_THAT(sink->lines(), Contains(refusedConsole));
        for (const auto &line : sink->lines())
            EXPECT_THAT(line, Not(HasSubstr(testCase.token)));
    }
}

TEST_F(ConsoleModeTest, APeerOfAnotherUserIsClosedWithoutReply) {
    // Both are declared before the listener, whose check refers to them, and so outlive it. The
    // lock is there because the check may run on another thread than the test's.
    std::vector<uid_t> asked;
    std::mutex askedLock;
    auto listener = listen(20s, [&](uid_t peer) {
        std::lock_guard guard(askedLock);
        asked.push_back(peer);
        return false;
    });
    auto answering = echo(*listener);

    // Execution and token are the right ones, which leaves the peer check as the only ground for
    // refusal.
    EXPECT_EQ(consoleAnswer("list", consoleEnvironment()),
              ConsoleFallback::couldNotAnswer(ConsoleFallback::Reason::notAccepted));
    listener.reset();
    // Comparing with a one-element list also proves that the check ran exactly once for the one
    // connection.
    EXPECT_EQ(asked, std::vector<uid_t>{::getuid()}) << "the peer's own user is what is checked";
    EXPECT_THAT(sink->lines(), Contains("console socket: refused a peer that is not this user"));
}

TEST_F(ConsoleModeTest, ChecksItsOwnInputsBeforeConnecting) {
    using namespace ConsoleFallback;
    // A working listener with an echo stands behind every case, so a fallback text can't come from
    // nothing listening.
    auto listener = listen();
    auto answering = echo(*listener);
    const std::string notCorvanes = couldNotAnswer(Reason::notCorvanes);
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::string input;
        std::string answer;
    };
    const std::string socketPath = socket().string();
    const auto good = consoleEnvironment();
    auto withExecution = [&](std::string text) {
        auto environment = good;
        environment[std::string(ConsoleEnvelope::executionVariable)] = std::move(text);
        return environment;
    };
    auto upperCase = execution.description();
    // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (auto &character : upperCase)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    // The prompt limit is inclusive: 16384 bytes are answered, 16385 are too long. The last case
    // has a one-byte prompt, but its padding brings the input to 21 + 1048576 + 2 = 1048599 bytes,
    // and it counts as unreadable, not as too long. The upper-case execution is accepted because
    // it names the same UUID.
    const std::vector<Case> cases{
        {"no socket path", {"console"}, good, promptInput("x"), notCorvanes},
        {"an empty socket path", {"console", ""}, good, promptInput("x"), notCorvanes},
        {"no execution",
         {"console", socketPath},
         {{"CORVANE_CONSOLE_TOKEN", token}},
         promptInput("x"),
         notCorvanes},
        {"an execution that is no UUID",
         {"console", socketPath},
         withExecution("console-1"),
         promptInput("x"),
         notCorvanes},
        {"an empty token",
         {"console", socketPath},
         consoleEnvironment(""),
         promptInput("x"),
         notCorvanes},
        {"an upper-case execution",
         {"console", socketPath},
         withExecution(upperCase),
         promptInput("x"),
         echoed("x")},
        {"input that is no JSON",
         {"console", socketPath},
         good,
         "prompt: x",
         couldNotAnswer(Reason::unreadablePrompt)},
        {"no input", {"console", socketPath}, good, "", couldNotAnswer(Reason::unreadablePrompt)},
        {"a prompt that is no string",
         {"console", socketPath},
         good,
         R"({"prompt":3})",
         couldNotAnswer(Reason::unreadablePrompt)},
        {"an array",
         {"console", socketPath},
         good,
         R"(["prompt"])",
         couldNotAnswer(Reason::unreadablePrompt)},
        {"a prompt one byte over the limit",
         {"console", socketPath},
         good,
         promptInput(std::string(16385, 'p')),
         couldNotAnswer(Reason::tooLong)},
        {"a prompt at the limit",
         {"console", socketPath},
         good,
         promptInput(std::string(16384, 'p')),
         echoed(std::string(16384, 'p'))},
        {"input over 1 MiB",
         {"console", socketPath},
         good,
         R"({"prompt":"x","pad":")" + std::string(1048576, ' ') + "\"}",
         couldNotAnswer(Reason::unreadablePrompt)},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto run = runHelper(testCase.arguments, testCase.environment, testCase.input);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(additionalContext(run.output), testCase.answer);
    }
}

TEST_F(ConsoleModeTest, AnApplicationThatClosesWithoutAnsweringHasNotAccepted) {
    // A bare socket that takes the connection and closes it unanswered.
    auto listener = listen(20s, [](uid_t) { return false; });
    // No reader is taken here, and the peer check refuses before one would matter. The helper
    // reads a connection closed without a reply as not accepted, not as nothing listening.
    EXPECT_EQ(consoleAnswer("list", consoleEnvironment()),
              ConsoleFallback::couldNotAnswer(ConsoleFallback::Reason::notAccepted));
}

TEST_F(ConsoleModeTest, WhenNothingListensAFailedOpenSaysSo) {
    const auto opener = folder.path() / "opener";
    {
        // The inner scope closes the stream, so the script is complete on disk before the helper
        // can run it.
        std::ofstream script(opener);
        script << "#!/bin/sh\nexit 3\n";
    }
    ::chmod(opener.c_str(), 0700);
    auto environment = consoleEnvironment();
    environment["CORVANE_CONSOLE_OPEN"] = opener.string();

    const auto answer = consoleAnswer("list", environment);

    // Only the fixed text on both sides is checked; what stands between the two parts is left
    // open.
    EXPECT_THAT(answer, AllOf(HasSubstr("Corvane isn't running on "),
                              HasSubstr(", and couldn't be opened.")));
}

TEST_F(ConsoleModeTest, OpensTheApplicationAndAsksAgainOnceItListens) {
    const auto opener = folder.path() / "opener";
    const auto opened = folder.path() / "opened";
    {
        std::ofstream script(opener);
        // The script writes each of its arguments on a line of its own. The file it creates is
        // also the signal the thread below waits for.
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << opened.string() << "\nexit 0\n";
    }
    ::chmod(opener.c_str(), 0700);
    auto environment = consoleEnvironment();
    environment["CORVANE_CONSOLE_OPEN"] = opener.string();

    // Stands in for the application that the opener starts: it listens once the opener ran.
    std::unique_ptr<ConsoleListener> listener;
    // Declared before the thread that assigns it. Destruction runs in reverse: that thread is
    // joined first, then the echo is stopped, and the listener goes last.
    std::jthread answering;
    std::jthread application([&](std::stop_token stop) {
        // The stop request is part of the condition so that tearing the test down early doesn't
        // leave the join waiting for a file that never comes.
        corvane::testing::eventually(
            [&] { return stop.stop_requested() || std::filesystem::exists(opened); });
        listener = listen();
        answering = echo(*listener);
    });

    const auto answer = consoleAnswer("list", environment);
    // Joined before the test goes on, so the thread no longer touches the listener or the echo
    // when they are destroyed.
    application.join();

    EXPECT_EQ(answer, echoed("list"));
    std::ifstream arguments(opened);
    std::string first;
    std::getline(arguments, first);
    EXPECT_EQ(first, "-g");
}

TEST(ConsoleModeSocketPathTest, APathOverTheAddressLimitCountsAsNothingListening) {
    // 104 bytes: one more than the address holds; the opener then fails.
    const std::string path = "/tmp/" + std::string(99, 'x');
    // 5 bytes of "/tmp/" and 99 of filler. The length is asserted first, since the test means
    // nothing with a path that fits.
    ASSERT_EQ(path.size(), 104u);
    auto run = runHelper({"console", path},
                         {{"CORVANE_EXECUTION_ID", ExecutionID().description()},
                          {"CORVANE_CONSOLE_TOKEN", "t"},
                          {"CORVANE_CONSOLE_OPEN", "/bin/false"}},
                         promptInput("list"));
    EXPECT_THAT(additionalContext(run.output), HasSubstr("couldn't be opened"));
}

} // namespace
