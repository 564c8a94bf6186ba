/*
 * Checks that a search hit is identified by its session key alone, while equality takes in the
 * summary, match, snippet, highlights and rank. The helper's defaults let a case vary one part at
 * a time.
 */
#include "SummaryFixture.h"

#include "model/SearchHit.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::SummaryFields;
using Match = SearchHit::Match;

namespace {

// The default ranges are half-open: in "fix the build", {0, 3} covers "fix" and {8, 13} covers
// "build".
SearchHit hit(double rank = 1.5, std::optional<std::string> snippet = "fix the build",
              std::vector<SearchHit::Range> highlights = {{0, 3}, {8, 13}}) {
    return SearchHit{SummaryFields().make(), Match::queryText, std::move(snippet),
                     std::move(highlights), rank};
}

std::size_t hashOf(const SearchHit &h) {
    return std::hash<SearchHit>{}(h);
}

} // namespace

TEST(SearchHitTest, IdentityIsTheSessionKey) {
    EXPECT_EQ(hit(1).id(), hit(2).id());
    EXPECT_EQ(hit().id().rawValue(), "claude:abc");
    EXPECT_NE(hit(1), hit(2));
}

TEST(SearchHitTest, EqualityCoversEveryField) {
    EXPECT_EQ(hit(), hit());
    EXPECT_EQ(hashOf(hit()), hashOf(hit()));
    EXPECT_NE(hit(1, std::nullopt, {}), hit(1, "", {}));
    EXPECT_NE(hit(1, "fix the build", {{0, 3}, {8, 13}}),
              hit(1, "fix the build", {{8, 13}, {0, 3}}));
    EXPECT_NE(hit(1, "fix the build", {{0, 3}}), hit(1, "fix the build", {{0, 4}}));

    EXPECT_EQ(hit(0.0), hit(-0.0));
    // Both zeros compare equal but differ in their bits, so a hash of the raw bits would give
    // equal hits different hashes.
    EXPECT_EQ(hashOf(hit(0.0)), hashOf(hit(-0.0)));

    SearchHit other = hit();
    other.match = Match::name;
    EXPECT_NE(other, hit());
    SummaryFields pinned;
    pinned.isPinned = true;
    // Starts afresh so that the summary is the only difference, without the match changed above.
    other = hit();
    other.summary = pinned.make();
    EXPECT_NE(other, hit());
}

TEST(SearchHitMatchTest, RawValues) {
    EXPECT_EQ(fromRawValue<Match>("queryText"), Match::queryText);
    EXPECT_EQ(rawValue(Match::projectPath), "projectPath");
    for (const char *bad : {"query", "QueryText", ""})
        EXPECT_FALSE(fromRawValue<Match>(bad));
}
