/*
 * Pins the ranking of paths against a typed query: exact scores, the characters matched, the order
 * of ties and the cut at a limit. The table ranks each path alone, so its scores can't depend on
 * other candidates. The later tests compare whole result lists, which makes a change in scoring,
 * folding or sorting visible in more than one place.
 */
#include "CorvaneCore/Files/FileMatch.h"
#include "model/StringWarnings.h"

#include <gtest/gtest.h>

using namespace corvane::core;

namespace {

TEST(FileMatchTest, ScoresPlacementsAsRanked) {
    struct Case {
        std::string query, path;
        std::int64_t score;
        std::vector<std::size_t> matched;
    };
    // Positions show which placement wins. "rm" in "README.md" takes the m after the dot at 7, not
    // the M at 4, and "bc" in "abc_b" takes the adjacent pair. Both "src/m" rows score 176, so a
    // path's length is no part of that score.
    for (const Case &c : std::vector<Case>{
             {"main", "src/main.c", 1193, {4, 5, 6, 7}},
             {"mc", "src/main.c", 1128, {4, 9}},
             {"rm", "README.md", 1115, {0, 7}},
             {"bc", "abc_b", 1059, {1, 2}},
             {"src/m", "src/main.c", 176, {0, 1, 2, 3, 4}},
             {"src/m", "src/maintenance/run.c", 176, {0, 1, 2, 3, 4}},
             {"ab", "ab", 1189, {0, 1}},
             {"ab", "a-b", 1164, {0, 2}},
             {"é", "Élan.txt", 1111, {0}},
             {"é", "élan.txt", 1111, {0}},
         }) {
        auto results = FileMatch::rank(c.query, std::vector<std::string>{c.path}, 10);
        ASSERT_EQ(results.size(), 1u) << c.query << " " << c.path;
        EXPECT_EQ(results[0].score, c.score) << c.query << " " << c.path;
        EXPECT_EQ(results[0].matched, c.matched) << c.query << " " << c.path;
    }
}

TEST(FileMatchTest, OrdersByScoreThenLengthThenText) {
    std::vector<std::string> paths{"src/main.c", "x/main.c", "a/b", "src/maintenance/run.c",
                                   "élan.txt",   "Élan.txt"};
    auto main = FileMatch::rank("main", paths, 10);
    ASSERT_GE(main.size(), 2u);
    EXPECT_EQ(main[0].path, "x/main.c");
    EXPECT_EQ(main[1].path, "src/main.c");
    auto accent = FileMatch::rank("é", paths, 10);
    ASSERT_EQ(accent.size(), 2u);
    // Score and length are equal, so the text decides: É has the lower code point and comes first,
    // although it is last in the list.
    EXPECT_EQ(accent[0].path, "Élan.txt");
    auto slash = FileMatch::rank("src/m", paths, 10);
    ASSERT_EQ(slash.size(), 2u);
    // Both score 176; 10 characters beat 21.
    EXPECT_EQ(slash[0].path, "src/main.c");
    EXPECT_TRUE(FileMatch::rank("x", std::vector<std::string>{"a/b"}, 10).empty());
}

TEST(FileMatchTest, FoldsCaseAndDropsBlanksFromTheQuery) {
    std::vector<std::string> paths{"src/main.c", "lib/Domain.h", "other"};
    auto plain = FileMatch::rank("main", paths, 10);
    EXPECT_EQ(FileMatch::rank("MAIN", paths, 10), plain);
    // Comparing whole results shows that blanks and case change neither the score nor the
    // positions.
    EXPECT_EQ(FileMatch::rank(" m a I n ", paths, 10), plain);
    // Only ASCII and Latin-1 letters fold: others match in their own case.
    EXPECT_TRUE(FileMatch::rank("ж", std::vector<std::string>{"Ж.txt"}, 10).empty());
}

TEST(FileMatchTest, AnEmptyQueryListsShortestPathsFirstUpToTheLimit) {
    std::vector<std::string> paths{"ccc", "a", "bb", "b"};
    // A query of blanks counts as empty. Of the two one-letter paths "a" comes first by text, and
    // the limit of 3 cuts off "ccc".
    auto results = FileMatch::rank("  ", paths, 3);
    std::vector<std::string> ordered;
    for (const auto &result : results) {
        ordered.push_back(result.path);
        EXPECT_EQ(result.score, 0);
        EXPECT_TRUE(result.matched.empty());
    }
    EXPECT_EQ(ordered, (std::vector<std::string>{"a", "b", "bb"}));
    EXPECT_TRUE(FileMatch::rank("a", paths, 0).empty());
    // A limit above the number of matches returns them all: "b" and "bb".
    EXPECT_EQ(FileMatch::rank("b", paths, 100).size(), 2u);
}

CORVANE_STRING_WARNINGS_OFF
TEST(FileMatchTest, ALimitCutsTheFullOrder) {
    std::vector<std::string> paths;
    // The two remainders repeat after 91 values, so each path occurs three or four times and the
    // sort has to deal with complete ties.
    for (int i = 0; i < 300; ++i)
        paths.push_back("d" + std::to_string(i % 7) + "/m" + std::to_string(i % 13) + ".c");
    for (std::string query : {"", "m", "d3/m", "mc"}) {
        auto all = FileMatch::rank(query, paths, paths.size());
        for (std::size_t limit : {1u, 5u, 40u}) {
            auto first = FileMatch::rank(query, paths, limit);
            // The range must not pass the end of the full list. The narrowest query, "d3/m", still
            // finds the 43 paths with i % 7 == 3, more than the largest limit of 40.
            EXPECT_EQ(first, std::vector(all.begin(), all.begin() + static_cast<long>(limit)))
                << query << " " << limit;
        }
    }
}
CORVANE_STRING_WARNINGS_ON

TEST(FileMatchTest, AStoppedRankingAnswersNothing) {
    std::stop_source stop;
    // The stop comes before ranking starts, so the answer is empty even though "a" would match.
    stop.request_stop();
    EXPECT_TRUE(FileMatch::rank("a", std::vector<std::string>{"a"}, 10, stop.get_token()).empty());
}

TEST(FileMatchTest, HighlightsWholeCharacters) {
    auto results = FileMatch::rank("n", std::vector<std::string>{"éñ/n"}, 10);
    ASSERT_EQ(results.size(), 1u);
    // Positions count characters: the n is character 3, but its byte offset is 5, because é and ñ
    // take two bytes each.
    EXPECT_EQ(results[0].matched, std::vector<std::size_t>{3});
}

} // namespace
