/*
 * Checks the decoders that turn single JSON lines of the prompt history and of session transcripts
 * into records. Each line is decoded on its own: some fields are strict and reject the whole line
 * when their type is wrong, others are lenient and are just left empty. On top of the decoded
 * records the tests cover what is derived from them, such as typed text, pasted content, roles,
 * published pages and identifiers. Recorded fixture files show that real lines decode, and short
 * handwritten lines fix the edge cases.
 */
#include "ClaudeFixture.h"
#include "CorvaneProviders/ClaudeCode/ClaudeRecords.h"

#include <gtest/gtest.h>

#include <fstream>

namespace corvane::providers {
namespace {

using testing::decodeLine;
using Record = ClaudeTranscriptRecord;

// Blank lines are skipped because they are no records. A file that cannot be opened gives an empty
// list, which the size check in the history test would report.
std::vector<std::string> fixtureLines(const std::filesystem::path &file) {
    std::ifstream stream(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

TEST(ClaudeHistoryRecordTest, DecodesRecordedLines) {
    auto lines = fixtureLines(testing::claudeFixtures() / "home/.claude/history.jsonl");
    // Fatal on a mismatch, because the lines below index into the list.
    ASSERT_EQ(lines.size(), 3u);
    auto inlinePaste = decodeLine<ClaudeHistoryRecord>(lines[0]);
    ASSERT_TRUE(inlinePaste);
    EXPECT_EQ(inlinePaste->sessionId, "85f731bf-478e-4d7b-a299-d8c1ccc922a1");
    EXPECT_EQ(inlinePaste->project, "/tmp/cfx/home/proj");
    // The time stays the plain number of milliseconds from the file and is not turned into a date.
    EXPECT_EQ(inlinePaste->timestamp, 1797454199982.0);
    ASSERT_TRUE(inlinePaste->pastedContents);
    EXPECT_TRUE(inlinePaste->pastedContents->at("1").content);

    auto cached = decodeLine<ClaudeHistoryRecord>(lines[2]);
    ASSERT_TRUE(cached);
    // A paste is stored either inline as content or as a hash that points to a cache. The display
    // text keeps its placeholder in both cases.
    EXPECT_EQ(cached->pastedContents->at("1").contentHash, "a89f1877363adbea");
    EXPECT_EQ(cached->display, "fix the login bug pleaselook at this: [Pasted text #1 +40 lines]");
}

// A wrong type fails the line even one level down, as with the text id inside a paste. Null is
// different: it counts as absent, and keys the record does not know are skipped whatever they
// hold.
TEST(ClaudeHistoryRecordTest, StrictFieldsFailTheWholeLine) {
    EXPECT_FALSE(decodeLine<ClaudeHistoryRecord>(R"({"display":"a","timestamp":"12"})"));
    EXPECT_FALSE(decodeLine<ClaudeHistoryRecord>(R"({"pastedContents":{"1":{"id":"1"}}})"));
    EXPECT_FALSE(decodeLine<ClaudeHistoryRecord>(R"({"pastedContents":[]})"));
    EXPECT_FALSE(decodeLine<ClaudeHistoryRecord>(R"(["display"])"));
    auto nulls = decodeLine<ClaudeHistoryRecord>(R"({"display":null,"other":[1,{}]})");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->display);
}

TEST(ClaudeHistoryRecordTest, PastesTakeTheirNumberFromIdOrKey) {
    // The id wins over the key, so key "2" with id 5 becomes paste 5. Without an id the key is
    // read as a signed number: "+3" gives 3 and "-1" gives -1, while "" and "x1" give nothing and
    // their pastes are dropped.
    auto record = decodeLine<ClaudeHistoryRecord>(R"({"pastedContents":{
        "2":{"id":5,"content":"five"},
        "+3":{"content":"three"},
        "-1":{"content":"minus one"},
        "":{"content":"no key"},
        "x1":{"content":"bad key"},
        "7":{"content":"","contentHash":"h7"},
        "8":{"contentHash":"known"},
        "9":{"contentHash":"unknown"},
        "10":{"type":"image"}}})");
    ASSERT_TRUE(record);
    std::vector<std::string> asked;
    // Stands in for the paste cache and notes each hash it is asked for, so the test can check the
    // lookups as well as the result.
    auto pastes = record->pastes([&](const std::string &hash) -> std::optional<std::string> {
        asked.push_back(hash);
        if (hash == "known")
            return "from the cache";
        return std::nullopt;
    });
    // Paste 7 has empty inline content, which still counts as content. Paste 9 is missing because
    // the cache does not know its hash, and paste 10 because it has neither content nor a hash.
    std::map<std::int64_t, std::string> expected{
        {5, "five"}, {3, "three"}, {-1, "minus one"}, {7, ""}, {8, "from the cache"}};
    EXPECT_EQ(pastes, expected);
    // Inline content wins without asking the cache.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "h7"), 0);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "unknown"), 1);
}

// The shape of a message matters just on user lines, so an assistant line may carry a plain text
// there and simply has no message.
TEST(ClaudeTranscriptRecordTest, MessageIsDecodedForUserLinesOnly) {
    auto assistant = decodeLine<Record>(R"({"type":"assistant","message":"text"})");
    ASSERT_TRUE(assistant);
    EXPECT_FALSE(assistant->message);
    EXPECT_FALSE(decodeLine<Record>(R"({"type":"user","message":"text"})"));
    // The kind may come after the message.
    EXPECT_FALSE(decodeLine<Record>(R"({"message":7,"type":"user"})"));
    // The same value that fails a user line is ignored here. The decision therefore has to wait
    // until the type is known, even when the message comes first.
    auto late = decodeLine<Record>(R"({"message":7,"type":"summary"})");
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->message);

    // A result that is a plain text is kept as present, but no page can be made from it.
    auto result = decodeLine<Record>(
        R"({"type":"user","message":{"content":"hi"},"toolUseResult":"plain text"})");
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->toolUseResult);
    EXPECT_FALSE(result->toolUseResult->page(std::nullopt));
    // On a line that is not a user line the result is left out, even when it is an object.
    auto otherResult = decodeLine<Record>(R"({"type":"system","toolUseResult":{"url":"x"}})");
    ASSERT_TRUE(otherResult);
    EXPECT_FALSE(otherResult->toolUseResult);
}

TEST(ClaudeTranscriptRecordTest, StrictAndLenientFields) {
    struct Case {
        const char *line;
        bool decodes;
    };
    // The type, the folder and the two flags are strict, so 1 or "true" is not accepted for a
    // boolean. Version, operation, reason, content and timestamp may hold anything. Text after the
    // closing brace fails the line.
    const Case cases[] = {
        {R"({"type":"user","isSidechain":"true"})", false},
        {R"({"type":7})", false},
        {R"({"cwd":["/a"]})", false},
        {R"({"isMeta":1})", false},
        {R"({"version":7,"operation":false,"reason":{},"content":[]})", true},
        {R"({"timestamp":12345})", true},
        {R"({"timestamp":"yesterday"})", true},
        {R"({"type":"user","message":{"content":{"a":1}}})", true},
        {"not json", false},
        {R"({"type":"user"} trailing)", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeLine<Record>(c.line).has_value(), c.decodes) << c.line;
    // Decoding succeeds, but values that cannot be used are left empty instead of being kept in
    // some converted form.
    auto lenient = decodeLine<Record>(R"({"version":7,"timestamp":"yesterday","type":"x"})");
    ASSERT_TRUE(lenient);
    EXPECT_FALSE(lenient->version);
    EXPECT_FALSE(lenient->timestamp);
}

TEST(ClaudeTranscriptRecordTest, ContentShapes) {
    struct Case {
        const char *content;
        std::optional<std::string> typedText;
        bool imageOnly;
    };
    // A plain text is returned as it stands, even when empty, while text blocks are joined by line
    // breaks and give no value if nothing is in them. Image-only needs at least one image and
    // nothing else: an empty list, an unreadable text block or a loose text beside the image all
    // rule it out.
    const Case cases[] = {
        {R"("  spaced  ")", "  spaced  ", false},
        {R"("")", "", false},
        {"5", std::nullopt, false},
        {R"([{"type":"text","text":"a"},{"type":"image"},{"type":"text","text":"b"}])", "a\nb",
         false},
        {R"([{"type":"text","text":""}])", std::nullopt, false},
        {R"([{"type":"text","text":7},{"type":"image"}])", std::nullopt, false},
        {R"([{"type":"image"},{"type":"image"}])", std::nullopt, true},
        {"[]", std::nullopt, false},
        {R"([{"type":"image"},{"type":"text","text":"x"}])", "x", false},
        {R"([{"type":"image"},"loose text"])", std::nullopt, false},
        {R"([{"type":"tool_result","tool_use_id":"t1","is_error":"no","content":"x"}])",
         std::nullopt, false},
    };
    for (const auto &c : cases) {
        // The folder comes after the message on purpose. It can be read just when the decoder has
        // consumed exactly the content before it, whatever its shape.
        std::string line = std::string(R"({"type":"user","message":{"content":)") + c.content +
                           R"(},"cwd":"/after"})";
        auto record = decodeLine<Record>(line);
        ASSERT_TRUE(record) << line;
        ASSERT_TRUE(record->messageContent()) << line;
        EXPECT_EQ(record->messageContent()->typedText(), c.typedText) << line;
        EXPECT_EQ(record->messageContent()->isImageOnly(), c.imageOnly) << line;
        // Whatever the content, the rest of the line is read.
        EXPECT_EQ(record->cwd, "/after") << line;
    }
    auto toolResult = decodeLine<Record>(
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","is_error":true}]}})");
    ASSERT_TRUE(toolResult);
    const auto &blocks = *toolResult->messageContent()->asBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].toolUseID, "t1");
    // A real boolean is kept, while the text "no" in the table above is tolerated without failing
    // the line.
    EXPECT_EQ(blocks[0].isError, true);
}

// The 30-digit integers do not fit 64 bits, and 1e400 is beyond the largest double of about
// 1.8e308. Converting them could fail the line and lose the prompt, so values under unread keys
// have to be skipped without being converted.
TEST(ClaudeTranscriptRecordTest, AHugeNumberUnderAKeyNobodyReadsKeepsThePrompt) {
    auto record = decodeLine<Record>(
        R"({"type":"user","message":{"content":"ship it","usage":{"cache":123456789012345678901234567890}},)"
        R"("requestNanos":-98765432109876543210987654321,"scale":1e400,"cwd":"/after"})");
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->messageContent());
    EXPECT_EQ(record->messageContent()->typedText(), "ship it");
    EXPECT_EQ(record->cwd, "/after");
}

TEST(ClaudeTranscriptRecordTest, TypedUserRecordsAndClearCommands) {
    // Being a user line is not enough: meta lines, sidechain lines and compact summaries are not
    // typed by the user.
    auto typed = [](const char *line) { return decodeLine<Record>(line)->isTypedUserRecord(); };
    EXPECT_TRUE(typed(R"({"type":"user"})"));
    EXPECT_FALSE(typed(R"({"type":"user","isMeta":true})"));
    EXPECT_FALSE(typed(R"({"type":"user","isSidechain":true})"));
    EXPECT_FALSE(typed(R"({"type":"user","isCompactSummary":true})"));
    EXPECT_FALSE(typed(R"({"type":"assistant"})"));

    // The command is recognised by its tag at the start of the text, after any white space, in a
    // plain text as well as in a text block. A bare "/clear" is ordinary typing, and an assistant
    // line never counts here.
    auto clear = [](const char *line) { return decodeLine<Record>(line)->isClearCommand(); };
    EXPECT_TRUE(clear(
        R"({"type":"user","message":{"content":"\n <command-name>/clear</command-name>\n<command-message>clear</command-message>"}})"));
    EXPECT_TRUE(clear(
        R"({"type":"user","message":{"content":[{"type":"text","text":"<command-name>/clear</command-name>"}]}})"));
    EXPECT_FALSE(clear(R"({"type":"user","message":{"content":"/clear"}})"));
    EXPECT_FALSE(clear(
        R"({"type":"assistant","message":{"content":"<command-name>/clear</command-name>"}})"));
}

TEST(ClaudeTranscriptRecordTest, RecordedTranscriptLinesAllDecode) {
    // Subfolders are searched too, and files with another extension are passed over.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(
             testing::claudeFixtures() / "home/.claude/projects")) {
        if (entry.path().extension() != ".jsonl")
            continue;
        for (const auto &line : fixtureLines(entry.path())) {
            auto record = decodeLine<Record>(line);
            ASSERT_TRUE(record) << line.substr(0, 120);
            // The same line also goes through the preview decoder, which reads the message on
            // every line and is thus stricter about its shape.
            EXPECT_TRUE(decodeLine<ClaudePreviewRecord>(line)) << line.substr(0, 120);
        }
    }
}

TEST(ClaudeTranscriptRecordTest, Timestamps) {
    using date::fromSecondsSince1970;
    auto withFraction = Record::dateFromISO8601("2025-01-02T03:04:05.678Z");
    ASSERT_TRUE(withFraction);
    // Near 1.7e9 neighbouring doubles lie about 2.4e-7 apart, so the fraction is compared with a
    // small tolerance. The whole second below can be compared exactly.
    EXPECT_NEAR(date::secondsSince1970(*withFraction), 1735787045.678, 1e-6);
    EXPECT_EQ(Record::dateFromISO8601("2025-01-02T03:04:05Z"), fromSecondsSince1970(1735787045));
    EXPECT_FALSE(Record::dateFromISO8601("yesterday"));
    EXPECT_FALSE(Record::dateFromISO8601(""));
}

TEST(ClaudePreviewRecordTest, RolesAndInjectedTexts) {
    // A role needs a user or assistant type and neither a meta nor a sidechain flag. A message is
    // not required, as the first case shows.
    auto role = [](const char *line) { return decodeLine<ClaudePreviewRecord>(line)->role(); };
    EXPECT_EQ(role(R"({"type":"user"})"), ConversationTurn::Role::user);
    EXPECT_EQ(role(R"({"type":"assistant","message":{"content":"x"}})"),
              ConversationTurn::Role::assistant);
    EXPECT_FALSE(role(R"({"type":"system","message":{"content":"x"}})"));
    EXPECT_FALSE(role(R"({"type":"user","isMeta":true})"));
    EXPECT_FALSE(role(R"({"type":"assistant","isSidechain":true})"));
    EXPECT_FALSE(role(R"({"message":{"content":"x"}})"));
    // The preview reads every line's message, so a message that is no object fails.
    EXPECT_FALSE(decodeLine<ClaudePreviewRecord>(R"({"type":"assistant","message":"x"})"));

    // Injected text is known by certain tags at its very start. White space before the tag and
    // attributes inside it are allowed, but a tag further on, a different tag such as div, or
    // another letter case makes it ordinary text.
    EXPECT_TRUE(ClaudePreviewRecord::isInjected(" \n<system-reminder class=\"x\">hello"));
    EXPECT_TRUE(ClaudePreviewRecord::isInjected("<command-name>/model</command-name>"));
    EXPECT_FALSE(ClaudePreviewRecord::isInjected("please run <command-name>"));
    EXPECT_FALSE(ClaudePreviewRecord::isInjected("<div>hello</div>"));
    EXPECT_FALSE(ClaudePreviewRecord::isInjected("<Command-name>"));
}

TEST(ClaudeRecordsTest, EntrypointsAndBridgeIdentifiers) {
    using O = SessionOrigin;
    // "cli" has to match exactly, while "sdk-" is a prefix that may have nothing after it.
    // Everything else tried here, including upper case and no value, gives unknown.
    EXPECT_EQ(sessionOriginFromClaudeEntrypoint("cli"), O::interactive);
    EXPECT_EQ(sessionOriginFromClaudeEntrypoint("sdk-cli"), O::automated);
    EXPECT_EQ(sessionOriginFromClaudeEntrypoint("sdk-"), O::automated);
    EXPECT_EQ(sessionOriginFromClaudeEntrypoint("CLI"), O::unknown);
    EXPECT_EQ(sessionOriginFromClaudeEntrypoint(""), O::unknown);
    EXPECT_EQ(sessionOriginFromClaudeEntrypoint(std::nullopt), O::unknown);

    // Outer white space goes first, then a single prefix, so "cse_session_x" keeps its inner
    // "session_". An identifier without a prefix is kept, and one with nothing left becomes no
    // value.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"  cse_abc\n", "abc"},         {"session_x", "x"}, {"session_", std::nullopt},
        {"cse_session_x", "session_x"}, {"abc", "abc"},     {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(ClaudeBridgeSession::normalize(input), expected) << input.value_or("(none)");
}

TEST(ClaudeArtifactCallsTest, PublishingCallsInBlockOrder) {
    // A missing action counts as publishing, as does one that is not a text, or an input that is
    // no object. Call c is out for reading, d for its asset flag, f for having no input at all, h
    // for its letter case and i for its type. The one without an id cannot be named.
    const std::string line =
        R"({"type":"assistant","message":{"content":[)"
        R"({"type":"tool_use","id":"a","name":"Artifact","input":{"action":"publish"}},)"
        R"({"type":"tool_use","id":"b","name":"Artifact","input":{}},)"
        R"({"type":"tool_use","id":"c","name":"Artifact","input":{"action":"read"}},)"
        R"({"type":"tool_use","id":"d","name":"Artifact","input":{"asset":true}},)"
        R"({"type":"tool_use","id":"e","name":"Artifact","input":{"asset":false}},)"
        R"({"type":"tool_use","id":"f","name":"Artifact"},)"
        R"({"type":"tool_use","id":"g","name":"Artifact","input":"text"},)"
        R"({"type":"tool_use","id":"h","name":"artifact","input":{}},)"
        R"({"type":"text","id":"i","name":"Artifact","input":{}},)"
        R"({"type":"tool_use","name":"Artifact","input":{}},)"
        R"({"type":"tool_use","id":"a","name":"Artifact","input":{"action":7}}]}})";
    // A test on the raw line, made without decoding it.
    EXPECT_TRUE(ClaudeArtifactCalls::mayName(line));
    auto calls = decodeLine<ClaudeArtifactCalls>(line);
    ASSERT_TRUE(calls);
    // Block order is kept and identifiers are not made unique, so "a" appears twice.
    EXPECT_EQ(calls->publishes, (std::vector<std::string>{"a", "b", "e", "g", "a"}));

    // Unlike in transcript records, content that is not a list fails here, and so does an
    // identifier that is not a text.
    EXPECT_FALSE(decodeLine<ClaudeArtifactCalls>(R"({"message":{"content":"text"}})"));
    EXPECT_FALSE(decodeLine<ClaudeArtifactCalls>(R"({"message":{"content":[{"id":5}]}})"));
    // The name is looked for in its compact spelling, so a space after the colon is enough to miss
    // it.
    EXPECT_FALSE(ClaudeArtifactCalls::mayName(R"({"name": "Artifact"})"));
    EXPECT_FALSE(ClaudeArtifactCalls::mayName(""));
}

TEST(ClaudeToolUseResultTest, PagesOfResults) {
    // Adds the result to a user line, since results are dropped on other kinds, and passes a fixed
    // date that should come back as the publishing time.
    auto page = [](const std::string &result) {
        auto record = decodeLine<Record>(R"({"type":"user","toolUseResult":)" + result + "}");
        EXPECT_TRUE(record && record->toolUseResult) << result;
        return record->toolUseResult->page(date::fromSecondsSince1970(100));
    };
    // The updated key counts by being there as a boolean, so false is accepted too. The title
    // loses its outer spaces.
    auto published = page(R"({"url":"https://claude.ai/public/artifacts/1","title":"  Plan  ",)"
                          R"("updated":false})");
    ASSERT_TRUE(published);
    EXPECT_EQ(published->url.absoluteString(), "https://claude.ai/public/artifacts/1");
    EXPECT_EQ(published->title, "Plan");
    EXPECT_EQ(published->publishedAt, date::fromSecondsSince1970(100));

    // Scheme and host are compared without regard to letter case. A title of white space alone is
    // replaced by a fixed text.
    auto untitled =
        page(R"({"url":"HTTPS://CLAUDE.AI/p","title":" \n ","created_from_type":true})");
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->title, "Untitled page");

    // Opening a page is not publishing it, even with updated set, and without a boolean in one of
    // the two publishing keys there is no page either. The address must use https and the expected
    // host, with no port and no user name.
    const char *none[] = {
        R"({"url":"https://claude.ai/p","updated":true,"opened":true})",
        R"({"url":"https://claude.ai/p"})",
        R"({"url":"https://claude.ai/p","created_from_type":"yes"})",
        R"({"url":"http://claude.ai/p","updated":true})",
        R"({"url":"https://example.com/p","updated":true})",
        R"({"url":"https://claude.ai:8443/p","updated":true})",
        R"({"url":"https://me@claude.ai/p","updated":true})",
        R"({"url":"not a url at all","updated":true})",
        R"({"updated":true})",
    };
    for (const char *result : none)
        EXPECT_FALSE(page(result)) << result;
}

} // namespace
} // namespace corvane::providers
