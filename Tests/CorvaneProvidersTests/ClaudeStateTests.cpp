/*
 * Checks the state that transcript and index reading carry from one pass to the next, and the
 * naming of project folders. A title and a tally form the transcript state; toJson turns it into
 * JSON, the text is stored as the providerState bytes of a cursor, and restore reads it back on
 * the next pass. The index state takes the same path. The two differ when the bytes make no sense:
 * a transcript state then restores to nothing, an index state to a fresh one. The last tests turn
 * paths into folder names and use such a name to find the project folder above a working folder.
 */
#include "ClaudeFixture.h"
#include "CorvaneProviders/ClaudeCode/ClaudeIndexState.h"
#include "CorvaneProviders/ClaudeCode/ClaudeProjectFolder.h"
#include "CorvaneProviders/ClaudeCode/ClaudeTranscriptState.h"
#include "model/Json.h"

#include <gtest/gtest.h>

namespace corvane::providers {
namespace {

using testing::bytesOf;

TEST(ClaudeTranscriptTitleTest, OpeningTitlesAndClearCommands) {
    ClaudeTranscriptTitle title;
    // Ends the opening by hand, as a prompt would. A title held from the opening becomes the
    // custom title unless the conversation began with a clear command.
    auto prompt = [&](bool clear) {
        title.isPastOpening = true;
        title.openedByClear = clear;
        if (!clear && title.opening)
            title.custom = title.opening;
    };
    title.sawCustomTitle("A");
    title.sawCustomTitle("B");
    // During the opening a custom title is only held, so there is no title yet although two were
    // seen. The later one, "B", replaces "A" and takes effect with the prompt.
    EXPECT_FALSE(title.title());
    prompt(false);
    EXPECT_EQ(title.title(), "B");
    // A generated title ranks below a custom one, even when it arrives later.
    title.generated = "C";
    EXPECT_EQ(title.title(), "B");

    ClaudeTranscriptTitle cleared;
    cleared.sawCustomTitle("Fix login");
    cleared.isPastOpening = true;
    cleared.openedByClear = true;
    // After a clear, a repeat of the opening title still belongs to the conversation before it and
    // is ignored. A different title counts, and once one has been taken the first title is
    // accepted again.
    cleared.sawCustomTitle("Fix login");
    EXPECT_FALSE(cleared.title());
    cleared.sawCustomTitle("Fix logout");
    EXPECT_EQ(cleared.title(), "Fix logout");
    cleared.sawCustomTitle("Fix login");
    EXPECT_EQ(cleared.title(), "Fix login");

    ClaudeTranscriptTitle generatedOnly;
    // An empty generated title is still a title; only a missing one gives no value.
    generatedOnly.generated = "";
    EXPECT_EQ(generatedOnly.title(), "");
}

TEST(ClaudeTranscriptTallyTest, Problems) {
    struct Case {
        ClaudeTranscriptTally tally;
        std::optional<std::string> problem;
    };
    // The last two counts are optional because "not counted yet" is kept apart from zero. For the
    // pages both are tried below, and they lead to the same problem text.
    auto tally = [](std::int64_t lines, std::int64_t users, std::int64_t withContent,
                    std::int64_t failed, std::optional<std::int64_t> publishes = std::nullopt,
                    std::optional<std::int64_t> pages = std::nullopt) {
        ClaudeTranscriptTally made;
        made.lines = lines;
        made.userRecords = users;
        made.userRecordsWithContent = withContent;
        made.userLinesFailed = failed;
        made.artifactPublishes = publishes;
        made.artifactPages = pages;
        return made;
    };
    // The rows stand on both sides of the limits. Without any prompt or reply 25 lines are a
    // problem and 19 are not. Failed lines must outnumber the records that were read, so 4 against
    // 3 is reported and 3 against 3 is not. Three published pages with none read are reported, two
    // are not, and a single page that was read silences the notice.
    const Case cases[] = {
        {tally(25, 0, 0, 0),
         "none of the 25 lines in a transcript is a prompt or a reply Corvane can find"},
        {tally(19, 0, 0, 0), std::nullopt},
        {tally(30, 3, 3, 4), "4 of the prompts and replies in a transcript could not be read"},
        {tally(30, 3, 3, 3), std::nullopt},
        {tally(30, 6, 0, 0),
         "none of the 6 prompts and replies in a transcript has content Corvane can read"},
        {tally(30, 6, 1, 0, 3),
         "none of the 3 pages a transcript published with the Artifact tool could be read"},
        {tally(30, 6, 1, 0, 3, 0),
         "none of the 3 pages a transcript published with the Artifact tool could be read"},
        {tally(30, 6, 1, 0, 3, 1), std::nullopt},
        {tally(30, 6, 1, 0, 2), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.tally.problem(), c.problem);
}

TEST(ClaudeTranscriptTallyTest, PublishCallsWaitForTheirResults) {
    ClaudeTranscriptTally tally;
    // A result whose call was not seen before counts for nothing, and the counter stays empty
    // instead of becoming zero.
    tally.sawResult("a", false);
    EXPECT_FALSE(tally.artifactPublishes);
    tally.sawPublishCalls({"a", "b", "c"});
    // A failed publish settles its call without being counted, so "b" leaves the waiting list and
    // there is still no count.
    tally.sawResult("b", true);
    EXPECT_FALSE(tally.artifactPublishes);
    tally.sawResult("a", false);
    // The repeated result finds "a" no longer waiting. Of the three calls "a" and "c" count once
    // each, which gives 2.
    tally.sawResult("a", false);
    tally.sawResult("c", false);
    EXPECT_EQ(tally.artifactPublishes, 2);
    // The emptied list is present with no entries, which is not the same as a list that was never
    // made.
    EXPECT_EQ(tally.artifactCallsWaiting, std::vector<std::string>{});

    std::vector<std::string> forty;
    for (int i = 0; i < 40; ++i)
        forty.push_back(std::to_string(i));
    // The waiting list is capped at 32 ids and drops the oldest first. Of "0" to "39" the first 40
    // - 32 = 8 go, so "8" is now at the front.
    tally.sawPublishCalls(forty);
    ASSERT_EQ(tally.artifactCallsWaiting->size(), 32u);
    EXPECT_EQ(tally.artifactCallsWaiting->front(), "8");
    EXPECT_EQ(tally.artifactCallsWaiting->back(), "39");
}

// Wraps the text as the stored state of an otherwise default cursor, so the position in the file
// plays no part in these tests.
std::optional<IngestCursor> cursorWith(const std::string &state) {
    IngestCursor cursor;
    cursor.providerState = bytesOf(state);
    return cursor;
}

TEST(ClaudeTranscriptStateTest, RestoresBothStoredForms) {
    ClaudeTranscriptState state = ClaudeTranscriptState::fresh();
    state.title.sawCustomTitle("Plan");
    state.title.generated = "Made up";
    state.tally->lines = 4;
    state.tally->version = "2.1.348";
    state.tally->sawPublishCalls({"x"});
    std::string stored = json::dump(state.toJson());
    EXPECT_EQ(ClaudeTranscriptState::restore(cursorWith(stored)), state);
    // Pins the exact stored text. Zero counts and false flags are written out, while optional
    // values that are not set leave no key behind.
    EXPECT_EQ(json::dump(ClaudeTranscriptState::fresh().toJson()),
              R"({"title":{"isPastOpening":false,"openedByClear":false},"tally":{"lines":0,)"
              R"("userRecords":0,"userRecordsWithContent":0,"userLinesFailed":0}})");

    // The older form is the bare title object with no "title" key around it. It restores with its
    // title but without a tally.
    auto older = ClaudeTranscriptState::restore(
        cursorWith(R"({"isPastOpening":true,"openedByClear":false,"custom":"Old"})"));
    ASSERT_TRUE(older);
    EXPECT_EQ(older->title.custom, "Old");
    EXPECT_FALSE(older->tally);

    // No cursor, a cursor without state, empty state, a title without its flags and JSON that is
    // no object all give no state, which a caller can tell from a fresh one.
    EXPECT_FALSE(ClaudeTranscriptState::restore(std::nullopt));
    EXPECT_FALSE(ClaudeTranscriptState::restore(IngestCursor{}));
    EXPECT_FALSE(ClaudeTranscriptState::restore(cursorWith("")));
    EXPECT_FALSE(ClaudeTranscriptState::restore(cursorWith(R"({"title":{}})")));
    EXPECT_FALSE(ClaudeTranscriptState::restore(cursorWith("[1]")));
}

std::optional<IndexCursor> indexCursorWith(const std::string &state) {
    IndexCursor cursor;
    cursor.providerState = bytesOf(state);
    return cursor;
}

TEST(ClaudeIndexStateTest, RestoringAndItsFallbacks) {
    ClaudeIndexState fresh;
    // Restoring an index state cannot fail. With no cursor, unreadable text, a waiting list
    // without its folders or a flag of the wrong type, the result equals a fresh state.
    EXPECT_EQ(ClaudeIndexState::restore(std::nullopt), fresh);
    EXPECT_EQ(ClaudeIndexState::restore(indexCursorWith("")), fresh);
    EXPECT_EQ(ClaudeIndexState::restore(indexCursorWith("[1,2]")), fresh);
    EXPECT_EQ(ClaudeIndexState::restore(indexCursorWith(R"({"waiting":{"names":[]}})")), fresh);
    EXPECT_EQ(ClaudeIndexState::restore(indexCursorWith(R"({"backfillComplete":"yes"})")), fresh);

    // Missing keys take their defaults and do not spoil the one key that is there.
    auto onlyFlag = ClaudeIndexState::restore(indexCursorWith(R"({"backfillComplete":true})"));
    EXPECT_TRUE(onlyFlag.backfillComplete);
    EXPECT_FALSE(onlyFlag.history);
    EXPECT_FALSE(onlyFlag.enrichedThrough);
    EXPECT_TRUE(onlyFlag.waiting.names.empty());
    EXPECT_TRUE(onlyFlag.waitingHistory.empty());

    // A damaged waiting list costs only the waiting sessions.
    auto damaged = ClaudeIndexState::restore(
        indexCursorWith(R"({"enrichedThrough":{"modifiedAt":5,"path":"/p/a.jsonl"},)"
                        R"("waitingHistory":{"s1":{"firstSeen":1}}})"));
    // The entry for "s1" has nothing but firstSeen, which is too little to restore it. The
    // frontier stored beside it still comes back.
    ASSERT_TRUE(damaged.enrichedThrough);
    EXPECT_EQ(damaged.enrichedThrough->path, "/p/a.jsonl");
    EXPECT_TRUE(damaged.waitingHistory.empty());

    EXPECT_EQ(
        json::dump(fresh.toJson()),
        R"({"backfillComplete":false,"waiting":{"names":[],"folders":[]},"waitingHistory":{}})");
}

TEST(ClaudeIndexStateTest, RoundTrip) {
    ClaudeIndexState state;
    IngestCursor history;
    history.inode = 7;
    history.size = 100;
    history.byteOffset = 90;
    // The partial line is JSON cut off inside a string. Its open quote must survive being escaped
    // and read back within the state's own JSON.
    history.partialLine = bytesOf("{\"disp");
    // A quarter of a second has an exact binary form, so the restored date can be compared for
    // equality.
    history.modifiedAt = date::fromSecondsSince1970(1000.25);
    state.history = history;
    state.enrichedThrough =
        ClaudeIndexState::Frontier{date::fromSecondsSince1970(500), "/r/projects/-a/x.jsonl"};
    state.backfillComplete = true;
    state.waiting.names = {"x", "y"};
    state.waiting.folders = {"/r/projects/-b"};
    state.waitingHistory["s1"] = {"/Users/me/my project",
                                  date::fromSecondsSince1970(10),
                                  date::fromSecondsSince1970(20),
                                  {"/Users/me/my project", "/b"}};
    state.waitingHistory["s2"] = {std::nullopt, std::nullopt, date::fromSecondsSince1970(30), {}};
    IndexCursor cursor;
    std::string text = json::dump(state.toJson());
    cursor.providerState = bytesOf(text);
    EXPECT_EQ(ClaudeIndexState::restore(cursor), state);
    // Paths are kept as they are, never percent-encoded.
    EXPECT_NE(text.find(R"("workingDirectory":"/Users/me/my project")"), std::string::npos);
    // The missing folder and first time of "s2" are left out, which makes lastSeen its first key.
    EXPECT_NE(text.find(R"("s2":{"lastSeen":)"), std::string::npos);
}

TEST(ClaudeProjectFolderTest, Names) {
    // Slashes and dots both become hyphens, so different paths can share a name: "/a.b" and "/a-b"
    // both give "-a-b". A name therefore cannot be turned back into a path by itself, and home
    // needs a known working folder to start from.
    EXPECT_EQ(ClaudeProjectFolder::name("/Users/ana/my.app"), "-Users-ana-my-app");
    EXPECT_EQ(ClaudeProjectFolder::name("/"), "-");
    EXPECT_EQ(ClaudeProjectFolder::name("/a.b"), ClaudeProjectFolder::name("/a-b"));
    // A character outside the basic plane is two code units, so two hyphens.
    EXPECT_EQ(ClaudeProjectFolder::name("/x\U0001F600y\u00e9"), "-x--y-");

    // The slash and 199 letters make exactly 200 characters, the longest path whose name is kept
    // whole without a hash.
    std::string exact = "/" + std::string(199, 'a');
    EXPECT_EQ(ClaudeProjectFolder::name(exact), "-" + std::string(199, 'a'));
    // Longer paths keep 200 characters, then "-" and the path's 32-bit hash in base 36; a
    // negative hash counts by its magnitude.
    EXPECT_EQ(ClaudeProjectFolder::name("/" + std::string(200, 'a')),
              "-" + std::string(199, 'a') + "-b6ymvl");
    // This path has 250 characters. The name keeps the first 200, a hyphen and 199 letters, and
    // the hash stands for the full path.
    EXPECT_EQ(ClaudeProjectFolder::name("/" + std::string(249, 'b')),
              "-" + std::string(199, 'b') + "-3d6hoz");
}

TEST(ClaudeProjectFolderTest, HomeOfAWorkingFolder) {
    using P = std::filesystem::path;
    // The result is the working folder itself or the folder above it whose name equals the given
    // one. Here "docs" does not match, but its parent does.
    EXPECT_EQ(ClaudeProjectFolder::home("/Users/ana/site/docs", "-Users-ana-site"),
              P("/Users/ana/site"));
    EXPECT_EQ(ClaudeProjectFolder::home("/Users/ana/site/", "-Users-ana-site"),
              P("/Users/ana/site"));
    EXPECT_EQ(ClaudeProjectFolder::home("/Users/ana/site", "-Users-ana-site"),
              P("/Users/ana/site"));
    EXPECT_EQ(ClaudeProjectFolder::home("/a.b/c", "-a-b"), P("/a.b"));
    // The search goes up to and includes the root, whose name is a single hyphen.
    EXPECT_EQ(ClaudeProjectFolder::home("/a/b", "-"), P("/"));
    // When no folder on the way up matches there is no home. That also holds for a relative path,
    // where the way up does not end at a root.
    EXPECT_FALSE(ClaudeProjectFolder::home("/Users/ana/site", "-elsewhere"));
    EXPECT_FALSE(ClaudeProjectFolder::home("relative/path", "-elsewhere"));
}

} // namespace
} // namespace corvane::providers
