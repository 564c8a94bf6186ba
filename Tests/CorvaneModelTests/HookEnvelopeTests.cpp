/*
 * Checks the wire form of a hook envelope: one JSON header line, a line feed, then the raw
 * payload, whose length the header declares in "bytes". Two tests write envelopes and read them
 * back; the others mostly build frames by hand with frameOf, so that a header can be malformed or
 * disagree with its payload. Refused frames go through failure, which turns the thrown
 * HookWireError into a value to compare.
 */
#include "ModelTestValues.h"
#include "model/HookEnvelope.h"

#include <gtest/gtest.h>

#include <optional>
#include <unordered_set>

using namespace corvane;

namespace {

using corvane::modeltest::execution;

Bytes frameOf(std::string_view header, std::string_view payload) {
    Bytes frame = bytes::fromText(header);
    frame.push_back('\n');
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// Returns a copy of the error that decoding threw, or nothing when the frame decoded. Only
// HookWireError is caught, so a different exception leaves the helper and fails the calling test.
std::optional<HookWireError> failure(const Bytes &frame) {
    try {
        HookEnvelope::decoded(frame);
    } catch (const HookWireError &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

TEST(HookEnvelopeTest, WritesTheExactFrame) {
    HookEnvelope withExecution(ProviderID::claudeCode, execution,
                               date::fromSecondsSince1970(1700000000.25), bytes::fromText("{}"));
    EXPECT_EQ(bytes::toText(withExecution.encoded()),
              R"({"v":1,"provider":"claude","execution":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
              R"("at":1700000000.25,"bytes":2})"
              "\n{}");

    // Without an execution the key is left out of the header, not written as null. The line feed
    // inside the payload counts as one of its 3 bytes.
    HookEnvelope without(ProviderID::codex, std::nullopt, date::fromSecondsSince1970(-1.5),
                         bytes::fromText("a\nb"));
    EXPECT_EQ(bytes::toText(without.encoded()),
              "{\"v\":1,\"provider\":\"codex\",\"at\":-1.5,\"bytes\":3}\na\nb");
    EXPECT_EQ(HookEnvelope::decoded(without.encoded()), without);
}

TEST(HookEnvelopeTest, RoundTripsAnyPayloadAndTheTimesSeconds) {
    Bytes large(5 * 1024 * 1024);
    for (std::size_t i = 0; i < large.size(); ++i) {
        // The shift changes the xor mask every 128 bytes, so the pattern does not simply repeat.
        // The first line feed falls at i = 217: 217 * 131 is 11 in its low eight bits, the shift
        // gives 1, and 11 ^ 1 is 10. Decoding must therefore split at the header's own line feed
        // and leave later ones in the payload.
        large[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 7)); // line feeds, 0xFF, NULs
    }
    const Date now = std::chrono::system_clock::now();
    const HookEnvelope envelopes[] = {
        {ProviderID::claudeCode, execution, now, large},
        {ProviderID::codex, std::nullopt, now, {}},
        {ProviderID::codex, ExecutionID(), now, bytes::fromText("\n\n\xC3")},
        {ProviderID::codex, std::nullopt, date::fromSecondsSince1970(1700000000.123456789), {}},
        {ProviderID::codex, std::nullopt, date::fromSecondsSince1970(-0.001), {}},
    };
    for (const HookEnvelope &envelope : envelopes) {
        HookEnvelope decoded = HookEnvelope::decoded(envelope.encoded());
        EXPECT_EQ(decoded.provider, envelope.provider);
        EXPECT_EQ(decoded.execution, envelope.execution);
        EXPECT_EQ(decoded.payload, envelope.payload);
        // Seconds are compared instead of dates because the header carries a decimal number of
        // seconds. Near 1.7e9 neighbouring doubles lie about 238 ns apart, so a nanosecond clock
        // reading need not come back tick for tick.
        EXPECT_EQ(date::secondsSince1970(decoded.at), date::secondsSince1970(envelope.at));
    }
}

TEST(HookEnvelopeTest, ReportsTheFirstFailingCheck) {
    const std::string good =
        R"("execution":"0f8fad5b-d9cb-469f-a165-70867728950e","at":1700000000.5)";
    // Some frames break several rules at once, which fixes the order of the checks: the version 2
    // frame also has an unknown provider and a wrong length, and the version 1 frame for "other"
    // still has a wrong length. A payload longer than declared is reported as truncated just like
    // a shorter one.
    const struct {
        Bytes frame;
        HookWireError error;
        const char *text;
    } cases[] = {
        {bytes::fromText("{\"v\":1}"), HookWireError::headerMissing(), "no header line"},
        {{}, HookWireError::headerMissing(), "no header line"},
        {frameOf(R"({"v":2,"provider":"other",)" + good + R"(,"bytes":9})", "{}"),
         HookWireError::unsupportedVersion(2), "hook envelope version 2 is not supported"},
        {frameOf(R"({"v":1,"provider":"other",)" + good + R"(,"bytes":9})", "{}"),
         HookWireError::unknownProvider("other"), "unknown provider \"other\""},
        {frameOf(R"({"v":1,"provider":"Claude",)" + good + R"(,"bytes":2})", "{}"),
         HookWireError::unknownProvider("Claude"), "unknown provider \"Claude\""},
        {frameOf(R"({"v":1,"provider":"codex",)" + good + R"(,"bytes":10})", "123456789012"),
         HookWireError::truncated(10, 12), "truncated: 10 bytes declared, 12 received"},
        {frameOf(R"({"v":1,"provider":"codex",)" + good + R"(,"bytes":12})", "1234567890"),
         HookWireError::truncated(12, 10), "truncated: 12 bytes declared, 10 received"},
    };
    for (const auto &c : cases) {
        auto error = failure(c.frame);
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(*error, c.error) << error->description();
        EXPECT_EQ(error->description(), c.text);
    }
}

TEST(HookEnvelopeTest, RefusesUnreadableHeaders) {
    const char *headers[] = {
        "not json",
        "[]",
        R"({"provider":"claude","at":1,"bytes":0})",
        R"({"v":1,"provider":"claude","bytes":0})",
        R"({"v":1,"provider":null,"at":1,"bytes":0})",
        R"({"v":1.5,"provider":"claude","at":1,"bytes":0})",
        R"({"v":1,"provider":"claude","at":"now","bytes":0})",
        R"({"v":1,"provider":"claude","execution":7,"at":1,"bytes":0})",
        R"({"v":1,"provider":"claude","at":1,"bytes":"0"})",
    };
    for (const char *header : headers) {
        // The payload is empty and the headers that declare a length declare 0, so a length
        // mismatch cannot be the reason for the refusal.
        auto error = failure(frameOf(header, ""));
        ASSERT_TRUE(error) << header;
        EXPECT_EQ(error->kind(), HookWireError::Kind::headerUnreadable) << header;
        EXPECT_EQ(error->description().rfind("unreadable header: ", 0), 0u) << header;
    }
}

TEST(HookEnvelopeTest, ReadsAnExecutionOnlyWhenItIsAUuid) {
    // Text that is no UUID, null and an absent key all read as no execution, whereas a number in
    // that place makes the whole header unreadable, as the test above expects.
    const struct {
        const char *execution;
        std::optional<ExecutionID> expected;
    } cases[] = {
        {R"("execution":"abc",)", std::nullopt},
        {R"("execution":null,)", std::nullopt},
        {"", std::nullopt},
        {R"("execution":"0F8FAD5B-D9CB-469F-A165-70867728950E",)", execution},
    };
    for (const auto &c : cases) {
        // Keys in any order, unknown keys and white space are fine; an integral "at" is a number.
        std::string header = std::string(" {\"bytes\":2, \"extra\":{}, ") + c.execution +
                             "\"at\":1700000000, \"provider\":\"claude\", \"v\":1}\r";
        HookEnvelope envelope = HookEnvelope::decoded(frameOf(header, "{}"));
        EXPECT_EQ(envelope.execution, c.expected) << c.execution;
        EXPECT_EQ(envelope.provider, ProviderID::claudeCode);
        EXPECT_EQ(envelope.at, date::fromSecondsSince1970(1700000000));
        EXPECT_EQ(envelope.payload, bytes::fromText("{}"));
    }
}

TEST(HookEnvelopeTest, ATimeBeyondWhatATimePointHoldsSaturates) {
    // Both numbers are finite doubles and so parse, but they lie far outside the range of a time
    // point and must clamp to its ends instead of overflowing.
    for (const char *at : {"1e300", "-1e300"}) {
        std::string header =
            std::string(R"({"v":1,"provider":"codex","at":)") + at + R"(,"bytes":0})";
        HookEnvelope envelope = HookEnvelope::decoded(frameOf(header, ""));
        EXPECT_EQ(envelope.at, at[0] == '-' ? Date::min() : Date::max());
    }
}

TEST(HookEnvelopeTest, ComparesAllFields) {
    const Date at = date::fromSecondsSince1970(10);
    HookEnvelope base(ProviderID::claudeCode, execution, at, bytes::fromText("x"));
    // The entries after base differ from it in one field each, the time by a single nanosecond, so
    // a size of 5 shows that no field is ignored.
    std::unordered_set<HookEnvelope> envelopes{
        base,
        {ProviderID::codex, execution, at, bytes::fromText("x")},
        {ProviderID::claudeCode, std::nullopt, at, bytes::fromText("x")},
        {ProviderID::claudeCode, execution, at + std::chrono::nanoseconds(1), bytes::fromText("x")},
        {ProviderID::claudeCode, execution, at, bytes::fromText("y")},
    };
    EXPECT_EQ(envelopes.size(), 5u);
    EXPECT_TRUE(
        envelopes.count(HookEnvelope(ProviderID::claudeCode, execution, at, bytes::fromText("x"))));

    // The two truncated errors hold the same numbers swapped, and two other errors share the text
    // "a", so both the kind and the order of the numbers must count.
    std::unordered_set<HookWireError> errors{
        HookWireError::headerMissing(),      HookWireError::headerUnreadable("a"),
        HookWireError::unknownProvider("a"), HookWireError::unsupportedVersion(1),
        HookWireError::truncated(1, 2),      HookWireError::truncated(2, 1),
    };
    EXPECT_EQ(errors.size(), 6u);
}
