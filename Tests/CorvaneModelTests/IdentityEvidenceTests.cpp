/*
 * Pins down how confidence levels, identity evidence and execution bindings compare, hash and read
 * from raw values. Confidence is an ordered scale stored as the integers 0 to 3, and reading
 * refuses other input instead of clamping it. Evidence and bindings behave as plain values in
 * which the time takes part in equality.
 */
#include "model/IdentityEvidence.h"
#include "model/Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <vector>

using namespace corvane;

TEST(IdentityConfidenceTest, OrdersByRawValue) {
    EXPECT_LT(IdentityConfidence::provisional, IdentityConfidence::likely);
    EXPECT_LT(IdentityConfidence::likely, IdentityConfidence::confirmed);
    EXPECT_FALSE(IdentityConfidence::confirmed < IdentityConfidence::unknown);
    EXPECT_GE(IdentityConfidence::likely, IdentityConfidence::likely);
    std::vector<IdentityConfidence> all{IdentityConfidence::likely, IdentityConfidence::confirmed,
                                        IdentityConfidence::unknown,
                                        IdentityConfidence::provisional};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector{IdentityConfidence::unknown, IdentityConfidence::provisional,
                                IdentityConfidence::likely, IdentityConfidence::confirmed}));
}

TEST(IdentityConfidenceTest, ReadsOnlyItsFourIntegers) {
    EXPECT_EQ(json::dump(identityConfidence::toJson(IdentityConfidence::likely)), "2");
    EXPECT_EQ(identityConfidence::fromRawValue(3), IdentityConfidence::confirmed);
    EXPECT_EQ(identityConfidence::fromJson(Json(0)), IdentityConfidence::unknown);
    // 4 and -1 lie just outside the range. The low 32 bits of 1 << 40 are all zero, so a reader
    // that narrowed the number before checking it would take it for 0, which is unknown.
    for (std::int64_t bad : {std::int64_t{4}, std::int64_t{-1}, std::int64_t{1} << 40}) {
        EXPECT_FALSE(identityConfidence::fromRawValue(bad)) << bad;
        EXPECT_THROW(identityConfidence::fromJson(Json(bad)), DecodingError) << bad;
    }
    // Text is not converted: "2" is refused although the number 2 means likely.
    EXPECT_THROW(identityConfidence::fromJson(Json("2")), DecodingError);
}

TEST(IdentityEvidenceTest, NoneIsTheEvidenceOfFindingNoSession) {
    Date now = date::fromSecondsSince1970(1700000000);
    using Source = IdentityEvidence::Source;
    IdentityEvidence none = IdentityEvidence::none(now, Source::hook);
    EXPECT_EQ(none, IdentityEvidence(std::nullopt, IdentityConfidence::unknown, Source::hook, now));
    EXPECT_NE(none, IdentityEvidence::none(now + std::chrono::seconds(1), Source::hook));
    EXPECT_NE(none, IdentityEvidence::none(now, Source::openTranscript));
    auto key = SessionKey::fromRawValue("claude:abc");
    ASSERT_TRUE(key);
    // Unknown confidence alone does not make evidence equal to none; the session key has to be
    // absent too.
    EXPECT_NE(none, IdentityEvidence(key, IdentityConfidence::unknown, Source::hook, now));
}

TEST(ExecutionBindingTest, ComparesEveryField) {
    Date now = date::fromSecondsSince1970(1700000000);
    // Created once and shared by the bindings, since another default-constructed ExecutionID would
    // be a different id and make them unequal by itself.
    ExecutionID execution;
    SessionKey key = *SessionKey::fromRawValue("codex:abc");
    ExecutionBinding binding(execution, key, IdentityConfidence::likely, now);
    ExecutionBinding later(execution, key, IdentityConfidence::likely,
                           now + std::chrono::seconds(1));
    EXPECT_NE(binding, later);
    EXPECT_EQ(binding, ExecutionBinding(execution, key, IdentityConfidence::likely, now));
    // binding goes in twice, so a size of 2 needs equal bindings to hash alike and the later time
    // to count.
    std::unordered_set<ExecutionBinding> bindings{binding, later, binding};
    EXPECT_EQ(bindings.size(), 2u);
}
