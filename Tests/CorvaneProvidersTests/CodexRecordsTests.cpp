/*
 * Feeds single JSON lines to the Codex record types and checks which are refused as a whole, which
 * decode with members missing, and what is drawn from them: source and origin, prompt texts, roles
 * and times. Lines pass through decodeLine, which makes a new TolerantDecoder for each call, so
 * one line cannot influence the next. The last test runs the same records over a recorded rollout
 * and expects event records and preview records to arrive at the same prompt.
 */
#include "CorvaneProviders/Codex/CodexRecords.h"
#include "CorvaneProviders/Support/JsonLines.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace corvane;
using namespace corvane::providers;

namespace {

// An empty result means the whole line was refused. A member that is merely missing shows up as an
// empty optional inside a decoded record, so tests have to check both levels.
template <typename Record> std::optional<Record> decodeLine(std::string_view line) {
    TolerantDecoder decoder;
    return decoder.decode(
        line, [](TolerantDecoder::Document &document) { return Record::decode(document); });
}

using Source = CodexSessionMeta::Source;

// Throws when the header does not decode instead of returning an empty optional, because empty is
// itself an expected answer: a source of null reads as no source.
std::optional<Source> sourceOf(const std::string &sourceJson) {
    // The source goes in as raw JSON, so a text has to bring its own quotes.
    auto meta = decodeLine<CodexSessionMeta>(
        R"({"type":"session_meta","payload":{"id":"x","source":)" + sourceJson + "}}");
    if (!meta || !meta->payload)
        throw std::runtime_error("the header did not decode");
    return meta->payload->source;
}

} // namespace

TEST(CodexRecordsTests, SourcesAndTheOriginsTheyGive) {
    struct Case {
        std::string json;
        std::optional<Source> source;
        SessionOrigin origin;
    };
    // A text becomes a named source even when it is not a known one, and case counts, so CLI is
    // not interactive. An object is known by one of its keys: for b and a, written in that order,
    // it is a, not the key written first. An empty object, a number, a boolean or a list is
    // unrecognised, while null counts as absent.
    std::vector<Case> cases{
        {R"("exec")", Source::named("exec"), SessionOrigin::automated},
        {R"("cli")", Source::named("cli"), SessionOrigin::interactive},
        {R"("vscode")", Source::named("vscode"), SessionOrigin::interactive},
        {R"("app")", Source::named("app"), SessionOrigin::unknown},
        {R"("CLI")", Source::named("CLI"), SessionOrigin::unknown},
        {R"({"subagent":{"thread_spawn":{"depth":1}}})", Source::structured("subagent"),
         SessionOrigin::unknown},
        {R"({"b":1,"a":[2]})", Source::structured("a"), SessionOrigin::unknown},
        {R"({})", Source::unrecognised(), SessionOrigin::unknown},
        {R"(7)", Source::unrecognised(), SessionOrigin::unknown},
        {R"(true)", Source::unrecognised(), SessionOrigin::unknown},
        {R"(["cli"])", Source::unrecognised(), SessionOrigin::unknown},
        {R"(null)", std::nullopt, SessionOrigin::unknown},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.json);
        std::optional<Source> source = sourceOf(test.json);
        EXPECT_EQ(source, test.source);
        // The optional is passed on as it is, so an absent source must have an origin too, namely
        // unknown.
        EXPECT_EQ(sessionOrigin(source), test.origin);
    }
}

TEST(CodexRecordsTests, StrictMembersFailTheLineAndLenientOnesReadAsAbsent) {
    // Decoding fails.
    EXPECT_FALSE(decodeLine<CodexSessionMeta>(R"({"type":"session_meta","payload":{"id":42}})"));
    EXPECT_FALSE(decodeLine<CodexSessionMeta>(R"(["session_meta"])"));
    EXPECT_FALSE(decodeLine<CodexEventRecord>(
        R"({"type":"event_msg","payload":{"type":"user_message","message":3}})"));
    // The content of a message must be a list of parts. A bare text there fails the line, in
    // contrast to the item of an event, which is merely dropped further down.
    EXPECT_FALSE(decodeLine<CodexPreviewRecord>(
        R"({"type":"response_item","payload":{"type":"message","content":"hi"}})"));
    EXPECT_FALSE(decodeLine<CodexIndexRecord>(R"({"id":"x","thread_name":["n"]})"));

    // A header without a payload.
    auto bare = decodeLine<CodexSessionMeta>(R"({"type":"session_meta","timestamp":"t"})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->payload);
    EXPECT_EQ(bare->timestamp, "t");

    // The payload of a line that is not an event is never looked at.
    auto other = decodeLine<CodexEventRecord>(
        R"({"type":"response_item","payload":{"type":5,"message":[1]}})");
    // The number as type and the list as message would each fail an event's payload, so this only
    // succeeds if the type of the line is looked at first.
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->payload);

    // Lenient item: a text in its place, or a part that does not decode.
    auto textItem = decodeLine<CodexEventRecord>(
        R"({"type":"event_msg","payload":{"type":"item_completed","item":"x"}})");
    ASSERT_TRUE(textItem && textItem->payload);
    // Only the item is lost; the payload around it stands.
    EXPECT_FALSE(textItem->payload->item);
    auto badPart = decodeLine<CodexEventRecord>(
        R"({"type":"event_msg","payload":{"type":"item_completed","item":{"type":"UserMessage",)"
        R"("content":[{"type":"text","text":"a"},{"type":"text","text":5}]},"message":"m"}})");
    ASSERT_TRUE(badPart && badPart->payload && badPart->payload->item);
    EXPECT_EQ(badPart->payload->item->type, "UserMessage");
    // One part with a number as its text empties the whole content, the good part before it
    // included. No partial prompt is made out of what did decode.
    EXPECT_FALSE(badPart->payload->item->content);
    EXPECT_FALSE(badPart->payload->item->text());
    // The members after the failed part are still read.
    EXPECT_EQ(badPart->payload->message, "m");
}

TEST(CodexRecordsTests, AHugeNumberUnderAMemberNobodyReadsKeepsTheHeader) {
    // Thirty digits do not fit 64 bits, and 1e400 is beyond the range of a double. The first
    // number stands before source and cli_version, so those are only found if the decoder gets
    // past it; the second follows the payload.
    auto meta = decodeLine<CodexSessionMeta>(
        R"({"type":"session_meta","payload":{"id":"x","cwd":"/w","git":{"stamp":123456789012345678901234567890},)"
        R"("source":"cli","cli_version":"0.1"},"counter":1e400})");
    ASSERT_TRUE(meta && meta->payload);
    EXPECT_EQ(meta->payload->id, "x");
    EXPECT_EQ(meta->payload->cwd, "/w");
    EXPECT_EQ(meta->payload->source, Source::named("cli"));
    EXPECT_EQ(meta->payload->cliVersion, "0.1");
}

TEST(CodexRecordsTests, ItemTexts) {
    struct Case {
        std::string item;
        std::optional<std::string> text;
    };
    // Text parts are joined by a newline and other parts are passed over, so a, an image and b
    // give a and b on two lines. Only a UserMessage has a text. An empty result counts as none,
    // but white space around a text is kept.
    std::vector<Case> cases{
        {R"({"type":"UserMessage","content":[{"type":"text","text":"a"},)"
         R"({"type":"image","url":"u"},{"type":"text","text":"b"}]})",
         "a\nb"},
        {R"({"type":"AgentMessage","content":[{"type":"text","text":"a"}]})", std::nullopt},
        {R"({"type":"UserMessage","content":[{"type":"text","text":""}]})", std::nullopt},
        {R"({"type":"UserMessage","content":[{"type":"text","text":" keep \n"}]})", " keep \n"},
        {R"({"type":"UserMessage"})", std::nullopt},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.item);
        auto record = decodeLine<CodexEventRecord>(
            R"({"type":"event_msg","payload":{"type":"item_completed","item":)" + test.item + "}}");
        // The item has to decode in each case, so a missing text is the answer of text() and not
        // the result of a refused line.
        ASSERT_TRUE(record && record->payload && record->payload->item);
        EXPECT_EQ(record->payload->item->text(), test.text);
    }
}

TEST(CodexRecordsTests, PreviewRolesAndTexts) {
    auto record = decodeLine<CodexPreviewRecord>(
        R"({"type":"response_item","timestamp":"2025-03-01T09:15:30Z","payload":{"type":"message",)"
        R"("role":"assistant","content":[{"type":"input_text","text":"  hi "},)"
        R"({"type":"input_image","image_url":"data:"},{"type":"output_text","text":"there\n"}]}})");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->role(), ConversationTurn::Role::assistant);
    // Trimming comes after joining: the parts give "  hi \nthere\n", and cutting both ends leaves
    // "hi \nthere". The blank after hi survives because it is inside the joined text. The image
    // part adds nothing.
    EXPECT_EQ(record->text(), "hi \nthere");

    auto developer = decodeLine<CodexPreviewRecord>(
        R"({"type":"response_item","payload":{"type":"message","role":"developer",)"
        R"("content":[{"type":"input_text","text":"rules"}]}})");
    ASSERT_TRUE(developer);
    // A developer message has a text but no role, so text alone does not make a line a
    // conversation turn.
    EXPECT_FALSE(developer->role());
    EXPECT_EQ(developer->text(), "rules");

    auto event = decodeLine<CodexPreviewRecord>(
        R"({"type":"event_msg","payload":{"type":"message","role":"user"}})");
    ASSERT_TRUE(event);
    // The payload claims a user message, but the line is not a response_item, and that decides.
    EXPECT_FALSE(event->role());
    EXPECT_FALSE(event->text());

    auto blank = decodeLine<CodexPreviewRecord>(
        R"({"type":"response_item","payload":{"type":"message","role":"user",)"
        R"("content":[{"type":"input_text","text":" \n "}]}})");
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->role(), ConversationTurn::Role::user);
    // Trimming leaves nothing, which reads as absent rather than as an empty text; the role is
    // unaffected.
    EXPECT_FALSE(blank->text());
}

TEST(CodexRecordsTests, InjectedEnvelopes) {
    struct Case {
        std::string text;
        bool injected;
    };
    // An envelope is known by its opening tag at the start of the text, after leading white space.
    // The full tag name counts, so environment alone is not enough, case matters, and a tag
    // further into a sentence leaves it an ordinary prompt.
    std::vector<Case> cases{
        {"\n\n<environment_context>\n  <cwd>/x</cwd>", true},
        {"<turn_aborted>\nThe previous turn was interrupted", true},
        {"<recommended_plugins>a</recommended_plugins>", true},
        {"<environment>", false},
        {"Look at <turn_aborted>", false},
        {"<Environment_context>", false},
        {"", false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(CodexPreviewRecord::isInjected(test.text), test.injected);
    }
}

TEST(CodexRecordsTests, Timestamps) {
    auto withFraction = CodexDates::date("2025-03-01T09:15:30.125Z");
    auto plain = CodexDates::date("2025-03-01T09:15:30Z");
    ASSERT_TRUE(withFraction && plain);
    // Midnight UTC of that day is 1740787200; 9 hours, 15 minutes and 30 seconds add 33330.
    EXPECT_EQ(date::secondsSince1970(*plain), 1740820530.0);
    // Compared within a microsecond, so rounding in a Date's fraction does not matter.
    EXPECT_NEAR(date::secondsSince1970(*withFraction) - date::secondsSince1970(*plain), 0.125,
                1e-6);
    // A blank in place of the T, or a date without a time, is refused rather than completed.
    for (std::string_view text : {"2025-03-01 09:15:30", "", "2025-03-01", "yesterday"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(CodexDates::date(text));
    }
}

TEST(CodexRecordsTests, TheRecordedRolloutDecodes) {
    std::ifstream file(std::string(CORVANE_TEST_FIXTURES) +
                       "/Codex/home/sessions/2026/12/16/"
                       "rollout-2026-12-16T20-45-28-01a2809a-403d-7a73-bf0f-fa5daa2fa93f.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    ASSERT_GT(lines.size(), 2u);

    auto meta = decodeLine<CodexSessionMeta>(lines.front());
    ASSERT_TRUE(meta && meta->payload);
    EXPECT_EQ(meta->type, "session_meta");
    EXPECT_EQ(meta->payload->id, "01a2809a-403d-7a73-bf0f-fa5daa2fa93f");
    EXPECT_EQ(meta->payload->source, Source::named("exec"));
    EXPECT_EQ(meta->payload->cwd, "/work/wt/codex/.cache/proj");
    EXPECT_FALSE(meta->payload->marksSubagent());

    std::vector<std::string> prompts;
    std::vector<std::string> userTurns;
    for (const std::string &line : lines) {
        auto event = decodeLine<CodexEventRecord>(line);
        // Lines of any type must decode as an event record; those that are not events come back
        // with an empty payload.
        ASSERT_TRUE(event) << line.substr(0, 200);
        if (event->payload && event->payload->item) {
            if (auto text = event->payload->item->text())
                prompts.push_back(*text);
        }
        auto preview = decodeLine<CodexPreviewRecord>(line);
        // A line that fails as a preview is passed over here without failing the test.
        if (preview && preview->role() == ConversationTurn::Role::user) {
            // Injected envelopes also carry the user role, so without this check they would be
            // listed as typed prompts.
            if (auto text = preview->text(); text && !CodexPreviewRecord::isInjected(*text))
                userTurns.push_back(*text);
        }
    }
    // The two lists draw on different lines of the rollout, event items here and response items
    // below, and must agree.
    EXPECT_EQ(prompts, std::vector<std::string>{"Say hello in one word"});
    EXPECT_EQ(userTurns, std::vector<std::string>{"Say hello in one word"});
}
