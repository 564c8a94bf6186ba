/*
 * Runs the transcript reader on files in a test home and checks the session, the prompts, the
 * artifacts, the health counts and the cursor it returns. A first read has no cursor and replaces
 * what was known. Later reads pass the returned cursor back, which holds the position and the
 * reader's own state, so appended lines can be read alone. Several tests append to a file, shorten
 * it or swap the stored state between two reads to see whether the reader continues or starts
 * over. Two recorded conversations stand beside transcripts built line by line, and the merging of
 * absorbed prompts is also tested directly.
 */
#include "ClaudeFixture.h"
#include "CorvaneProviders/ClaudeCode/ClaudeRecords.h"
#include "CorvaneProviders/ClaudeCode/ClaudeTranscriptState.h"

#include <gtest/gtest.h>

namespace corvane::providers {
namespace {

using testing::ClaudeHome;
using Mode = QueryChunk::Mode;

// These ids are the file names of the recorded transcripts without their extension, and the
// expected session keys are made from them.
const std::string recordedID = "85f731bf-478e-4d7b-a299-d8c1ccc922a1";
const std::string printedID = "d09912ea-c6b1-49e5-b763-e060a9c9bc61";

using testing::keyOf;

// Gives an empty list both when the session is not in the chunk and when it has no prompts. Tests
// that care about the difference look at the map itself.
std::vector<std::string> previews(const QueryChunk &chunk, const std::string &id) {
    std::vector<std::string> texts;
    auto found = chunk.queries.find(keyOf(id));
    if (found == chunk.queries.end())
        return texts;
    for (const auto &query : found->second)
        texts.push_back(query.previewText);
    return texts;
}

// One line of a user's prompt as the agent writes it.
std::string userLine(const std::string &content, const std::string &extra = "") {
    // The content goes in as raw JSON, so a plain text needs its own quotes. The extra fields land
    // beside "message", not inside it, and must begin with a comma. The newline at the end
    // completes the line.
    return R"({"type":"user","message":{"role":"user","content":)" + content + "}" + extra + "}\n";
}

// Holds the home and the path of the transcript last written. Reading uses that path, so a test
// must call readFresh or set the file before it calls read.
class ClaudeTranscriptTest : public ::testing::Test {
protected:
    // Writes a transcript of project folder "-p" and reads it from its start.
    std::optional<TranscriptRead> readFresh(const std::string &contents,
                                            const std::string &id = "t1") {
        // The path is remembered so that a later read with a cursor meets the same file after an
        // append. The id becomes the session's key, so several transcripts in one test need
        // different ids.
        file = home.write("projects/-p/" + id + ".jsonl", contents);
        return read(std::nullopt);
    }
    std::optional<TranscriptRead> read(const std::optional<IngestCursor> &cursor) {
        // The time is looked up at each read, because tests change the file in between. For a
        // missing file a default time is passed and the reader has to notice the loss itself.
        auto metadata = home.fileSystem->real.metadata(file);
        return home.provider().readTranscript(
            TranscriptFile{file, metadata ? metadata->modifiedAt : Date{}, std::nullopt}, cursor);
    }

    ClaudeHome home;
    std::filesystem::path file;
};

TEST_F(ClaudeTranscriptTest, RecordedInteractiveConversation) {
    home.copyFixtures();
    file = home.root() / "projects/-tmp-cfx-home-proj" / (recordedID + ".jsonl");
    auto result = read(std::nullopt);
    ASSERT_TRUE(result);
    const DiscoveredSession &session = result->session;
    EXPECT_EQ(session.key, keyOf(recordedID));
    EXPECT_EQ(session.providerSessionID, ProviderSessionID(recordedID));
    // The folder name "-tmp-cfx-home-proj" fits the working folder itself, so the project folder
    // and the working folder are the same here.
    EXPECT_EQ(session.workingDirectory, std::filesystem::path("/tmp/cfx/home/proj"));
    EXPECT_EQ(session.projectDirectory, std::filesystem::path("/tmp/cfx/home/proj"));
    EXPECT_EQ(session.transcriptPath, file);
    EXPECT_EQ(session.providerTitle, "Login work");
    EXPECT_EQ(session.gitBranch, "HEAD");
    EXPECT_EQ(session.origin, SessionOrigin::interactive);
    EXPECT_EQ(session.availability, SessionAvailability::ok);

    const QueryChunk &chunk = result->chunk;
    EXPECT_EQ(chunk.source.key, "claude:transcript:" + recordedID);
    EXPECT_EQ(chunk.source.kind, QuerySource::Kind::transcript);
    EXPECT_EQ(chunk.mode, Mode::replaceAll);
    auto prompts = chunk.queries.at(keyOf(recordedID));
    ASSERT_EQ(prompts.size(), 1u);
    // The preview is expected with "bug" and "see" run together and with its line break kept.
    EXPECT_TRUE(
        prompts[0].previewText.starts_with("fix the login bugsee this log pasted line 0\n"));
    EXPECT_EQ(prompts[0].searchText(), prompts[0].previewText);
    // With a single prompt, one timestamp serves as both the start and the last activity of the
    // session.
    EXPECT_EQ(session.createdAt, prompts[0].timestamp);
    EXPECT_EQ(session.lastActivityAt, *prompts[0].timestamp);
    // A full read names the session's artifacts even when there are none.
    EXPECT_EQ(chunk.artifacts.at(keyOf(recordedID)), std::vector<PublishedArtifact>{});

    // Records of kinds the reader does not use are counted, never errors.
    EXPECT_EQ(chunk.health.filesSeen, 1);
    EXPECT_EQ(chunk.health.linesFailedToDecode, 0);
    EXPECT_EQ(chunk.health.recordsSkippedByType,
              (std::map<std::string, std::int64_t>{{"agent-name", 1},
                                                   {"api-request-route", 2},
                                                   {"atis-latch", 2},
                                                   {"attachment", 1},
                                                   {"cost-state", 1},
                                                   {"file-history-snapshot", 1},
                                                   {"last-prompt", 1},
                                                   {"mode", 2},
                                                   {"permission-mode", 2}}));
    EXPECT_TRUE(chunk.health.notUnderstood.empty());

    auto state = ClaudeTranscriptState::restore(chunk.cursor);
    ASSERT_TRUE(state && state->tally);
    // The skipped records above add up to 13. Together with the one prompt they leave one of the
    // 15 lines that is in neither count.
    EXPECT_EQ(state->tally->lines, 15);
    EXPECT_EQ(state->tally->userRecords, 1);
    EXPECT_EQ(state->tally->version, "2.1.348");
}

TEST_F(ClaudeTranscriptTest, RecordedPrintRunIsAutomated) {
    home.copyFixtures();
    file = home.root() / "projects/-tmp-cfx-home-proj-app" / (printedID + ".jsonl");
    auto result = read(std::nullopt);
    ASSERT_TRUE(result);
    // The same reader marks a print run as automated, where the interactive recording above is
    // not.
    EXPECT_EQ(result->session.origin, SessionOrigin::automated);
    EXPECT_EQ(result->session.projectDirectory, std::filesystem::path("/tmp/cfx/home/proj/app"));
    EXPECT_EQ(previews(result->chunk, printedID), std::vector<std::string>{"what does main.c do"});
    EXPECT_EQ(result->chunk.health.recordsSkippedByType.at("assistant"), 1);
    // Queue operations are a kind the reader knows, so they do not show up among the skipped
    // records.
    EXPECT_EQ(result->chunk.health.recordsSkippedByType.count("queue-operation"), 0u);
}

TEST_F(ClaudeTranscriptTest, WorkingFolderComesFromTheLastPromptOrWhatStoodBefore) {
    // Three rules meet here. The folder of the system line before the first prompt is used only
    // until a prompt names one, the system line between the prompts is ignored, and the last
    // prompt wins with "/second".
    auto result = readFresh(R"({"type":"system","cwd":"/before"})"
                            "\n" +
                            userLine(R"("one")", R"(,"cwd":"/first")") +
                            R"({"type":"system","cwd":"/ignored"})"
                            "\n" +
                            userLine(R"("two")", R"(,"cwd":"/second","gitBranch":"main")"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->session.workingDirectory, std::filesystem::path("/second"));
    EXPECT_EQ(result->session.gitBranch, "main");

    // Without any prompt, the folder seen before stands.
    result = readFresh(R"({"type":"system","cwd":"/before"})"
                       "\n",
                       "t2");
    EXPECT_EQ(result->session.workingDirectory, std::filesystem::path("/before"));

    // An append pass with no prompt in it tells no folder.
    result = readFresh(userLine(R"("one")", R"(,"cwd":"/first")"), "t3");
    home.append("projects/-p/t3.jsonl", R"({"type":"system","cwd":"/later"})"
                                        "\n");
    // The cursor is past the prompt, so this pass sees the added system line alone and must not
    // take its folder.
    auto next = read(result->chunk.cursor);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->chunk.mode, Mode::append);
    EXPECT_FALSE(next->session.workingDirectory);
    // An append pass that found no artifacts leaves the session out of the map, whereas a full
    // read lists it with an empty vector. The missing key says that nothing new was seen, not that
    // the session has none.
    EXPECT_TRUE(next->chunk.artifacts.empty());
    EXPECT_TRUE(next->chunk.queries.empty());
}

TEST_F(ClaudeTranscriptTest, PromptsImagesAndWhatIsNoPrompt) {
    // Only the first two lines are prompts. After them come an interruption, a meta line, a
    // sidechain line, a tool result and a summary, then a line that is no JSON, a user line with a
    // message of the wrong type and a record without a type.
    auto result = readFresh(
        userLine(R"([{"type":"image"},{"type":"image"}])",
                 R"(,"timestamp":"2026-01-01T00:00:01Z")") +
        userLine(R"([{"type":"image"},{"type":"text","text":"look"}])") +
        userLine(R"("[Request interrupted by user]")", R"(,"timestamp":"2026-01-01T00:00:09Z")") +
        userLine(R"("meta text")", R"(,"isMeta":true)") +
        userLine(R"("side")", R"(,"isSidechain":true)") +
        userLine(R"([{"type":"tool_result","tool_use_id":"x","content":"ok"}])") +
        userLine(R"("summary")", R"(,"isCompactSummary":true)") + "{broken\n" +
        R"({"type":"user","message":"not an object"})" + "\n" + R"({"sessionId":"x"})" + "\n");
    ASSERT_TRUE(result);
    auto prompts = result->chunk.queries.at(keyOf("t1"));
    ASSERT_EQ(prompts.size(), 2u);
    // Two images without text give one placeholder in the preview and nothing to search for, so a
    // search does not match the placeholder. Where there is text, as in the second prompt, the
    // image adds nothing.
    EXPECT_EQ(prompts[0].previewText, "[image]");
    EXPECT_EQ(prompts[0].searchText(), "");
    EXPECT_EQ(prompts[1].previewText, "look");
    EXPECT_EQ(prompts[1].sequence, 1);
    const auto &health = result->chunk.health;
    // Four lines outside the sidechain are user records but no prompts, and only two of them are
    // counted as not being a query.
    EXPECT_EQ(health.recordsSkippedByType,
              (std::map<std::string, std::int64_t>{
                  {"user:not-a-query", 2}, {"user:sidechain", 1}, {"«no type»", 1}}));
    // The broken line and the user line whose message is a string both fail. Only the second can
    // be recognised as a user line, which is why the tally below has one failure and not two.
    EXPECT_EQ(health.linesFailedToDecode, 2);
    // The excluded prompt's time still counts.
    EXPECT_EQ(result->session.lastActivityAt,
              *ClaudeTranscriptRecord::dateFromISO8601("2026-01-01T00:00:09Z"));
    auto state = ClaudeTranscriptState::restore(result->chunk.cursor);
    EXPECT_EQ(state->tally->userLinesFailed, 1);
    // The seven records are the two prompts and the five user lines after them, the sidechain line
    // included. The user line that failed is not among them.
    EXPECT_EQ(state->tally->userRecords, 7);
}

TEST_F(ClaudeTranscriptTest, Titles) {
    // A clear command is stored as an ordinary user line whose text holds the command's tag.
    const std::string clear = userLine(R"("<command-name>/clear</command-name>")");
    auto custom = [](const std::string &title) {
        return R"({"type":"custom-title","customTitle":")" + title + "\"}\n";
    };
    // Writes and reads a separate transcript per id, so no title can leak from one case into the
    // next.
    auto title = [&](const std::string &contents, const std::string &id) {
        return readFresh(contents, id)->session.providerTitle;
    };
    EXPECT_EQ(title(custom("Fix login") + userLine(R"("go")"), "a"), "Fix login");
    // The same title after the clear is a carry-over from the conversation before and gives no
    // title; the next case shows that a different one does.
    EXPECT_EQ(title(custom("Fix login") + clear + custom("Fix login"), "b"), std::nullopt);
    EXPECT_EQ(title(custom("Fix login") + clear + custom("Fix logout"), "c"), "Fix logout");
    EXPECT_EQ(title(custom("A") + custom("B") + userLine(R"("go")") +
                        R"({"type":"ai-title","aiTitle":"C"})" + "\n",
                    "d"),
              "B");
    EXPECT_EQ(title(R"({"type":"ai-title","aiTitle":"C"})"
                    "\n",
                    "e"),
              "C");
    // A title stays held until a prompt ends the opening, so a file with nothing else has none.
    EXPECT_EQ(title(custom("Only opening"), "f"), std::nullopt);
    // Meta and sidechain lines ahead of the first real prompt must not cost the opening title.
    EXPECT_EQ(title(custom("Kept") + userLine(R"("m")", R"(,"isMeta":true)") +
                        userLine(R"("s")", R"(,"isSidechain":true)") + userLine(R"("go")"),
                    "g"),
              "Kept");

    // The title survives later passes through the cursor.
    auto first = readFresh(custom("Named") + userLine(R"("go")"), "h");
    home.append("projects/-p/h.jsonl", userLine(R"("more")"));
    // The appended line holds no title record, so "Named" can only come from the state in the
    // cursor.
    auto next = read(first->chunk.cursor);
    EXPECT_EQ(next->session.providerTitle, "Named");
}

TEST_F(ClaudeTranscriptTest, AbsorbedPromptsAndBridgeSessions) {
    // Builds the record of a prompt that was taken in while the agent was working. It is a queue
    // removal with this reason, and its text stands in the record itself.
    auto absorbed = [](const std::string &text) {
        return R"({"type":"queue-operation","operation":"remove","reason":"absorbed_mid_turn","content":")" +
               text + R"(","timestamp":"2026-01-01T00:00:05Z"})" + "\n";
    };
    // Of the queue records only "late thought" becomes a prompt. "two" repeats the user line just
    // before, the enqueue operation does not deliver a prompt, and the sidechain removal is
    // counted as skipped.
    auto result = readFresh(
        userLine(R"("one")") + userLine(R"("two")") + absorbed("late thought") + absorbed("two") +
        R"({"type":"queue-operation","operation":"enqueue","content":"x"})"
        "\n" +
        R"({"type":"queue-operation","operation":"remove","reason":"absorbed_mid_turn","content":"side","isSidechain":true})"
        "\n" +
        userLine(R"("three")") +
        R"({"type":"bridge-session","bridgeSessionId":"cse_first"})"
        "\n"
        R"({"type":"bridge-session","bridgeSessionId":"session_second"})"
        "\n"
        R"({"type":"bridge-session","bridgeSessionId":"cse_"})"
        "\n");
    ASSERT_TRUE(result);
    auto prompts = result->chunk.queries.at(keyOf("t1"));
    std::vector<std::string> texts;
    for (const auto &prompt : prompts)
        texts.push_back(prompt.previewText);
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "late thought", "three"}));
    // The absorbed prompt takes the place it has in the file, after two prompts, and moves "three"
    // from sequence 2 to 3.
    EXPECT_EQ(prompts[2].sequence, 2);
    EXPECT_EQ(prompts[3].sequence, 3);
    EXPECT_EQ(prompts[2].timestamp,
              ClaudeTranscriptRecord::dateFromISO8601("2026-01-01T00:00:05Z"));
    // The conversation id is the bridge id without its prefix, and the last usable one wins. The
    // final record has nothing after "cse_", so it does not replace "second".
    EXPECT_EQ(result->session.conversationID, "second");
    // The absorbed prompts have the only timestamps in this file, so their time becomes the start
    // of the session.
    EXPECT_EQ(result->session.createdAt, prompts[2].timestamp);
    EXPECT_EQ(result->chunk.health.recordsSkippedByType,
              (std::map<std::string, std::int64_t>{{"queue-operation:sidechain", 1}}));
}

TEST(ClaudeMergingTest, AbsorbedPromptsTakeTheirPlaces) {
    std::vector<UserQuery> prompts{UserQuery(0, "a"), UserQuery(1, "b"), UserQuery(2, "c")};
    // The third value is the number of prompts that stand before the absorbed one, and the list
    // need not be in that order. "y" at 0 comes first and "x" at 3 comes last. The others drop
    // out: "a" repeats a prompt, the second "y" repeats an absorbed text, 9 lies beyond the three
    // prompts, and the command tag is no prompt.
    std::vector<AbsorbedPrompt> absorbed{
        {"x", std::nullopt, 3}, {"a", std::nullopt, 1}, {"y", std::nullopt, 0},
        {"y", std::nullopt, 2}, {"z", std::nullopt, 9}, {"<command-name>", std::nullopt, 1}};
    auto merged = ClaudeCodeProvider::merging(absorbed, prompts);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        texts.push_back(merged[i].previewText);
        // Inserting shifts the prompts, so they are numbered anew from zero. "a" moves from 0 to
        // 1.
        EXPECT_EQ(merged[i].sequence, static_cast<std::int64_t>(i));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"y", "a", "b", "c", "x"}));
    EXPECT_EQ(ClaudeCodeProvider::merging({}, prompts), prompts);
}

TEST_F(ClaudeTranscriptTest, FreshStartsAndOddCursors) {
    auto first = readFresh(userLine(R"("one")") + userLine(R"("two")"));
    ASSERT_TRUE(first);
    // Replaced by a shorter file: read again from its start with a fresh state.
    home.folder.replace(".claude/projects/-p/t1.jsonl", R"({"type":"system"})"
                                                        "\n");
    // The old cursor lies beyond the end of the shorter file, so it cannot be continued from.
    auto replaced = read(first->chunk.cursor);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->chunk.mode, Mode::replaceAll);
    EXPECT_EQ(replaced->chunk.health.sessionsWithoutQueries, 1);
    // The count starts again with the new file: one line, not the two from before plus one.
    EXPECT_EQ(ClaudeTranscriptState::restore(replaced->chunk.cursor)->tally->lines, 1);

    // A cursor whose state this reader does not know is read from the first byte.
    home.append("projects/-p/t1.jsonl", userLine(R"("three")"));
    // The position in this cursor still fits the file; only the state is replaced. That alone has
    // to send the reader back to the start.
    IngestCursor foreign = replaced->chunk.cursor.withProviderState(testing::bytesOf("[1]"));
    auto reread = read(foreign);
    EXPECT_EQ(reread->chunk.mode, Mode::replaceAll);
    EXPECT_EQ(previews(reread->chunk, "t1"), std::vector<std::string>{"three"});

    // No times at all: the file's time stands for the last activity.
    testing::setModified(file, 1234);
    auto untimed = read(std::nullopt);
    EXPECT_FALSE(untimed->session.createdAt);
    EXPECT_EQ(untimed->session.lastActivityAt, date::fromSecondsSince1970(1234));

    // A transcript that is gone gives no result at all, not an empty one.
    std::filesystem::remove(file);
    EXPECT_FALSE(read(std::nullopt));
}

TEST_F(ClaudeTranscriptTest, OwnFoldersMakeConversationsAutomated) {
    // Conversations whose project folder is one of the app's own are not the user's work and must
    // come out as automated.
    home.context->ownFolders = {"/Users/me/Library/Corvane/Console"};
    auto result = readFresh(
        userLine(R"("go")", R"(,"cwd":"/users/me/library/corvane/console/sub","entrypoint":"cli")"),
        "t1");
    // The project folder is what the test takes, and here none can be found.
    EXPECT_FALSE(result->session.projectDirectory);
    EXPECT_EQ(result->session.origin, SessionOrigin::interactive);

    // Now the folder name fits the parent of "sub", so the project folder is found. It is one of
    // the own folders, and that outweighs the entrypoint "cli", which gave an interactive session
    // above.
    file = home.write("projects/-Users-me-Library-Corvane-Console/t2.jsonl",
                      userLine(R"("go")", R"(,"cwd":"/Users/me/Library/Corvane/Console/sub",)"
                                          R"("entrypoint":"cli")"));
    auto own = read(std::nullopt);
    EXPECT_EQ(own->session.projectDirectory,
              std::filesystem::path("/Users/me/Library/Corvane/Console"));
    EXPECT_EQ(own->session.origin, SessionOrigin::automated);
}

TEST_F(ClaudeTranscriptTest, PublishedPagesAndFormatNotices) {
    // An assistant line that asks to publish a page. It also carries the version that the notice
    // below must name.
    auto call = [](const std::string &id) {
        return R"({"type":"assistant","version":"2.2.0","message":{"content":[{"type":"tool_use","id":")" +
               id + R"(","name":"Artifact","input":{"action":"publish"}}]}})" + "\n";
    };
    // The answer to a tool call comes back in a user line and is matched to the call by its id.
    auto result = [](const std::string &id, bool error) {
        return userLine(R"([{"type":"tool_result","tool_use_id":")" + id + R"(","is_error":)" +
                        (error ? "true" : "false") + "}]");
    };
    // What was published stands in a field beside the message, and the title and the time of the
    // artifact are taken from this line.
    auto page = userLine(
        R"("published")",
        R"(,"timestamp":"2026-01-01T00:00:00Z","toolUseResult":{"url":"https://claude.ai/p/1","title":"Plan","created_from_type":true})");
    auto withPage = readFresh(userLine(R"("go")") + call("a") + result("a", false) + page);
    ASSERT_TRUE(withPage);
    auto artifacts = withPage->chunk.artifacts.at(keyOf("t1"));
    ASSERT_EQ(artifacts.size(), 1u);
    EXPECT_EQ(artifacts[0].title, "Plan");
    EXPECT_EQ(artifacts[0].publishedAt,
              ClaudeTranscriptRecord::dateFromISO8601("2026-01-01T00:00:00Z"));
    // One publish and one page that was read leave nothing to report.
    EXPECT_TRUE(withPage->chunk.health.notUnderstood.empty());

    // Four calls succeed but for "d", which fails and is not counted. That leaves 3 publishes
    // without a page the reader could find, enough for a notice.
    auto unread = readFresh(userLine(R"("go")") + call("a") + call("b") + call("c") + call("d") +
                                result("a", false) + result("b", false) + result("c", false) +
                                result("d", true),
                            "t2");
    ASSERT_EQ(unread->chunk.health.notUnderstood.size(), 1u);
    const UnreadTranscript &notice = unread->chunk.health.notUnderstood[0];
    EXPECT_EQ(notice.path, file);
    EXPECT_EQ(notice.version, "2.2.0");
    EXPECT_EQ(notice.problem,
              "none of the 3 pages a transcript published with the Artifact tool could be read");

    std::string noPrompts;
    // Twenty lines without a prompt are enough for the notice; the tally test shows that 19 are
    // not.
    for (int i = 0; i < 20; ++i)
        noPrompts += R"({"type":"system"})"
                     "\n";
    auto empty = readFresh(noPrompts, "t3");
    ASSERT_EQ(empty->chunk.health.notUnderstood.size(), 1u);
    EXPECT_EQ(empty->chunk.health.notUnderstood[0].problem,
              "none of the 20 lines in a transcript is a prompt or a reply Corvane can find");

    // A state of the older, title-only form keeps no tally, so it reports nothing.
    IngestCursor older = empty->chunk.cursor.withProviderState(
        testing::bytesOf(R"({"isPastOpening":false,"openedByClear":false})"));
    home.append("projects/-p/t3.jsonl", R"({"type":"system"})"
                                        "\n");
    // The position is kept and only the new line is read. The file now has 21 lines and no prompt,
    // so a tally carried along would have led to a notice again.
    auto continued = read(older);
    EXPECT_EQ(continued->chunk.mode, Mode::append);
    EXPECT_TRUE(continued->chunk.health.notUnderstood.empty());
}

} // namespace
} // namespace corvane::providers
