// The providers under the real indexer: a home folder holding what the agents wrote, the inotify
// watcher, the SQLite store. Indexing the home puts every conversation in the store.

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Indexer.h"
#include "CorvaneCore/ProjectResolver.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneCore/System/SystemFileWatcher.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "CorvaneCore/System/SystemWallClock.h"
#include "CorvaneProviders/ClaudeCode/ClaudeCodeProvider.h"
#include "CorvaneProviders/Codex/CodexProvider.h"
#include "ToolkitFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::providers {
namespace {

using namespace std::chrono_literals;

std::filesystem::path fixtures() {
    return CORVANE_TEST_FIXTURES;
}

// A folder as the store gives it back, without the "/" that marks it as a folder.
std::optional<std::string> folder(const std::optional<std::filesystem::path> &path) {
    if (!path)
        return std::nullopt;
    std::string text = path->string();
    // The length check keeps the root folder "/" from becoming an empty text.
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Seconds since 1970 of a time the agent wrote, to the millisecond it keeps.
double seconds(const std::optional<Date> &time) {
    // A missing time becomes -1, far from any time expected here, so it fails the comparison with
    // a recorded time.
    return time ? date::secondsSince1970(*time) : -1;
}

// Holds a home folder for the agents' files and a separate data folder for the database, so the
// store's own files do not lie in the tree being indexed. A test fills the home, calls index() and
// then reads the store. Members are destroyed in reverse order, so the indexer goes before the
// store, and the store before the folder its database lies in.
class IndexingEndToEndTest : public ::testing::Test {
protected:
    void TearDown() override { indexer.reset(); }

    ProviderContext context() const {
        // The search path leads nowhere, so an agent installed on the machine running the tests is
        // not picked up through it. The environment holds nothing else, which leaves the providers
        // to find their files through the home folder.
        return ProviderContext({{"PATH", "/nonexistent"}}, home.path(), std::nullopt, fileSystem,
                               nullptr, std::make_shared<core::SystemCommandRunner>(1s), inspector,
                               std::make_shared<core::SystemWallClock>(), ProcessDomain::thisMac());
    }

    // Indexes the home as at start-up into the store (the fixture's when none is given), and
    // returns once the backlog has been read.
    void index(std::shared_ptr<SessionProvider> provider,
               std::shared_ptr<core::SQLiteSessionStore> into = nullptr) {
        auto projects = std::make_shared<core::ProjectResolver>(
            std::make_shared<core::SystemCommandRunner>(1s), fileSystem, core::GitCommands{});
        // A fresh indexer is made for each call, so a second call starts from nothing but the
        // files and the store it is given.
        indexer = std::make_unique<core::Indexer>(
            into ? into : store, std::vector<std::shared_ptr<SessionProvider>>{std::move(provider)},
            std::make_shared<core::SystemFileWatcher>(0.05s), fileSystem, projects, inspector);
        indexer->start();
        // The order matters. Without settling, the indexer could be taken down before the backlog
        // is in the store. Taking it down before returning means that the test reads a store this
        // indexer no longer writes to.
        indexer->settle();
        indexer.reset();
    }

    SessionSummary session(const std::string &key) const {
        auto found = store->session(*SessionKey::fromRawValue(key));
        // Throwing with the key makes a missing conversation fail the test by name, and the
        // callers can use the summary without checking it. The key itself must be well formed,
        // since the parsed value is used unchecked.
        if (!found)
            throw std::runtime_error(key + " is not in the store");
        return *found;
    }

    testing::TemporaryFolder home;
    testing::TemporaryFolder data;
    std::shared_ptr<core::SystemFileSystem> fileSystem = std::make_shared<core::SystemFileSystem>();
    std::shared_ptr<core::SystemProcessInspector> inspector =
        std::make_shared<core::SystemProcessInspector>();
    std::shared_ptr<core::SQLiteSessionStore> store = std::make_shared<core::SQLiteSessionStore>(
        core::CorvaneDatabase::open(data / "corvane.sqlite"),
        std::make_shared<core::SystemWallClock>());
    std::unique_ptr<core::Indexer> indexer;
};

TEST_F(IndexingEndToEndTest, ClaudeCodesRecordedConversationsReachTheStore) {
    // The contents of both recordings are merged into one home. With these options an existing
    // file is an error and is not overwritten, so the two recordings must not hold a file of the
    // same path.
    for (const char *recorded : {"home", "resumed"})
        std::filesystem::copy(fixtures() / "ClaudeCode" / recorded, home.path(),
                              std::filesystem::copy_options::recursive);
    index(std::make_shared<ClaudeCodeProvider>(context()));

    // A print-mode conversation resumed from a subfolder of its project.
    auto resumed = session("claude:6069bfa7-c16c-405c-98a2-c0fc83797128");
    // The two folders differ on purpose: the conversation went on in lib, but it still belongs to
    // the project above it.
    EXPECT_EQ(folder(resumed.workingDirectory()), "/tmp/cfx2/home/proj/lib");
    EXPECT_EQ(folder(resumed.projectDirectory()), "/tmp/cfx2/home/proj");
    EXPECT_EQ(resumed.firstQuery(), "explain the build script");
    EXPECT_EQ(resumed.lastQuery(), "now add a test for it");
    EXPECT_NEAR(seconds(resumed.createdAt()), 1797462804.264, 1e-3);
    EXPECT_NEAR(seconds(resumed.lastActivityAt()), 1797462809.461, 1e-3);
    EXPECT_EQ(resumed.origin(), SessionOrigin::automated);
    EXPECT_EQ(
        store->transcriptPath(resumed.key()),
        home / ".claude/projects/-tmp-cfx2-home-proj/6069bfa7-c16c-405c-98a2-c0fc83797128.jsonl");

    // An interactive conversation that the shared history knows too, renamed by the user.
    auto renamed = session("claude:85f731bf-478e-4d7b-a299-d8c1ccc922a1");
    EXPECT_EQ(folder(renamed.workingDirectory()), "/tmp/cfx/home/proj");
    EXPECT_EQ(folder(renamed.projectDirectory()), "/tmp/cfx/home/proj");
    EXPECT_EQ(renamed.displayName(), "Login work");
    // Asserted first, because the next line looks into the value and must not do so when there is
    // none.
    ASSERT_TRUE(renamed.firstQuery());
    EXPECT_TRUE(renamed.firstQuery()->starts_with("fix the login bug")) << *renamed.firstQuery();
    ASSERT_TRUE(renamed.lastQuery());
    EXPECT_TRUE(renamed.lastQuery()->starts_with("fix the login bug")) << *renamed.lastQuery();
    EXPECT_NEAR(seconds(renamed.createdAt()), 1797454199.974, 1.0);
    EXPECT_GE(seconds(renamed.lastActivityAt()), seconds(renamed.createdAt()));
    EXPECT_EQ(renamed.origin(), SessionOrigin::interactive);

    auto printed = session("claude:d09912ea-c6b1-49e5-b763-e060a9c9bc61");
    EXPECT_EQ(folder(printed.projectDirectory()), "/tmp/cfx/home/proj/app");
    EXPECT_EQ(printed.firstQuery(), "what does main.c do");
    EXPECT_EQ(printed.lastQuery(), "what does main.c do");
    EXPECT_NEAR(seconds(printed.createdAt()), 1797454220.364, 1e-3);

    auto pasted = session("claude:05cc013b-7bc0-4239-bbd8-19df5f590958");
    EXPECT_EQ(folder(pasted.projectDirectory()), "/tmp/tmp.fUncoowAcB/proj");
    ASSERT_TRUE(pasted.firstQuery());
    EXPECT_TRUE(pasted.firstQuery()->starts_with("fix the login bug please"));
}

// A conversation with a little of everything the transcript reader keeps: a folder told before
// the first prompt, an opening title, prompts with their times, changes of folder and branch, an
// image, a command that is no prompt, an absorbed prompt, a generated title, and long replies.
std::string mixedTranscript() {
    // Turns a count of seconds into a time after 10:00, padding minutes and seconds to two digits:
    // 75 gives 10:01:15. It holds for counts below 3600. The loop goes up to 59 * 2 + 2 = 120,
    // which is 10:02:00.
    auto stamp = [](int second) {
        return "2026-12-01T10:" + std::string(second / 60 < 10 ? "0" : "") +
               std::to_string(second / 60) + ":" + (second % 60 < 10 ? "0" : "") +
               std::to_string(second % 60) + ".000Z";
    };
    std::string text = R"({"type":"system","cwd":"/tmp/mix/early","timestamp":")" + stamp(0) +
                       "\"}\n" + R"({"type":"custom-title","customTitle":"Parted"})" + "\n";
    for (int i = 0; i < 60; ++i) {
        // The padding runs from 0 to 240 characters in steps of 40 and starts again every seven
        // prompts, so the lines differ in length and the cuts between parts fall at varying places
        // in them.
        std::string content = "\"prompt " + std::to_string(i) + ": refactor the parser " +
                              std::string(static_cast<std::size_t>(i % 7) * 40, 'x') + "\"";
        if (i == 10)
            content = R"([{"type":"image"}])";
        if (i == 15)
            content = "\"/clear\"";
        // From prompt 40 on the folder is the sub folder, and the branch changes every 20 prompts
        // from b0 to b1 to b2, so a reader that works in parts has to carry such changes along.
        text += R"({"type":"user","message":{"role":"user","content":)" + content +
                R"(},"timestamp":")" + stamp(i * 2 + 1) + R"(","cwd":"/tmp/mix/proj)" +
                (i >= 40 ? "/sub" : "") + R"(","gitBranch":"b)" + std::to_string(i / 20) +
                R"(","entrypoint":"cli"})" + "\n";
        text += R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":")" +
                std::string(300, 'r') + R"("}]},"timestamp":")" + stamp(i * 2 + 2) + "\"}\n";
        // The absorbed prompt has the same time as the reply before it, stamp(62) or 10:01:02, so
        // the time alone does not give their order.
        if (i == 30)
            text += R"({"type":"queue-operation","operation":"remove","reason":"absorbed_mid_turn","content":"typed while busy","timestamp":")" +
                    stamp(i * 2 + 2) + "\"}\n";
    }
    // The generated title comes last in the file, yet the title given at the start is the one
    // expected to be shown.
    return text + R"({"type":"ai-title","aiTitle":"Generated"})" + "\n";
}

TEST_F(IndexingEndToEndTest, ATranscriptReadInPartsIsStoredAsWhenReadWhole) {
    for (const char *recorded : {"home", "resumed"})
        std::filesystem::copy(fixtures() / "ClaudeCode" / recorded, home.path(),
                              std::filesystem::copy_options::recursive);
    home.write(".claude/projects/-tmp-mix-proj/5d0c6f3e-1b7a-4c1e-9a55-2f4a8a0e7c11.jsonl",
               mixedTranscript());
    index(std::make_shared<ClaudeCodeProvider>(context()));

    // Parts of an odd length end in the middle of lines, and often in the middle of a prompt.
    testing::TemporaryFolder partsData;
    // A second database of its own, so that both results exist side by side and nothing from the
    // first reading can fill a gap in the second.
    auto parts = std::make_shared<core::SQLiteSessionStore>(
        core::CorvaneDatabase::open(partsData / "corvane.sqlite"),
        std::make_shared<core::SystemWallClock>());
    // A new provider, so that it brings along nothing remembered from the first reading.
    auto inParts = std::make_shared<ClaudeCodeProvider>(context());
    // The 300 letters of a reply are already longer than a part, so each reply line is spread over
    // at least two parts. The length has to be set before indexing starts.
    inParts->setTranscriptPartLength(173);
    index(inParts, parts);

    const SessionFilter everything({}, std::nullopt, std::nullopt, true, false, true, false, false,
                                   SessionFilter::Sort::lastActivity, false, std::nullopt);
    auto whole = store->sessions(everything);
    // Four recorded conversations and the mixed one. Fixing the number first keeps two empty
    // stores from passing as equal.
    ASSERT_EQ(whole.size(), 5u);
    EXPECT_EQ(parts->sessions(everything), whole);
    for (const auto &summary : whole) {
        // The limit of 1000 lies far above the 60 prompts of the mixed conversation, so the
        // comparison covers them all.
        EXPECT_EQ(parts->queries(summary.key(), 1000), store->queries(summary.key(), 1000))
            << summary.key().rawValue();
    }
    // A hit's rank falls with the time since its session's last activity, and the two searches
    // run moments apart (a rank falls by 3e-6 a second): all else must match, ranks nearly.
    auto searched = [](core::SQLiteSessionStore &searchedStore, const char *words) {
        auto hits = searchedStore.search(words, 100, std::nullopt);
        std::vector<double> ranks;
        // Takes each rank out and leaves zero in its place, so the hits can be compared exactly,
        // their order included, while the ranks are compared with a tolerance.
        for (auto &hit : hits)
            ranks.push_back(std::exchange(hit.rank, 0.0));
        return std::pair(std::move(hits), std::move(ranks));
    };
    // The words reach different kinds of text: "parser" stands in the ordinary prompts, "busy" in
    // the absorbed one, and "fix the login" in the recorded conversations.
    for (const char *words : {"parser", "refactor the", "busy", "fix the login", "image"}) {
        auto [fromParts, partsRanks] = searched(*parts, words);
        auto [fromWhole, wholeRanks] = searched(*store, words);
        EXPECT_EQ(fromParts, fromWhole) << words;
        // The loop below indexes both lists with one counter, so their lengths must agree first.
        ASSERT_EQ(partsRanks.size(), wholeRanks.size()) << words;
        // At 3e-6 a second, a tolerance of 1e-3 allows the two searches to lie more than five
        // minutes apart.
        for (std::size_t i = 0; i < partsRanks.size(); ++i)
            EXPECT_NEAR(partsRanks[i], wholeRanks[i], 1e-3) << words;
    }

    auto mixed = session("claude:5d0c6f3e-1b7a-4c1e-9a55-2f4a8a0e7c11");
    EXPECT_EQ(mixed.displayName(), "Parted");
    EXPECT_EQ(folder(mixed.workingDirectory()), "/tmp/mix/proj/sub");
    // The loop wrote 60 user lines. The "/clear" command is not counted and the absorbed prompt
    // is: 58 written prompts, the image and the absorbed one make 60.
    EXPECT_EQ(store->queries(mixed.key(), 1000).size(), 60u);
}

TEST_F(IndexingEndToEndTest, CodexsRecordedRolloutReachesTheStore) {
    // The recording becomes the .codex folder of the home, where the provider looks here because
    // the context sets no CODEX_HOME.
    std::filesystem::copy(fixtures() / "Codex" / "home", home / ".codex",
                          std::filesystem::copy_options::recursive);
    index(std::make_shared<CodexProvider>(context()));

    auto exec = session("codex:01a2809a-403d-7a73-bf0f-fa5daa2fa93f");
    EXPECT_EQ(folder(exec.workingDirectory()), "/work/wt/codex/.cache/proj");
    EXPECT_EQ(exec.firstQuery(), "Say hello in one word");
    // The conversation has a single prompt, so the first and the last are the same.
    EXPECT_EQ(exec.lastQuery(), "Say hello in one word");
    EXPECT_NEAR(seconds(exec.createdAt()), 1797453928.852, 1e-3);
    EXPECT_GE(seconds(exec.lastActivityAt()), seconds(exec.createdAt()));
    EXPECT_EQ(exec.origin(), SessionOrigin::automated);
    // The folders and the file name carry the start of the conversation: 1797453928 is 20:45:28
    // UTC on 2026-12-16, the creation time checked above.
    EXPECT_EQ(store->transcriptPath(exec.key()),
              home / ".codex/sessions/2026/12/16/"
                     "rollout-2026-12-16T20-45-28-01a2809a-403d-7a73-bf0f-fa5daa2fa93f.jsonl");
}

} // namespace
} // namespace corvane::providers
