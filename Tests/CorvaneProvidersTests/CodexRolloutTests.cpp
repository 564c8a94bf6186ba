/*
 * Writes small rollout trees into a temporary folder and checks how CodexProvider lists them,
 * finds session names, and reads headers, prompts and conversation turns. Free functions build
 * single JSON lines ending in a newline; the fixture stores them by day under sessions and points
 * CODEX_HOME at its folder. The provider and the test share one FaultyFileSystem, so a test can
 * make a chosen path fail. Reading is incremental: the cursor from one result goes into the next
 * call, which then reports only what was appended.
 */
#include "CodexTestSupport.h"
#include "MirrorLikeFileSystem.h"

#include "CorvaneProviders/Codex/CodexProvider.h"

#include "model/CorvaneError.h"
#include "model/Json.h"

using namespace codex_test;

namespace {

// Both have the 36-character form that idFromFileName accepts at the end of a name.
const std::string idA = "0199a000-0000-7000-8000-00000000000a";
const std::string idB = "0199b000-0000-7000-8000-00000000000b";

// Source and extra are inserted as raw JSON: a text source brings its own quotes, and extra begins
// with a comma because it follows the last payload member. The line is stamped 10:00:01 and the
// payload 10:00:00.500, so a test can tell which of the two became the creation time.
std::string rolloutHeader(const std::string &id, const std::string &source = R"("cli")",
                          const std::string &extra = "") {
    return R"({"timestamp":"2025-03-01T10:00:01Z","type":"session_meta","payload":{"id":")" + id +
           R"(","timestamp":"2025-03-01T10:00:00.500Z","cwd":"/work/project","source":)" + source +
           R"(,"cli_version":"0.177.3")" + extra + "}}\n";
}
// Dumping the text as JSON adds quotes and escapes, so a prompt with line breaks still takes one
// line of the file.
std::string userMessage(const std::string &text, const std::string &timestamp) {
    return R"({"timestamp":")" + timestamp +
           R"(","type":"event_msg","payload":{"type":"user_message","message":)" +
           Json(text).dump() + "}}\n";
}
// The other form in which a rollout carries a prompt. Prompts of both forms share one numbering.
std::string itemCompleted(const std::string &text, const std::string &timestamp) {
    return R"({"timestamp":")" + timestamp +
           R"(","type":"event_msg","payload":{"type":"item_completed","item":{"type":"UserMessage","content":[{"type":"text","text":)" +
           Json(text).dump() + "}]}}}\n";
}
// The lines that turns() reads. For readRollout they are no prompts: it takes those from event
// lines and counts these as skipped.
std::string message(const std::string &role, const std::string &text,
                    const std::string &timestamp = "2025-03-01T10:00:05Z") {
    return R"({"timestamp":")" + timestamp +
           R"(","type":"response_item","payload":{"type":"message","role":")" + role +
           R"(","content":[{"type":")" + (role == "user" ? "input_text" : "output_text") +
           R"(","text":)" + Json(text).dump() + "}]}}\n";
}

// The identity has to stand directly before the extension, as that is where it is looked for.
std::string rolloutName(const std::string &id) {
    return "rollout-2025-03-01T10-00-00-" + id + ".jsonl";
}

class CodexRolloutTest : public ::testing::Test {
protected:
    CodexRolloutTest()
        : fileSystem(std::make_shared<FaultyFileSystem>()),
          codex(makeContext({.environment = {{"CODEX_HOME", folder.path().string()}},
                             .home = "/home/nobody",
                             .fileSystem = fileSystem})) {}

    // The same id and day give the same path, so a second call replaces the earlier contents;
    // several tests rely on this.
    std::filesystem::path rollout(const std::string &id, const std::string &contents,
                                  const std::string &day = "2025/03/01") {
        return writeFile(folder.path() / "sessions" / day / rolloutName(id), contents);
    }
    // Takes time and size anew from the file system, so call it again after appending, or the
    // reader is handed the old size. The file must exist, since the metadata is dereferenced at
    // once.
    CodexProvider::RolloutFile file(const std::filesystem::path &url) {
        auto metadata = *fileSystem->metadata(url);
        return {url, metadata.modifiedAt, metadata.size};
    }
    std::vector<std::string> names(const std::vector<CodexProvider::RolloutFile> &files) {
        std::vector<std::string> result;
        for (const auto &file : files)
            result.push_back(file.url.filename().string());
        return result;
    }
    // Puts the sequence number before the text, as in "0 first", so one comparison covers wording,
    // order and numbering. The session keys are dropped; tests that care about them look at the
    // chunk.
    std::vector<std::string> prompts(const QueryChunk &chunk) {
        std::vector<std::string> result;
        for (const auto &[key, queries] : chunk.queries) {
            for (const UserQuery &query : queries)
                result.push_back(std::to_string(query.sequence) + " " + query.previewText);
        }
        return result;
    }

    // The order of these members matters: they are initialised as declared, and the provider's
    // context uses both the folder and the file system, so the provider must come last.
    TemporaryFolder folder;
    std::shared_ptr<FaultyFileSystem> fileSystem;
    CodexProvider codex;
};

} // namespace

TEST(CodexProviderTests, IdentityFromTheFileName) {
    struct Case {
        std::string name;
        std::optional<std::string> id;
    };
    // The identity must be the last 36 characters before the extension. It is returned as written,
    // upper case included, and the extension itself does not matter. A run of 36 x has the length
    // but not the form, and a trailing -extra pushes the identity out of its place.
    std::vector<Case> cases{
        {rolloutName(idA), idA},
        {"rollout-x-0199A000-0000-7000-8000-00000000000A.jsonl",
         "0199A000-0000-7000-8000-00000000000A"},
        {idA + ".lock", idA},
        {"rollout-" + std::string(36, 'x') + ".jsonl", std::nullopt},
        {"short.jsonl", std::nullopt},
        {"rollout-0199a000-0000-7000-8000-00000000000a-extra.jsonl", std::nullopt},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(CodexProvider::idFromFileName("/s/" + test.name), test.id);
    }
}

TEST_F(CodexRolloutTest, ListsRolloutsThreeLevelsDownNewestFirst) {
    auto a = writeFile(folder.path() / "sessions/2025/03/01/a.jsonl", "");
    auto b = writeFile(folder.path() / "sessions/2025/03/01/b.jsonl", "");
    // At the right depth but with another extension, so it must not be listed.
    writeFile(folder.path() / "sessions/2025/03/01/c.txt", "");
    auto newest = writeFile(folder.path() / "sessions/2025/02/28/n.jsonl", "");
    auto old = writeFile(folder.path() / "sessions/2024/12/31/o.jsonl", "");
    // Files at the wrong depth.
    writeFile(folder.path() / "sessions/top.jsonl", "");
    writeFile(folder.path() / "sessions/2025/year.jsonl", "");
    writeFile(folder.path() / "sessions/2025/03/month.jsonl", "");
    // One level below the day folder, where the listing no longer looks.
    writeFile(folder.path() / "sessions/2025/03/01/deeper/d.jsonl", "x");
    // The times are 1000 for a and b, 2000 for n and 10 for o, so the order is n, b, a, o. The tie
    // between a and b is settled by name, the later one first. The folder dates do not decide, as
    // n lies in an earlier month than a and b.
    setModified(a, 1000);
    setModified(b, 1000);
    setModified(newest, 2000);
    setModified(old, 10);

    auto listing = codex.rolloutListing();
    EXPECT_EQ(names(listing.files),
              (std::vector<std::string>{"n.jsonl", "b.jsonl", "a.jsonl", "o.jsonl"}));
    EXPECT_EQ(listing.files[1],
              (CodexProvider::RolloutFile{b, date::fromSecondsSince1970(1000), 0}));
    // Files in the wrong place are simply passed over; they do not count as trouble in reading.
    EXPECT_TRUE(listing.unsure.empty());
    EXPECT_TRUE(listing.unlisted.empty());
}

TEST_F(CodexRolloutTest, FilesWhereFoldersShouldBeArePassedOverWhicheverPortTellsIt) {
    writeFile(folder.path() / "sessions/2025/03/01/a.jsonl", "");
    writeFile(folder.path() / "sessions/top.jsonl", "");
    writeFile(folder.path() / "sessions/2025/03/month.jsonl", "");
    // Looks at the same tree through a different file system. However each of them answers when a
    // file is listed as if it were a folder, the provider must not report that as an unlisted
    // folder.
    CodexProvider mirrored(makeContext(
        {.environment = {{"CODEX_HOME", folder.path().string()}},
         .home = "/home/nobody",
         .fileSystem = std::make_shared<corvane::providers::testing::MirrorLikeFileSystem>()}));
    for (const CodexProvider *provider : {&codex, &mirrored}) {
        auto listing = provider->rolloutListing();
        EXPECT_EQ(names(listing.files), std::vector<std::string>{"a.jsonl"});
        EXPECT_TRUE(listing.unlisted.empty());
    }
}

TEST_F(CodexRolloutTest, FoldersAndFilesThatCannotBeReadAreReported) {
    writeFile(folder.path() / "sessions/2025/03/01/a.jsonl", "");
    auto unsure = writeFile(folder.path() / "sessions/2025/03/01/b.jsonl", "");
    writeFile(folder.path() / "sessions/2025/03/02/c.jsonl", "");
    auto day = folder.path() / "sessions/2025/03/02";
    // The two failures are reported differently. A folder that cannot be listed is named itself,
    // since its files are unknown, while a file without metadata is named as unsure. Neither stops
    // the listing, so a.jsonl still comes through.
    fileSystem->failListing(day);
    fileSystem->failMetadata(unsure);

    auto listing = codex.rolloutListing();
    EXPECT_EQ(names(listing.files), std::vector<std::string>{"a.jsonl"});
    EXPECT_EQ(listing.unsure, std::vector<std::filesystem::path>{unsure});
    EXPECT_EQ(listing.unlisted, std::vector<std::filesystem::path>{day});

    // No sessions folder at all: nothing, and nothing unlisted.
    CodexProvider elsewhere(
        makeContext({.environment = {{"CODEX_HOME", (folder.path() / "none").string()}}}));
    auto empty = elsewhere.rolloutListing();
    EXPECT_TRUE(empty.files.empty() && empty.unsure.empty() && empty.unlisted.empty());
}

TEST_F(CodexRolloutTest, SessionNameIndex) {
    auto index = folder.path() / "session_index.jsonl";
    // With no index file yet the map is empty but present, unlike the empty optional a failed read
    // gives at the end of this test.
    EXPECT_EQ(CodexProvider::names(codex.threadIndex()), (std::map<std::string, std::string>{}));
    auto none = CodexProvider::namesAdded(std::nullopt, codex.threadIndex());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->threads.empty());
    // There is no file to hold a place in, so the next call begins without a cursor again.
    EXPECT_FALSE(none->cursor);

    // Five lines: a name for A, one that is not JSON, an empty name for B, a new name for A, and a
    // line for B that breaks off without a newline. The later name of A wins and keeps its blanks.
    // Neither the empty name nor the broken line gives B a name.
    writeFile(index, R"({"id":")" + idA +
                         R"(","thread_name":"first","updated_at":"t"})"
                         "\n"
                         "not json\n"
                         R"({"id":")" +
                         idB +
                         R"(","thread_name":""})"
                         "\n"
                         R"({"id":")" +
                         idA +
                         R"(","thread_name":" renamed "})"
                         "\n"
                         R"({"id":")" +
                         idB + R"(","thread_name":"half)");
    EXPECT_EQ(CodexProvider::names(codex.threadIndex()),
              (std::map<std::string, std::string>{{idA, " renamed "}}));

    auto first = CodexProvider::namesAdded(std::nullopt, codex.threadIndex());
    ASSERT_TRUE(first && first->cursor);
    EXPECT_EQ(first->threads, std::set<std::string>{idA});
    std::string text = R"({"id":")" + idB + R"(","thread_name":"half)";
    // The cursor stops before the unfinished line, at the file size less the length of that tail,
    // so the tail is read again once it is complete. The size it records is still that of the
    // whole file.
    EXPECT_EQ(first->cursor->byteOffset, std::filesystem::file_size(index) - text.size());
    EXPECT_EQ(first->cursor->size, std::filesystem::file_size(index));

    // Completes the broken line. Only now does B count as named, and A is not reported again
    // because its lines lie before the cursor.
    appendFile(index, "\"}\n");
    auto second = CodexProvider::namesAdded(first->cursor, codex.threadIndex());
    ASSERT_TRUE(second && second->cursor);
    EXPECT_EQ(second->threads, std::set<std::string>{idB});
    EXPECT_EQ(second->cursor->byteOffset, std::filesystem::file_size(index));

    // Replaced by another file: read from its start.
    auto replacement = writeFile(folder.path() / "new-index", R"({"id":"x","thread_name":"y"})"
                                                              "\n");
    // Puts a different and shorter file under the same path, so the old offset no longer points at
    // anything in it.
    std::filesystem::rename(replacement, index);
    auto third = CodexProvider::namesAdded(second->cursor, codex.threadIndex());
    ASSERT_TRUE(third);
    EXPECT_EQ(third->threads, std::set<std::string>{"x"});

    // A failed read must stay distinct from a missing index: it gives no map at all, so it cannot
    // be mistaken for an index in which no thread has a name.
    fileSystem->failReads(index);
    EXPECT_EQ(codex.threadIndex().kind, CodexProvider::ThreadIndex::Kind::unknown);
    EXPECT_FALSE(CodexProvider::names(codex.threadIndex()));
    EXPECT_FALSE(CodexProvider::namesAdded(std::nullopt, codex.threadIndex()));
}

TEST_F(CodexRolloutTest, HeadersFromTheFirstLine) {
    auto bigFirst = rollout(
        idA, rolloutHeader(idA, R"("cli")", R"(,"pad":")" + std::string(40 * 1024, 'p') + "\"") +
                 userMessage("hi", "2025-03-01T10:00:02Z"));
    // The padding makes the first line longer than 40 KiB, so a reader that took only a small
    // piece of the file would cut the header short.
    auto header40 = codex.readHeader(file(bigFirst), {{idA, "Named"}});
    ASSERT_TRUE(header40);
    EXPECT_EQ(header40->key.rawValue(), "codex:" + idA);
    EXPECT_EQ(header40->providerSessionID.rawValue, idA);
    EXPECT_EQ(header40->workingDirectory, std::filesystem::path("/work/project"));
    EXPECT_EQ(header40->transcriptPath, bigFirst);
    EXPECT_EQ(header40->providerTitle, "Named");
    // The payload's own time wins over the time of the line, which is half a second later.
    EXPECT_EQ(header40->createdAt, CodexDates::date("2025-03-01T10:00:00.500Z"));
    // A header says nothing about later lines, so the file's modification time is used;
    // readRollout takes the newest time found in the lines instead.
    EXPECT_EQ(header40->lastActivityAt, file(bigFirst).modifiedAt);
    EXPECT_EQ(header40->origin, SessionOrigin::interactive);
    EXPECT_EQ(header40->availability, SessionAvailability::ok);
    EXPECT_FALSE(header40->projectDirectory || header40->gitBranch || header40->conversationID);

    // A first line of 1.5 MiB in a 2 MiB file.
    auto huge = rollout(
        idB, rolloutHeader(idB, R"("cli")", R"(,"pad":")" + std::string(1536 * 1024, 'p') + "\"") +
                 std::string(512 * 1024, ' ') + "\n");
    // The header itself is well formed; its line is just too long. The limit lies somewhere
    // between the 40 KiB accepted above and the 1.5 MiB refused here, and beyond it both calls
    // give nothing.
    EXPECT_FALSE(codex.readSessionMeta(huge));
    EXPECT_FALSE(codex.readHeader(file(huge), {}));

    // No payload: the identity from the file name, the time from the line.
    auto bare = rollout(idB, R"({"timestamp":"2025-03-01T09:00:00Z","type":"session_meta"})");
    // The only line of this file has no newline at its end and still counts as the first line.
    auto bareHeader = codex.readHeader(file(bare), {});
    ASSERT_TRUE(bareHeader);
    EXPECT_EQ(bareHeader->providerSessionID.rawValue, idB);
    EXPECT_EQ(bareHeader->createdAt, CodexDates::date("2025-03-01T09:00:00Z"));
    EXPECT_EQ(bareHeader->origin, SessionOrigin::unknown);

    struct Case {
        std::string contents;
        bool hasMeta;
    };
    // Tells two reasons for a missing header apart. An empty file or an event in first place has
    // no meta to read. A sub-agent's thread has readable meta, but a parent thread or a subagent
    // source makes readHeader turn it down.
    std::vector<Case> noHeader{
        {"", false},
        {userMessage("hi", "2025-03-01T10:00:02Z"), false},
        {rolloutHeader(idA, R"("cli")", R"(,"parent_thread_id":"p")"), true},
        {rolloutHeader(idA, R"({"subagent":{"thread_spawn":{}}})"), true},
    };
    for (const Case &test : noHeader) {
        SCOPED_TRACE(test.contents);
        auto url = rollout(idA, test.contents);
        EXPECT_EQ(codex.readSessionMeta(url).has_value(), test.hasMeta);
        EXPECT_FALSE(codex.readHeader(file(url), {}));
    }
}

TEST_F(CodexRolloutTest, ReadsTheRecordedRollout) {
    std::filesystem::path recorded =
        fixtures() + "/Codex/home/sessions/2026/12/16/"
                     "rollout-2026-12-16T20-45-28-01a2809a-403d-7a73-bf0f-fa5daa2fa93f.jsonl";
    // The recording lies outside the provider's own root, so this also shows that the path handed
    // in is read as given.
    auto read = codex.readRollout(file(recorded), {}, std::nullopt);
    ASSERT_TRUE(read && read->session);
    const DiscoveredSession &session = *read->session;
    EXPECT_EQ(session.providerSessionID.rawValue, "01a2809a-403d-7a73-bf0f-fa5daa2fa93f");
    EXPECT_EQ(session.origin, SessionOrigin::automated);
    EXPECT_EQ(session.workingDirectory, std::filesystem::path("/work/wt/codex/.cache/proj"));
    EXPECT_EQ(session.createdAt, CodexDates::date("2026-12-16T20:45:28.852Z"));
    EXPECT_EQ(session.lastActivityAt, *CodexDates::date("2026-12-16T20:45:34.779Z"));

    const QueryChunk &chunk = read->chunk;
    EXPECT_EQ(chunk.source.key, "codex:rollout:" + recorded.filename().string());
    // Without a cursor the chunk stands for the whole file and replaces what was known of it; with
    // one it is appended.
    EXPECT_EQ(chunk.mode, QueryChunk::Mode::replaceAll);
    EXPECT_EQ(prompts(chunk), std::vector<std::string>{"0 Say hello in one word"});
    EXPECT_EQ(chunk.queries.begin()->first, session.key);
    // An offset equal to the file size means the last line was complete and has been consumed.
    EXPECT_EQ(chunk.cursor.byteOffset, std::filesystem::file_size(recorded));
    EXPECT_EQ(chunk.health.filesSeen, 1);
    EXPECT_EQ(chunk.health.linesFailedToDecode, 0);
    EXPECT_EQ(chunk.health.sessionsWithoutQueries, 0);
    EXPECT_TRUE(chunk.health.notUnderstood.empty());
    // at() throws for a missing key, so a type that was not counted fails the test instead of
    // reading as zero.
    EXPECT_EQ(chunk.health.recordsSkippedByType.at("event_msg:task_started"), 1);
    EXPECT_EQ(chunk.health.recordsSkippedByType.at("event_msg:turn_aborted"), 1);
    EXPECT_GE(chunk.health.recordsSkippedByType.at("response_item"), 1);
    // The header was understood and used, so it must not be counted among the skipped records.
    EXPECT_FALSE(chunk.health.recordsSkippedByType.contains("session_meta"));
}

TEST_F(CodexRolloutTest, PromptsAndWhatIsSkipped) {
    auto url = rollout(
        idA,
        rolloutHeader(idA) + userMessage("first", "2025-03-01T10:00:02Z") +
            userMessage("/clear", "2025-03-01T10:00:03Z") +
            itemCompleted("second\n", "2025-03-01T10:00:04Z") +
            R"({"timestamp":"2025-03-01T10:00:09Z","type":"event_msg","payload":{"type":"agent_message","message":"ok"}})"
            "\n"
            R"({"type":"event_msg","payload":{"message":"x"}})"
            "\n"
            R"({"type":"event_msg","payload":{"type":"item_completed"}})"
            "\n"
            R"({"type":"event_msg","payload":{"type":"user_message"}})"
            "\n"
            R"({"payload":{}})"
            "\n"
            "not json\n" +
            message("user", "typed"));
    auto read = codex.readRollout(file(url), {{idA, "Title"}}, std::nullopt);
    ASSERT_TRUE(read && read->session);
    // The slash command takes no number, so the next prompt gets 1 although it comes in the item
    // form. Its trailing newline is kept.
    EXPECT_EQ(prompts(read->chunk), (std::vector<std::string>{"0 first", "1 second\n"}));
    EXPECT_EQ(read->chunk.queries.begin()->second[0].timestamp,
              CodexDates::date("2025-03-01T10:00:02Z"));
    EXPECT_EQ(read->session->providerTitle, "Title");
    // This is the time of the agent's message. Skipped lines count towards the activity too, and
    // the latest time wins rather than the last line, which is stamped 10:00:05.
    EXPECT_EQ(read->session->lastActivityAt, *CodexDates::date("2025-03-01T10:00:09Z"));
    const ParseHealth &health = read->chunk.health;
    // The line that is not JSON is counted here and does not appear in the map below.
    EXPECT_EQ(health.linesFailedToDecode, 1);
    // The command /clear is filed as not-a-query and a payload without a type as a question mark.
    // Events that lack their item or message are filed under their own type, and a line without a
    // type has an entry of its own. The typed response item is skipped as well, or a prompt would
    // be counted twice.
    EXPECT_EQ(health.recordsSkippedByType,
              (std::map<std::string, std::int64_t>{{"event_msg:not-a-query", 1},
                                                   {"event_msg:agent_message", 1},
                                                   {"event_msg:?", 1},
                                                   {"event_msg:item_completed", 1},
                                                   {"event_msg:user_message", 1},
                                                   {"«no type»", 1},
                                                   {"response_item", 1}}));

    // Continued from the cursor: a header met again is an ordinary skipped line, and the
    // session is told only by its file.
    appendFile(url, rolloutHeader(idA) + userMessage("third", "2025-03-01T11:00:00Z"));
    auto more = codex.readRollout(file(url), {{idA, "Title"}}, read->chunk.cursor);
    ASSERT_TRUE(more && more->session);
    EXPECT_EQ(more->chunk.mode, QueryChunk::Mode::append);
    // Numbering starts at 0 again, so the sequence is a place within the chunk and not within the
    // file.
    EXPECT_EQ(prompts(more->chunk), std::vector<std::string>{"0 third"});
    EXPECT_EQ(more->chunk.health.recordsSkippedByType,
              (std::map<std::string, std::int64_t>{{"session_meta", 1}}));
    EXPECT_EQ(more->session->lastActivityAt, *CodexDates::date("2025-03-01T11:00:00Z"));
    // The title map was passed again, yet these stay empty because they belong to a reading from
    // the start. Whoever merges the two sessions must not take the gaps for cleared values.
    EXPECT_FALSE(more->session->workingDirectory || more->session->providerTitle ||
                 more->session->createdAt);
    EXPECT_EQ(more->session->key, read->session->key);
}

TEST_F(CodexRolloutTest, RolloutsWithoutAHeader) {
    auto empty = rollout(idA, "");
    // An empty rollout is not a fault. The session comes from the file name and its activity from
    // the modification time, as no line offers one. It counts as a session without queries.
    auto read = codex.readRollout(file(empty), {}, std::nullopt);
    ASSERT_TRUE(read && read->session);
    EXPECT_EQ(read->session->providerSessionID.rawValue, idA);
    EXPECT_EQ(read->session->lastActivityAt, file(empty).modifiedAt);
    EXPECT_TRUE(read->chunk.queries.empty());
    EXPECT_EQ(read->chunk.health.sessionsWithoutQueries, 1);
    EXPECT_TRUE(read->chunk.health.notUnderstood.empty());

    auto eventFirst = rollout(idB, userMessage("hello", "2025-03-01T10:00:02Z"));
    auto headless = codex.readRollout(file(eventFirst), {}, std::nullopt);
    ASSERT_TRUE(headless);
    EXPECT_EQ(prompts(headless->chunk), std::vector<std::string>{"0 hello"});
    // Unlike the empty file, this one has a line where the header should be, so it is reported,
    // with its prompt still delivered.
    EXPECT_EQ(headless->chunk.health.notUnderstood,
              (std::vector<UnreadTranscript>{
                  {eventFirst, file(eventFirst).modifiedAt, std::nullopt,
                   "a rollout does not begin with the session header Corvane reads"}}));

    // A sub-agent's thread, or a file without identity, gives no session and no prompt, only
    // where it was read to; continued from there, past the header that told, still none.
    auto subagent = rollout(idA, rolloutHeader(idA, R"({"subagent":"x"})") +
                                     userMessage("hi", "2025-03-01T10:00:02Z"));
    // Has neither an identity in its name nor a header to supply one.
    auto nameless = writeFile(folder.path() / "sessions/2025/03/01/rollout-x.jsonl",
                              userMessage("hi", "2025-03-01T10:00:02Z"));
    for (const std::filesystem::path &url : {subagent, nameless}) {
        SCOPED_TRACE(url.filename().string());
        auto none = codex.readRollout(file(url), {}, std::nullopt);
        ASSERT_TRUE(none);
        EXPECT_FALSE(none->session);
        EXPECT_TRUE(none->chunk.queries.empty());
        EXPECT_EQ(none->chunk.source.key, "codex:rollout:" + url.filename().string());
        // The cursor still moves to the end, so the next call need not go over the same lines
        // again.
        EXPECT_EQ(none->chunk.cursor.byteOffset, std::filesystem::file_size(url));
        // Nothing is added to the counts for a thread that is left out on purpose.
        EXPECT_EQ(none->chunk.health, ParseHealth{});
        appendFile(url, userMessage("more", "2025-03-01T11:00:00Z"));
        // The appended part holds an ordinary prompt and no header, so it does not show by itself
        // that the thread is to be left out; that must hold across the cursor.
        auto onward = codex.readRollout(file(url), {}, none->chunk.cursor);
        ASSERT_TRUE(onward);
        EXPECT_EQ(onward->chunk.mode, QueryChunk::Mode::append);
        EXPECT_FALSE(onward->session);
        EXPECT_TRUE(onward->chunk.queries.empty());
        EXPECT_EQ(onward->chunk.cursor.byteOffset, std::filesystem::file_size(url));
    }
    // A missing file gives no result at all, whereas one that is left out gives a chunk with a
    // cursor.
    EXPECT_FALSE(codex.readRollout({folder.path() / "gone.jsonl", Date(), 0}, {}, std::nullopt));
}

TEST_F(CodexRolloutTest, QueriesOfOneSource) {
    writeFile(folder.path() / "session_index.jsonl", R"({"id":")" + idA +
                                                         R"(","thread_name":"Named"})"
                                                         "\n");
    auto url = rollout(idA, rolloutHeader(idA) + userMessage("first", "2025-03-01T10:00:02Z"));
    QueryChunk chunk = codex.readQueries(codex.rolloutSource(url), std::nullopt);
    EXPECT_EQ(prompts(chunk), std::vector<std::string>{"0 first"});
    // The key is built from the file name without its folders; the full path is kept beside it.
    EXPECT_EQ(chunk.source, (QuerySource{"codex:rollout:" + rolloutName(idA), ProviderID::codex,
                                         QuerySource::Kind::transcript, url}));

    // Turns the outcome into a text so that both failures can be compared in one line. The error
    // holds a variant, and get_if gives null for any other kind, which then reads as "another
    // error". Exceptions of other types pass through and fail the test.
    auto failure = [&](const std::filesystem::path &source) {
        try {
            codex.readQueries(codex.rolloutSource(source), std::nullopt);
        } catch (const CorvaneError &error) {
            auto *unreadable = std::get_if<CorvaneError::ProviderDataUnreadable>(&error.value());
            return unreadable ? unreadable->underlying : "another error";
        }
        return std::string("no error");
    };
    EXPECT_EQ(failure(folder.path() / "missing.jsonl"), "the rollout is not there");
    // For such a thread readRollout gives a chunk without a session. readQueries returns a plain
    // chunk and cannot say that, so it throws.
    auto subagent = rollout(idB, rolloutHeader(idB, R"("cli")", R"(,"parent_thread_id":"p")"));
    EXPECT_EQ(failure(subagent), "the rollout could not be read");
}

TEST_F(CodexRolloutTest, ConversationTurnsFromTheEnd) {
    // Of the six messages after the header three are turns. The developer's has no role, the one
    // whose content is a bare text does not decode, and the environment context is an injected
    // envelope; none of them ends the reading.
    auto url = rollout(
        idA,
        rolloutHeader(idA) + message("user", "first question", "2025-03-01T10:00:02Z") +
            message("assistant", "first answer", "2025-03-01T10:00:03Z") +
            message("developer", "rules") +
            R"({"type":"response_item","payload":{"type":"message","role":"user","content":"x"}})"
            "\n" +
            message("user", "\n<environment_context>\n  <cwd>/w</cwd>\n</environment_context>") +
            message("assistant", "  second answer\n", "2025-03-01T10:00:09Z"));
    // The identity matches no file in this folder, so the path alone has to lead to the turns.
    ConversationTurns all = codex.turns(ProviderSessionID("ignored"), url, std::nullopt);
    ASSERT_EQ(all.turns.size(), 3u);
    // Turns come newest first, the reverse of their order in the file.
    EXPECT_EQ(all.turns[0].role, ConversationTurn::Role::assistant);
    // The blanks and the newline around the written answer are trimmed.
    EXPECT_EQ(all.turns[0].text, "second answer");
    EXPECT_EQ(all.turns[0].timestamp, CodexDates::date("2025-03-01T10:00:09Z"));
    EXPECT_EQ(all.turns[1].text, "first answer");
    EXPECT_EQ(all.turns[2].role, ConversationTurn::Role::user);
    EXPECT_EQ(all.turns[2].text, "first question");
    // Without a limit the reading reaches the start of the file, so no earlier turn is left out.
    EXPECT_TRUE(all.isComplete);

    // With a limit of 1 the newest turn is kept and two older ones remain, which is why the result
    // is not complete.
    ConversationTurns last = codex.turns(ProviderSessionID("ignored"), url, 1);
    ASSERT_EQ(last.turns.size(), 1u);
    EXPECT_EQ(last.turns[0].text, "second answer");
    EXPECT_FALSE(last.isComplete);
}
