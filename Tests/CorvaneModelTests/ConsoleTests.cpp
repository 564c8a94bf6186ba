/*
 * Checks the console's wire format, its fallback sentences and its launch options. A request or a
 * reply is one frame: a JSON header line, a line feed, then the payload, whose length in bytes the
 * header declares. Encoding and decoding share a limit of 16384 bytes, but a request over it is
 * refused while a reply is cut at a line end. Decoding failures arrive as ConsoleWireError values,
 * which the failure helper catches so that tests can compare them. Texts compare by canonical
 * equivalence in requests and launch options, and hashes must agree with that.
 */
#include "ModelTestValues.h"
#include "model/ConsoleEnvelope.h"
#include "model/ConsoleFallback.h"
#include "model/ConsoleLaunchOptions.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <unordered_set>

using namespace corvane;

namespace {

using corvane::modeltest::execution;

// The text form of the shared execution value. The two must stay equal, since the exact frames
// below are written with this text and encoded from that value.
const std::string executionText = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Builds the header in the key order the encoder uses, without the line feed that ends it. Nothing
// is checked, so a test can declare a wrong byte count, execution or version. The doubled braces
// are fmt's way to write a literal one.
std::string requestHeader(std::int64_t bytes, std::string_view execution = executionText,
                          std::int64_t version = 1) {
    return fmt::format(R"({{"v":{},"execution":"{}","token":"tok","bytes":{}}})", version,
                       execution, bytes);
}

// The count is in pieces, not bytes: 5461 pieces of a three-byte character make 16383 bytes.
std::string utf8Repeat(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text.append(piece);
    return text;
}

// The error a decoding throws, or none.
template <typename Decode> std::optional<ConsoleWireError> failure(Decode decode) {
    // Any other exception type passes through and fails the test, so a wrong kind of error is not
    // taken for a wire error.
    try {
        decode();
    } catch (const ConsoleWireError &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

TEST(ConsoleRequestTest, WritesTheExactFrame) {
    ConsoleRequest request(execution, "t\"o/k\n", "line one\nline two");
    // 17 is 8 + 1 + 8: the line feed in the prompt counts. The token's line feed is escaped in the
    // header, so the first raw line feed of the frame is the one that ends the header.
    EXPECT_EQ(request.encoded(),
              R"({"v":1,"execution":"0f8fad5b-d9cb-469f-a165-70867728950e","token":"t\"o/k\n",)"
              R"("bytes":17})"
              "\nline one\nline two");

    ConsoleRequest empty(execution, "tok", "");
    EXPECT_EQ(empty.encoded(), requestHeader(0) + "\n");
}

TEST(ConsoleRequestTest, RoundTripsPrompts) {
    // The explicit length 27 keeps the part after the NUL, where a plain C string would end. A
    // prompt that begins with a line feed shows that just the first one in the frame separates.
    // The last two prompts are exactly at the limit: 16384 bytes, and 5461 * 3 + 1.
    const std::string prompts[] = {
        "",
        "hello",
        "\nfirst line feed\r\nand a CRLF\n\n",
        std::string("caf\xC3\xA9 \xF0\x9F\x91\x8B and a NUL \0 byte", 27),
        std::string(16384, 'x'),
        utf8Repeat("\xE2\x82\xAC", 5461) + "a", // 16384 bytes of three-byte characters
    };
    for (const std::string &prompt : prompts) {
        ConsoleRequest request(execution, "secret token", prompt);
        EXPECT_EQ(ConsoleRequest::decoded(request.encoded()), request) << prompt.size();
    }
}

TEST(ConsoleRequestTest, RefusesPromptsOverTheLimitInBytes) {
    const struct {
        std::string prompt;
        const char *text;
    } cases[] = {
        {std::string(16385, 'x'), "16385 bytes is over the 16384-byte limit"},
        // 5462 characters, far fewer than 16384, but 16386 bytes.
        {utf8Repeat("\xE2\x82\xAC", 5462), "16386 bytes is over the 16384-byte limit"},
    };
    // The limit is in bytes: 5462 * 3 = 16386. The error carries the prompt's real size.
    for (const auto &c : cases) {
        auto error = failure([&] { ConsoleRequest(execution, "tok", c.prompt).encoded(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, ConsoleWireError::tooLarge(static_cast<std::int64_t>(c.prompt.size())));
        EXPECT_STREQ(error->what(), c.text);
    }
}

TEST(ConsoleRequestTest, ReportsTheFirstFailingCheck) {
    const std::string big(20000, 'x');
    const struct {
        std::string frame;
        ConsoleWireError error;
        const char *text;
    } cases[] = {
        {"no line feed at all", ConsoleWireError::headerMissing(), "no header line"},
        {"", ConsoleWireError::headerMissing(), "no header line"},
        {requestHeader(20000, "abc", 2) + "\n" + big, ConsoleWireError::tooLarge(20000),
         "20000 bytes is over the 16384-byte limit"},
        {requestHeader(3, "abc", 2) + "\n" + big, ConsoleWireError::tooLarge(20000),
         "20000 bytes is over the 16384-byte limit"},
        {requestHeader(5, "abc", 2) + "\nhello", ConsoleWireError::unsupportedVersion(2),
         "console envelope version 2 is not supported"},
        {requestHeader(5, executionText, -1) + "\nhello", ConsoleWireError::unsupportedVersion(-1),
         "console envelope version -1 is not supported"},
        {requestHeader(9, "abc") + "\nhello", ConsoleWireError::headerUnreadable("execution"),
         "unreadable header: execution"},
        {requestHeader(5, "0f8fad5b-d9cb-469f-a165-70867728950") + "\nhello",
         ConsoleWireError::headerUnreadable("execution"), "unreadable header: execution"},
        {requestHeader(10) + "\nhello", ConsoleWireError::truncated(10, 5),
         "truncated: 10 bytes declared, 5 received"},
        {requestHeader(5) + "\nhellohello", ConsoleWireError::truncated(5, 10),
         "truncated: 5 bytes declared, 10 received"},
        {requestHeader(-1) + "\n", ConsoleWireError::truncated(-1, 0),
         "truncated: -1 bytes declared, 0 received"},
        {requestHeader(1) + "\n\xFF", ConsoleWireError::notText(), "the payload is not UTF-8 text"},
        {requestHeader(2) + "\n\xC3", ConsoleWireError::truncated(2, 1),
         "truncated: 2 bytes declared, 1 received"},
    };
    for (const auto &c : cases) {
        auto error = failure([&] { ConsoleRequest::decoded(c.frame); });
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(*error, c.error) << error->description();
        EXPECT_EQ(error->description(), c.text);
    }
}

TEST(ConsoleRequestTest, RefusesUnreadableHeaders) {
    // The cases cover text that is no JSON object, a missing or null execution, values of the
    // wrong type, a byte count that is a fraction or beyond 64 bits, text after the object, and a
    // token that is not UTF-8.
    const char *headers[] = {
        "not json",
        "[1]",
        R"({"v":1,"token":"tok","bytes":0})",
        R"({"v":1,"execution":null,"token":"tok","bytes":0})",
        R"({"v":"1","execution":"0f8fad5b-d9cb-469f-a165-70867728950e","token":"tok","bytes":0})",
        R"({"v":1,"execution":"0f8fad5b-d9cb-469f-a165-70867728950e","token":7,"bytes":0})",
        R"({"v":1,"execution":"0f8fad5b-d9cb-469f-a165-70867728950e","token":"t","bytes":0.5})",
        R"({"v":1,"execution":"0f8fad5b-d9cb-469f-a165-70867728950e","token":"t","bytes":1e300})",
        R"({"v":1,"execution":"0f8fad5b-d9cb-469f-a165-70867728950e","token":"t"} trailing)",
        "{\"v\":1,\"execution\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"token\":\"\xFF\","
        "\"bytes\":0}",
    };
    for (const char *header : headers) {
        auto error = failure([&] { ConsoleRequest::decoded(std::string(header) + "\n"); });
        ASSERT_TRUE(error) << header;
        EXPECT_EQ(error->kind(), ConsoleWireError::Kind::headerUnreadable) << header;
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix. The reason after it is not fixed here, but must not be empty.
        EXPECT_EQ(error->description().rfind("unreadable header: ", 0), 0u) << header;
        EXPECT_GT(error->reason().size(), 0u) << header;
    }
}

TEST(ConsoleRequestTest, ReadsAnyStandardHeader) {
    // Keys in another order, unknown keys, escaped slashes, white space and a carriage return
    // before the line feed, an upper-case execution.
    std::string frame = " {\"bytes\":6, \"extra\":[1,{}], \"token\":\"a\\/b\", "
                        "\"execution\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\", \"v\":1}\r\n"
                        "a\nb\r\nc";
    // The carriage return before the header's line feed is JSON white space. Those in the payload
    // are content and count: "a\nb\r\nc" is 6 bytes.
    ConsoleRequest request = ConsoleRequest::decoded(frame);
    EXPECT_EQ(request.execution, execution);
    EXPECT_EQ(request.token, "a/b");
    EXPECT_EQ(request.prompt, "a\nb\r\nc");
}

TEST(ConsoleRequestTest, DescriptionShowsTheExecutionAndSizeButNeverTheToken) {
    ConsoleRequest request(execution, "very-secret", "caf\xC3\xA9 prompt");
    // 5 bytes for the first word, whose last letter takes two, and 7 for the rest: 12 bytes,
    // though 11 characters.
    EXPECT_EQ(request.description(),
              "ConsoleRequest(execution: 0f8fad5b-d9cb-469f-a165-70867728950e, 12 bytes)");
}

TEST(ConsoleRequestTest, ComparesAllFieldsWithCanonicallyEquivalentTexts) {
    // The same letter once as one code point and once as "e" with a combining accent. The prompts
    // are 5 and 6 bytes long, so equal requests need not have equal bytes.
    ConsoleRequest composed(execution, "tok", "caf\xC3\xA9");
    ConsoleRequest decomposed(execution, "tok", "cafe\xCC\x81");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<ConsoleRequest>{}(composed), std::hash<ConsoleRequest>{}(decomposed));
    EXPECT_NE(composed, ConsoleRequest(execution, "other", "caf\xC3\xA9"));
    EXPECT_NE(composed, ConsoleRequest(ExecutionID(), "tok", "caf\xC3\xA9"));
}

TEST(ConsoleReplyTest, RoundTripsAndWritesTheExactFrame) {
    EXPECT_EQ(ConsoleReply("two\nlines").encoded(), "{\"v\":1,\"bytes\":9}\ntwo\nlines");
    EXPECT_EQ(ConsoleReply("").encoded(), "{\"v\":1,\"bytes\":0}\n");
    for (const std::string &answer :
         {std::string(), std::string("\xE2\x80\xA6\n\n"), std::string(16384, 'a')}) {
        // The answers are compared as plain strings, so this round trip must keep each byte,
        // trailing line feeds included.
        EXPECT_EQ(ConsoleReply::decoded(ConsoleReply(answer).encoded()).answer, answer);
    }
    // Keys may come in any order, and an unknown key is ignored whatever its type.
    EXPECT_EQ(ConsoleReply::decoded("{\"bytes\":2,\"v\":1,\"execution\":5}\nok").answer, "ok");
}

TEST(ConsoleReplyTest, CutsLongAnswersAtWholeLines) {
    // The ending takes 15 bytes: a line feed, three for the ellipsis and 11 for the words. That
    // leaves 16384 - 15 = 16369 bytes for whole lines.
    const std::string ending = "\n\xE2\x80\xA6(cut short)";
    const std::string line8000(8000, 'a');
    const struct {
        const char *name;
        std::string answer;
        std::string sent;
    } cases[] = {
        {"three lines of 8000", line8000 + "\n" + line8000 + "\n" + line8000,
         line8000 + "\n" + line8000 + ending},
        {"one line of 20000", std::string(20000, 'b'), ending},
        {"a first line that just fits", std::string(16369, 'c') + "\n" + std::string(100, 'd'),
         std::string(16369, 'c') + ending},
        {"a first line one byte over", std::string(16370, 'c') + "\n" + std::string(100, 'd'),
         ending},
        {"a later short line is dropped too",
         std::string(10000, 'e') + "\n" + std::string(7000, 'f') + "\nshort\n",
         std::string(10000, 'e') + ending},
        {"empty lines count their line feeds",
         std::string(16367, 'g') + "\n\n\n" + std::string(100, 'h'),
         std::string(16367, 'g') + "\n\n" + ending},
        {"a carriage return and line feed do not split",
         line8000 + "\r\n" + line8000 + "\r\n" + line8000, ending},
        {"multi-byte characters count in bytes",
         utf8Repeat("\xE2\x82\xAC", 5000) + "\n" + utf8Repeat("\xE2\x82\xAC", 2000),
         utf8Repeat("\xE2\x82\xAC", 5000) + ending},
    };
    for (const auto &c : cases) {
        std::string frame = ConsoleReply(c.answer).encoded();
        // Decoding the cut frame also proves that its declared length matches and that the cut
        // left valid UTF-8.
        ConsoleReply reply = ConsoleReply::decoded(frame);
        EXPECT_EQ(reply.answer, c.sent) << c.name;
        EXPECT_LE(reply.answer.size(), 16384u) << c.name;
    }
    // 8000 + 1 + 8000 + 15 = 16016: the header declares the length after the cut, ending included.
    EXPECT_EQ(ConsoleReply(line8000 + "\n" + line8000 + "\n" + line8000).encoded(),
              "{\"v\":1,\"bytes\":16016}\n" + line8000 + "\n" + line8000 + ending);
}

TEST(ConsoleReplyTest, SharesTheFramesChecks) {
    const struct {
        std::string frame;
        ConsoleWireError error;
    } cases[] = {
        {"{\"v\":1,\"bytes\":2}", ConsoleWireError::headerMissing()},
        {"{\"v\":2,\"bytes\":2}\nok", ConsoleWireError::unsupportedVersion(2)},
        {"{\"v\":1,\"bytes\":3}\nok", ConsoleWireError::truncated(3, 2)},
        {"{\"v\":1,\"bytes\":1}\n\x80", ConsoleWireError::notText()},
        {"{\"v\":1,\"bytes\":16385}\n" + std::string(16385, 'x'),
         ConsoleWireError::tooLarge(16385)},
    };
    for (const auto &c : cases) {
        auto error = failure([&] { ConsoleReply::decoded(c.frame); });
        ASSERT_TRUE(error) << c.error.description();
        EXPECT_EQ(*error, c.error) << error->description();
    }
    // A missing byte count makes the header unreadable; it is not taken as 0, which would match
    // the empty payload.
    auto missing = failure([] { ConsoleReply::decoded("{\"v\":1}\n"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), ConsoleWireError::Kind::headerUnreadable);
}

TEST(ConsoleWireErrorTest, ComparesByCaseAndPayload) {
    // The set drops equal elements, so a size of 8 shows that all of these differ, even the two
    // truncated errors with their numbers swapped.
    std::unordered_set<ConsoleWireError> errors{
        ConsoleWireError::headerMissing(),       ConsoleWireError::headerUnreadable("a"),
        ConsoleWireError::headerUnreadable("b"), ConsoleWireError::unsupportedVersion(2),
        ConsoleWireError::tooLarge(2),           ConsoleWireError::truncated(2, 3),
        ConsoleWireError::truncated(3, 2),       ConsoleWireError::notText(),
    };
    EXPECT_EQ(errors.size(), 8u);
    EXPECT_TRUE(errors.count(ConsoleWireError::truncated(2, 3)));
    // The same number under two kinds is not the same error.
    EXPECT_NE(ConsoleWireError::unsupportedVersion(2), ConsoleWireError::tooLarge(2));
}

TEST(ConsoleEnvelopeTest, SharesItsConstants) {
    // Literal values pin these down, so a change to a constant must be made here as well. The
    // limit is 16 * 1024 bytes, and the three times rise from 20 to 25 to 30 seconds.
    EXPECT_EQ(ConsoleEnvelope::version, 1);
    EXPECT_EQ(ConsoleEnvelope::payloadLimit, 16384);
    EXPECT_EQ(ConsoleEnvelope::tokenVariable, "CORVANE_CONSOLE_TOKEN");
    EXPECT_EQ(ConsoleEnvelope::executionVariable, "CORVANE_EXECUTION_ID");
    EXPECT_EQ(ConsoleEnvelope::helperWait, std::chrono::seconds(25));
    EXPECT_EQ(ConsoleEnvelope::appBudget, std::chrono::seconds(20));
    EXPECT_EQ(ConsoleEnvelope::hookTimeoutSeconds, 30);
}

TEST(ConsoleFallbackTest, GivesWholeAnswers) {
    namespace Fallback = ConsoleFallback;
    // Names and reasons go in exactly as given. The spaces and full stop round a computer's name
    // stay, and "done." ends with two full stops because the sentence adds its own. An unreadable
    // answer carries the description of the wire error in brackets.
    const std::pair<std::string, const char *> cases[] = {
        {std::string(Fallback::tooSlow),
         "Corvane took too long to answer. Try `list` to see where things are."},
        {Fallback::starting("this computer"),
         "Corvane is starting on this computer. Try again in a moment."},
        {Fallback::couldNotOpen("this computer"),
         "Corvane isn't running on this computer, and couldn't be opened."},
        {Fallback::starting(" Ada's Laptop. "),
         "Corvane is starting on  Ada's Laptop. . Try again in a moment."},
        {Fallback::couldNotAnswer(
             Fallback::Reason::unreadableAnswer(ConsoleWireError::headerMissing())),
         "Corvane couldn't answer: its answer could not be read (no header line)."},
        {Fallback::couldNotAnswer(Fallback::Reason::tooLong),
         "Corvane couldn't answer: the message is longer than 16 KB."},
        {Fallback::couldNotAnswer(Fallback::Reason::notCorvanes),
         "Corvane couldn't answer: this session was not started by Corvane as its console."},
        {Fallback::couldNotAnswer(Fallback::Reason::notAccepted),
         "Corvane couldn't answer: it did not accept this console."},
        {Fallback::couldNotAnswer(Fallback::Reason::unreadablePrompt),
         "Corvane couldn't answer: Claude Code's message could not be read."},
        {Fallback::couldNotAnswer("done."), "Corvane couldn't answer: done.."},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(text, expected);
    }
}

TEST(ConsoleLaunchOptionsTest, ComparesAllFields) {
    // The arguments not passed in are the same for each call, so two results can differ only in
    // the session to resume and the name.
    auto make = [](std::optional<ProviderSessionID> resuming, std::string name = "Corvane") {
        return ConsoleLaunchOptions("/opt/corvane/libexec/corvane/corvane-hook",
                                    "/home/ada/.local/share/Corvane/console.sock", std::move(name),
                                    std::move(resuming), ProviderCapabilities::remoteControl());
    };
    ConsoleLaunchOptions fresh = make(std::nullopt);
    ConsoleLaunchOptions resumed = make(ProviderSessionID("abc"));
    EXPECT_NE(fresh, resumed);
    EXPECT_EQ(resumed, make(ProviderSessionID("abc")));
    EXPECT_NE(resumed, make(ProviderSessionID("abd")));
    // The name follows canonical equivalence, so composed and decomposed spellings are equal and
    // must hash alike.
    EXPECT_EQ(make(std::nullopt, "Caf\xC3\xA9"), make(std::nullopt, "Cafe\xCC\x81"));
    EXPECT_EQ(std::hash<ConsoleLaunchOptions>{}(make(std::nullopt, "Caf\xC3\xA9")),
              std::hash<ConsoleLaunchOptions>{}(make(std::nullopt, "Cafe\xCC\x81")));

    // A copy with one field changed shows that the capabilities alone make two options differ.
    ConsoleLaunchOptions fewer = fresh;
    fewer.capabilities = ProviderCapabilities::resume();
    EXPECT_NE(fresh, fewer);
}
