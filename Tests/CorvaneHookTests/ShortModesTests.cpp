// The helper's status-line, title and hook modes, run as the built program.

#include "HookTestSupport.h"

#include "model/HookEnvelope.h"
#include "model/Json.h"
#include "model/RemoteControlName.h"

#include <csignal>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace corvane;
using namespace corvane::hook::testing;

namespace {

// Reads in binary, so the result can be compared byte for byte. A file that can't be opened gives
// an empty string, not an error.
std::string contents(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Sorted because directory_iterator gives no fixed order. Comparing the whole list with one name
// also shows that no temporary file stayed beside the report.
std::vector<std::string> folderNames(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Status 0 means more than "no failure seen": runHelper gives 127 when the program can't be
// started and -1 when a signal ended it.
TEST(HookHelperEntryTest, WithoutArgumentsEndsAtOnceWithNothing) {
    auto run = runHelper({}, {}, "ignored");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder and no
// report.
class StatusLineModeTest : public ::testing::Test {
protected:
    std::filesystem::path report() const { return folder.path() / "statusline.json"; }
    TemporaryFolder folder;
};

TEST_F(StatusLineModeTest, WritesTheInputAsTheReportWholeAndPrivately) {
    // The outer brace is left open on purpose: the text is not valid JSON, so a helper that parsed
    // its input before writing it could not pass.
    const std::string input = "{\"model\":{\"id\":\"x\"},\"raw\":\"not checked\"\n";
    auto run = runHelper({"statusline", report().string()}, {}, input);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(contents(report()), input);
    struct stat status {};
    ASSERT_EQ(::stat(report().c_str(), &status), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"statusline.json"})
        << "the temporary file is gone";
}

TEST_F(StatusLineModeTest, ReplacesAnEarlierReportAndLeavesAFolderInItsPlaceAlone) {
    runHelper({"statusline", report().string()}, {}, "{\"first\":1}");
    // With a third argument the helper also runs that command, and cat shows on standard output
    // what the command was given.
    auto run = runHelper({"statusline", report().string(), "cat"}, {}, "{\"second\":2}");
    EXPECT_EQ(run.output, "{\"second\":2}");
    EXPECT_EQ(contents(report()), "{\"second\":2}");
    struct stat status {};
    ASSERT_EQ(::stat(report().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"statusline.json"});

    // A folder with a file in it now stands at the report's path, so a new report can't be renamed
    // over it. The write fails, yet the command must still run with its input.
    std::filesystem::remove(report());
    std::filesystem::create_directory(report());
    std::ofstream(report() / "kept") << "kept";
    run = runHelper({"statusline", report().string(), "cat"}, {}, "{\"third\":3}");
    EXPECT_EQ(run.output, "{\"third\":3}") << "the command still gets its input";
    EXPECT_EQ(contents(report() / "kept"), "kept");
    // The failed write must not leave its temporary file beside the folder either.
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"statusline.json"});
}

TEST_F(StatusLineModeTest, GivesTheUsersCommandTheInputAndBecomesIt) {
    const std::string large(20000, 'x');
    // The parent folder does not exist, so writing this report fails. The last check of the test
    // makes sure that the helper did not create it.
    const std::string missingFolder = (folder.path() / "gone" / "statusline.json").string();
    struct Case {
        std::string name;
        std::string report;
        std::string input;
        std::string commandReads;
    };
    // The command's input comes from the report when one was written. Without one, a small input
    // goes through a pipe, but 20000 bytes do not and the command reads nothing. 1048577 is 1024 *
    // 1024 + 1, one byte over the limit, and also reads as nothing.
    const std::vector<Case> cases{
        {"from the report", report().string(), "{\"a\":1}", "{\"a\":1}"},
        {"through a pipe without a report", "", "{\"a\":1}", "{\"a\":1}"},
        {"a large input from the report", report().string(), large, large},
        {"a large input without a report is not piped", missingFolder, large, ""},
        {"a small input after a failed report is piped", missingFolder, "{\"b\":2}", "{\"b\":2}"},
        {"an input over 1 MiB", report().string(), std::string(1048577, 'y'), ""},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A report left by the case before could hide a failed write. It also makes the check
        // after the loop depend on the order: the case over 1 MiB must stay last, since that check
        // sees just what the last case left.
        std::filesystem::remove(report());
        // The brackets tell an empty input from a command that did not run: the first prints "[]",
        // the second nothing.
        auto run = runHelper({"statusline", testCase.report, "printf '['; cat; printf ']'"}, {},
                             testCase.input);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "[" + testCase.commandReads + "]");
    }
    EXPECT_FALSE(std::filesystem::exists(report())) << "an input over 1 MiB writes no report";
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "gone"));
}

TEST_F(StatusLineModeTest, TheUsersCommandRunsThroughShWithDefaultSignalsAndItsStatusCounts) {
    // The command prints two lines: the name the shell was started under, and the mask of ignored
    // signals that Linux shows for the shell's own process.
    auto run =
        runHelper({"statusline", report().string(),
                   "echo \"$0\"; sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status; exit 7"},
                  {}, "{}");
    std::istringstream lines(run.output);
    std::string name, ignored;
    std::getline(lines, name);
    std::getline(lines, ignored);
    EXPECT_EQ(name, "sh");
    // stoull throws on an empty string, so a missing mask line fails the test instead of passing
    // as zero.
    const auto mask = std::stoull(ignored, nullptr, 16);
    // Signal n has bit n - 1, so SIGPIPE (13) is 0x1000 and SIGALRM (14) is 0x2000. runHelper
    // ignores SIGPIPE in this process, and an ignored signal stays ignored through fork and
    // execve, so the helper has to restore the default before it starts the command.
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE is no longer ignored";
    EXPECT_EQ(mask & (1ull << (SIGALRM - 1)), 0u);
    EXPECT_EQ(run.status, 7);
}

TEST_F(StatusLineModeTest, ConcurrentHelpersLeaveOneWholeReport) {
    // Both inputs are 100000 bytes long and differ in every byte, so a report mixed from the two
    // equals neither. Each is larger than a default Linux pipe (65536 bytes), so it can't arrive
    // in one piece.
    const std::string first(200000 / 2, 'a');
    const std::string second(200000 / 2, 'b');
    for (int round = 0; round < 5; ++round) {
        std::thread other([&] { runHelper({"statusline", report().string()}, {}, second); });
        runHelper({"statusline", report().string()}, {}, first);
        other.join();
        // The local variable hides the fixture's method of the same name even in its own
        // initializer, hence the explicit this. Either helper may finish last, so both contents
        // are accepted.
        const auto report = contents(this->report());
        EXPECT_TRUE(report == first || report == second) << "round " << round;
    }
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"statusline.json"});
}

TEST(TitleModeTest, ProposesATitleOnlyForASessionWithoutOne) {
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::string input;
        std::string title;
    };
    const std::string prompt = R"({"hook_event_name":"UserPromptSubmit","prompt":"fix the login"})";
    // An empty title means that no output is expected. A missing event name is accepted but
    // another event is not, and a session title of spaces counts as none. The name sub-mode trims
    // its argument and needs no prompt, yet its input must still be a JSON object.
    const std::vector<Case> cases{
        {"a first prompt", {"title", "prompt", "acme"}, prompt, "fix the login \u00B7 acme"},
        {"no event name",
         {"title", "prompt", "acme"},
         R"({"prompt":"fix the login"})",
         "fix the login \u00B7 acme"},
        {"another event",
         {"title", "prompt", "acme"},
         R"({"hook_event_name":"Stop","prompt":"fix the login"})",
         ""},
        {"a blank title",
         {"title", "prompt", "acme"},
         R"({"session_title":"   ","prompt":"fix the login"})",
         "fix the login \u00B7 acme"},
        {"a title already",
         {"title", "prompt", "acme"},
         R"({"session_title":"x","prompt":"fix the login"})",
         ""},
        {"no prompt", {"title", "prompt", "acme"}, R"({})", ""},
        {"a name", {"title", "name", "  Invoice tool  "}, "{}", "Invoice tool"},
        {"a blank name", {"title", "name", "   "}, "{}", ""},
        {"too few arguments", {"title", "name"}, "{}", ""},
        {"another sub-mode", {"title", "other", "x"}, "{}", ""},
        {"input that is no object", {"title", "name", "x"}, "[1]", ""},
        {"no input", {"title", "name", "x"}, "", ""},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto run = runHelper(testCase.arguments, {}, testCase.input);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, "");
        if (testCase.title.empty()) {
            EXPECT_EQ(run.output, "");
        } else {
            // A proposal is one JSON object and a line feed. A refusal, in the branch above, is
            // silent and also ends with status 0.
            EXPECT_EQ(run.output, json::dump(Json{{"hookSpecificOutput",
                                                   {{"hookEventName", "UserPromptSubmit"},
                                                    {"sessionTitle", testCase.title}}}}) +
                                      "\n");
        }
    }
}

// The helper carries only part of ICU's data: its titles must still be cut at the characters
// the window counts (grapheme clusters), as the model's own function cuts them.
TEST(TitleModeTest, CutsLongPromptsAtWholeCharactersAsTheModelDoes) {
    auto repeated = [](std::string_view piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    // Each prompt repeats a character made of several code points: a letter with a combining
    // accent, emoji held together by zero-width joiners, a Hangul syllable in three parts and a
    // flag of two regional indicators. Cutting by bytes or code points could split one of them.
    const std::vector<std::string> prompts{
        repeated("e\u0301", 80),
        repeated("\U0001F469\u200D\U0001F469\u200D\U0001F467 ", 40),
        repeated("\u1100\u1161\u11A8", 70) + " done",
        "fix " + repeated("\U0001F1EF\U0001F1F5", 70),
    };
    for (const std::string &prompt : prompts) {
        SCOPED_TRACE(prompt);
        // The expected title comes from the model, not from a literal, so this test checks that
        // the two agree and not where the cut falls.
        const std::optional<std::string> title = RemoteControlName::forFirstPrompt(prompt, "acme");
        ASSERT_TRUE(title);
        auto run = runHelper(
            {"title", "prompt", "acme"}, {},
            json::dump(Json{{"hook_event_name", "UserPromptSubmit"}, {"prompt", prompt}}));
        EXPECT_EQ(
            run.output,
            json::dump(Json{{"hookSpecificOutput",
                             {{"hookEventName", "UserPromptSubmit"}, {"sessionTitle", *title}}}}) +
                "\n");
    }
}

// A hook socket that takes one connection and keeps what arrives.
class HookSocket {
public:
    explicit HookSocket(const std::filesystem::path &path) {
        // Close-on-exec keeps the listening socket out of the helper that runHelper starts.
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the last byte is not written, so the path stays
        // terminated. A longer path would be cut, which is why the folder's path must be short.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(fd_, 4);
    }
    ~HookSocket() { ::close(fd_); }

    // What one peer sent, or nothing when no peer is waiting.
    std::optional<std::string> received() {
        // A timeout of 0 makes this a check without waiting, so call it after runHelper has
        // returned. The connection is then already in the listen queue, and its bytes can be read
        // although the helper has ended. A peer that connected but sent nothing gives an empty
        // string, not nullopt.
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, 0) != 1)
            return std::nullopt;
        const int peer = ::accept(fd_, nullptr, nullptr);
        std::string bytes;
        char buffer[4096];
        for (ssize_t count; (count = ::read(peer, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(count));
        ::close(peer);
        return bytes;
    }

private:
    int fd_;
};

TEST(HookModeTest, ForwardsTheHookInputAsAnEnvelope) {
    TemporaryFolder folder;
    const auto path = folder.path() / "hooks.sock";
    HookSocket socket(path);
    const ExecutionID execution;
    const std::string input = "{\"hook_event_name\":\"Stop\"}\n";

    auto run = runHelper({path.string(), "codex"},
                         {{"CORVANE_EXECUTION_ID", execution.description()}}, input);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    auto frame = socket.received();
    ASSERT_TRUE(frame);
    // The span only views the bytes of frame, which must live until the decoding is done.
    auto envelope = HookEnvelope::decoded(
        std::span(reinterpret_cast<const std::uint8_t *>(frame->data()), frame->size()));
    EXPECT_EQ(envelope.provider, ProviderID::codex);
    EXPECT_EQ(envelope.execution, execution);
    // The payload keeps the input's final line feed: it is the input's bytes, not JSON written
    // anew.
    EXPECT_EQ(envelope.payload, Bytes(input.begin(), input.end()));
}

TEST(HookModeTest, SendsNothingWithoutAKnownProviderOrInput) {
    TemporaryFolder folder;
    const auto path = folder.path() / "hooks.sock";
    HookSocket socket(path);
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
    };
    // A provider word with a capital letter, no provider word, and no input. All share one socket,
    // and received() takes a waiting peer, so a connection would count against the case that made
    // it.
    const std::vector<Case> cases{
        {{path.string(), "Claude"}, "{}"},
        {{path.string()}, "{}"},
        {{path.string(), "codex"}, ""},
    };
    for (const auto &testCase : cases) {
        auto run = runHelper(testCase.arguments, {}, testCase.input);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(socket.received(), std::nullopt);
    }
}

TEST(HookModeTest, EndsQuietlyWhereNothingListens) {
    TemporaryFolder folder;
    // Two things are wrong at once: no socket exists at the path, and the execution is not a UUID.
    // The helper must still report success and print nothing.
    auto run = runHelper({(folder.path() / "nobody.sock").string(), "claude"},
                         {{"CORVANE_EXECUTION_ID", "not a uuid"}}, "{}");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
}

} // namespace
