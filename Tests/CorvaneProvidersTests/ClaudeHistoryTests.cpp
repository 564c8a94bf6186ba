/*
 * Runs the provider's history reading against real files in a temporary home and checks the pass
 * that comes back. A test writes or copies a history file first, then asks the home for a
 * provider, then calls readHistory, whose result holds session facts by id, prompts by session
 * key, health counts and a cursor. Handing that cursor to a later call yields just what was
 * appended since. The last test needs no history file: it gives couldBeUnlisted hand-made facts
 * and folder paths.
 */
#include "ClaudeFixture.h"

#include <gtest/gtest.h>

namespace corvane::providers {
namespace {

using testing::ClaudeHome;

using testing::keyOf;

// Reduces prompts to their preview texts in order, so that one comparison covers number, order and
// wording.
std::vector<std::string> previews(const std::vector<UserQuery> &queries) {
    std::vector<std::string> texts;
    for (const auto &query : queries)
        texts.push_back(query.previewText);
    return texts;
}

TEST(ClaudeHistoryTest, NoHistoryFileGivesNothing) {
    ClaudeHome home;
    // The result itself is absent here, which differs from a pass with empty maps.
    EXPECT_FALSE(home.provider().readHistory(std::nullopt));
}

TEST(ClaudeHistoryTest, RecordedHistoryWithPastes) {
    ClaudeHome home;
    home.copyFixtures();
    // Without a cursor the whole history is read, hence the replaceAll mode below.
    auto pass = home.provider().readHistory(std::nullopt);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->mode, QueryChunk::Mode::replaceAll);
    EXPECT_EQ(pass->health.filesSeen, 1);
    EXPECT_EQ(pass->health.linesFailedToDecode, 0);
    ASSERT_EQ(pass->sessions.size(), 2u);

    const auto &facts = pass->sessions.at("85f731bf-478e-4d7b-a299-d8c1ccc922a1");
    EXPECT_EQ(facts.workingDirectory, std::filesystem::path("/tmp/cfx/home/proj"));
    EXPECT_EQ(facts.firstSeen, date::fromSecondsSince1970(1797454199.982));
    EXPECT_EQ(facts.lastSeen, date::fromSecondsSince1970(1797454212.006));
    EXPECT_EQ(facts.folders, std::set<std::string>{"/tmp/cfx/home/proj"});

    const auto &inlinePaste = pass->queries.at(keyOf("85f731bf-478e-4d7b-a299-d8c1ccc922a1"));
    ASSERT_EQ(inlinePaste.size(), 2u);
    EXPECT_EQ(inlinePaste[0].sequence, 0);
    // The preview keeps the paste's placeholder, while searchText below has the pasted text in its
    // place.
    EXPECT_EQ(inlinePaste[0].previewText,
              "fix the login bugsee this log [Pasted text #1 +40 lines]");
    EXPECT_TRUE(
        inlinePaste[0].searchText().starts_with("fix the login bugsee this log pasted line 0\n"));
    EXPECT_EQ(inlinePaste[0].timestamp, date::fromSecondsSince1970(1797454199.982));
    EXPECT_EQ(inlinePaste[1].sequence, 1);
    EXPECT_EQ(inlinePaste[1].previewText, "/rename Login work");

    // The other prompt's paste lies in the paste cache.
    const auto &cached = pass->queries.at(keyOf("05cc013b-7bc0-4239-bbd8-19df5f590958"));
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_TRUE(cached[0].searchText().starts_with(
        "fix the login bug pleaselook at this: pasted line 0 with some words in it\n"));
    EXPECT_EQ(cached[0].searchText().find("[Pasted text"), std::string::npos);
}

TEST(ClaudeHistoryTest, FactsCountsAndSequences) {
    ClaudeHome home;
    // Eight lines, one case each: three usable prompts, an empty display, an empty sessionId, no
    // sessionId, text that is not JSON, and a timestamp of the wrong type. Timestamps are in
    // milliseconds, so 1000 is second 1.
    auto file = home.write("history.jsonl",
                           R"({"display":"one","project":"/a","sessionId":"s","timestamp":1000})"
                           "\n"
                           R"({"display":"two","project":"/b","sessionId":"s","timestamp":3000})"
                           "\n"
                           R"({"display":"","sessionId":"s","timestamp":2000})"
                           "\n"
                           R"({"display":"three","sessionId":"s"})"
                           "\n"
                           R"({"display":"nobody","sessionId":""})"
                           "\n"
                           R"({"display":"no id"})"
                           "\n"
                           "not json\n"
                           R"({"display":"x","timestamp":"late","sessionId":"s"})"
                           "\n");
    // Second 5 is later than every timestamp in the file (the highest is 3000 ms), so a lastSeen
    // of 5 can come only from the modification time.
    testing::setModified(file, 5);
    auto provider = home.provider();
    auto pass = provider.readHistory(std::nullopt);
    ASSERT_TRUE(pass);
    const auto &facts = pass->sessions.at("s");
    // The prompt "three" counts as the latest but names no project, so the folder of "two" stays.
    EXPECT_EQ(facts.workingDirectory, std::filesystem::path("/b"));
    EXPECT_EQ(facts.folders, (std::set<std::string>{"/a", "/b"}));
    // The record without a time takes the file's.
    EXPECT_EQ(facts.firstSeen, date::fromSecondsSince1970(1));
    EXPECT_EQ(facts.lastSeen, date::fromSecondsSince1970(5));
    const auto &queries = pass->queries.at(keyOf("s"));
    // The empty display yields no prompt and uses up no number: "three" gets sequence 2, not 3.
    EXPECT_EQ(previews(queries), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(queries[2].sequence, 2);
    // The file's time stands in for the session facts alone; the prompt itself stays undated.
    EXPECT_FALSE(queries[2].timestamp);
    // The line that is not JSON and the one with "late" as its timestamp. Lines without a usable
    // sessionId do decode and are counted as skipped instead.
    EXPECT_EQ(pass->health.linesFailedToDecode, 2);
    EXPECT_EQ(pass->health.recordsSkippedByType,
              (std::map<std::string, std::int64_t>{{"«no sessionId»", 2}}));

    // The next pass numbers its prompts from 0 again.
    home.append("history.jsonl", R"({"display":"four","sessionId":"s","timestamp":6000})"
                                 "\n");
    auto next = provider.readHistory(pass->cursor);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->mode, QueryChunk::Mode::append);
    EXPECT_EQ(next->queries.at(keyOf("s"))[0].sequence, 0);
    // Facts cover the lines of this pass alone, so firstSeen is 6 although the session began at 1.
    EXPECT_EQ(next->sessions.at("s").firstSeen, date::fromSecondsSince1970(6));
}

// The real file system, counting the whole-file reads by file name.
class CountingFileSystem final : public FileSystemReading {
public:
    std::vector<std::filesystem::path>
    contentsOfDirectory(const std::filesystem::path &folder) override {
        return real.contentsOfDirectory(folder);
    }
    std::optional<FileMetadata> metadata(const std::filesystem::path &url) override {
        return real.metadata(url);
    }
    Bytes read(const std::filesystem::path &url) override {
        // Counted before the read, so a read that fails counts too. The key is the bare file name,
        // so files of the same name in different folders share a count.
        ++wholeReads[url.filename().string()];
        return real.read(url);
    }
    Bytes read(const std::filesystem::path &url, std::uint64_t offset,
               std::int64_t maxCount) override {
        // Ranged reads go uncounted, which is why history.jsonl is missing from the counts
        // expected below.
        return real.read(url, offset, maxCount);
    }

    core::SystemFileSystem real;
    std::map<std::string, int> wholeReads;
};

TEST(ClaudeHistoryTest, PasteFilesAreReadOncePerPassAndOnlyInsideTheCache) {
    ClaudeHome home;
    // The byte \xff is not valid UTF-8; the search text must show it as U+FFFD, the bytes ef bf
    // bd.
    home.write("paste-cache/abc_1-2.txt", "pasted \xff text");
    // This file has to exist: from .claude/paste-cache, "../../secret" plus ".txt" leads exactly
    // here, so an escaping read would succeed and change the search text.
    home.folder.write("secret.txt", "outside the cache");
    home.write(
        "history.jsonl",
        R"({"display":"a [Pasted text #1] b","sessionId":"s","pastedContents":{"1":{"contentHash":"abc_1-2"}}})"
        "\n"
        R"({"display":"[Pasted text #1 +3 lines]","sessionId":"s","pastedContents":{"1":{"contentHash":"missing"}}})"
        "\n"
        R"({"display":"[Pasted text #1]","sessionId":"s","pastedContents":{"1":{"contentHash":"missing"}}})"
        "\n"
        R"({"display":"[Pasted text #1]","sessionId":"s","pastedContents":{"1":{"contentHash":"../../secret"}}})"
        "\n"
        R"({"display":"[Pasted text #1]","sessionId":"s","pastedContents":{"1":{"contentHash":")" +
            (home.folder.path() / "secret").string() + R"("}}})" + "\n");
    auto counting = std::make_shared<CountingFileSystem>();
    // Swapped in before provider() is called, since the provider is built from this context.
    home.context->fileSystem = counting;
    auto provider = home.provider();
    auto pass = provider.readHistory(std::nullopt);
    ASSERT_TRUE(pass);
    const auto &queries = pass->queries.at(keyOf("s"));
    ASSERT_EQ(queries.size(), 5u);
    EXPECT_EQ(queries[0].searchText(), "a pasted \xef\xbf\xbd text b");
    EXPECT_EQ(queries[1].searchText(), "[Pasted text #1 +3 lines]");
    EXPECT_EQ(queries[2].searchText(), "[Pasted text #1]");
    // A crafted hash, relative or absolute, never reads a file outside the paste cache.
    EXPECT_EQ(queries[3].searchText(), "[Pasted text #1]");
    EXPECT_EQ(queries[4].searchText(), "[Pasted text #1]");
    // Two prompts name the missing paste, yet it is tried once, so a failed read is remembered
    // within the pass. No entry for secret.txt means that no whole-file read of it was even tried.
    EXPECT_EQ(counting->wholeReads,
              (std::map<std::string, int>{{"abc_1-2.txt", 1}, {"missing.txt", 1}}));

    EXPECT_TRUE(ClaudeCodeProvider::isPasteHash("a89f1877363adbea"));
    for (const char *hash : {"", "../x", "a/b", "a.b", "/etc/passwd", "a b", "..", "x\n"})
        EXPECT_FALSE(ClaudeCodeProvider::isPasteHash(hash)) << hash;
}

TEST(ClaudeHistoryTest, CouldBeUnlisted) {
    ClaudeHome home;
    auto provider = home.provider();
    std::filesystem::path projects = home.root() / "projects";
    SessionFacts app{std::filesystem::path("/Users/me/my.app"),
                     std::nullopt,
                     date::fromSecondsSince1970(1),
                     {"/Users/me/my.app"}};
    EXPECT_FALSE(provider.couldBeUnlisted(app, {}));
    // The projects folder itself covers every session below it, and a trailing slash must not
    // spoil the match.
    EXPECT_TRUE(provider.couldBeUnlisted(app, {projects.string() + "/"}));
    // Both slashes and dots turn into dashes: /Users/me/my.app is stored as -Users-me-my-app.
    EXPECT_TRUE(provider.couldBeUnlisted(app, {projects / "-Users-me-my-app"}));
    EXPECT_FALSE(provider.couldBeUnlisted(app, {projects / "-Users-me-other"}));

    // With no folder known, no project folder can be ruled out, so the answer is true for any of
    // them.
    SessionFacts nowhere{std::nullopt, std::nullopt, date::fromSecondsSince1970(1), {}};
    EXPECT_TRUE(provider.couldBeUnlisted(nowhere, {projects / "-x"}));

    std::string deep = "/Users/me/" + std::string(240, 'x');
    SessionFacts longPath{
        std::filesystem::path(deep), std::nullopt, date::fromSecondsSince1970(1), {}};
    // A long path is cut: the 250 characters of deep become 200 (10 for "-Users-me-" and 190 x's)
    // plus a suffix. The facts list no folders, so the match rests on the working directory alone.
    std::string stored = "-Users-me-" + std::string(190, 'x') + "-7rpb4x";
    EXPECT_TRUE(provider.couldBeUnlisted(longPath, {projects / stored}));
}

} // namespace
} // namespace corvane::providers
