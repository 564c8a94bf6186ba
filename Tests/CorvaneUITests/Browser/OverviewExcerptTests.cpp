/*
 * Checks how a newest-first list of turns is reduced to the last prompt and the newest reply, each
 * with its time, and how text is shortened to fit a limit. The first test builds its turns with a
 * helper and compares whole excerpts, while the other three call the static text functions
 * directly. Lengths are counted in graphemes, not bytes, and the ellipsis counts toward the limit.
 */
#include "CorvaneUI/Browser/OverviewExcerpt.h"

#include "model/Unicode.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using Role = ConversationTurn::Role;

const Date t1 = Date(std::chrono::seconds(100));
const Date t2 = Date(std::chrono::seconds(200));

// Turns newest first, as the reader gives them.
ConversationTurns turns(std::vector<std::tuple<Role, std::string, std::optional<Date>>> list) {
    ConversationTurns result;
    std::int64_t offset = 0;
    for (auto &[role, text, at] : list)
        result.turns.push_back({offset++, role, text, at, 0});
    return result;
}

TEST(OverviewExcerpt, TakesTheLastPromptAndOnlyANewestReply) {
    struct Case {
        const char *name;
        ConversationTurns turns;
        OverviewExcerpt expected;
    };
    // In "still answering" the newest turn is the prompt, so the older "done" does not count as
    // its reply. In "answered" the last prompt is "why?", and the two turns older than it are
    // ignored. A blank prompt loses its text but keeps its time t1.
    const std::vector<Case> cases{
        {"still answering",
         turns({{Role::user, "next step", t2}, {Role::assistant, "done", t1}}),
         {"next step", t2, std::nullopt, std::nullopt}},
        {"answered",
         turns({{Role::assistant, "here", t2},
                {Role::user, "why?", t1},
                {Role::assistant, "old", t1},
                {Role::user, "first", t1}}),
         {"why?", t1, "here", t2}},
        {"agent only",
         turns({{Role::assistant, "hello", std::nullopt}}),
         {std::nullopt, std::nullopt, "hello", std::nullopt}},
        {"blank prompt",
         turns({{Role::user, " \n\t", t1}}),
         {std::nullopt, t1, std::nullopt, std::nullopt}},
        {"no turns", turns({}), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverviewExcerpt(c.turns), c.expected);
    }
    EXPECT_TRUE(OverviewExcerpt(turns({})).isEmpty());
    EXPECT_FALSE(OverviewExcerpt(turns({})).saidAt());
    EXPECT_EQ(OverviewExcerpt("p", t1, std::nullopt, std::nullopt).saidAt(), t1);
    EXPECT_EQ(OverviewExcerpt("p", t1, "r", t2).saidAt(), t2);
}

TEST(OverviewExcerpt, OneLineJoinsWordsAndCutsAt500Characters) {
    EXPECT_EQ(OverviewExcerpt::oneLine("one\n\ntwo  \tthree "), "one two three");
    EXPECT_EQ(OverviewExcerpt::oneLine("  \n"), "");

    // 250 + 1 + 248 + 1 = 500 graphemes, exactly at the limit, so nothing is cut. The last letter
    // takes more than one byte in UTF-8, so a count of bytes would wrongly shorten this text.
    const std::string exact = std::string(250, 'x') + " " + std::string(248, 'y') + "é";
    ASSERT_EQ(unicode::graphemeCount(exact), 500u);
    EXPECT_EQ(OverviewExcerpt::oneLine(exact), exact);

    // One over the limit: 499 letters plus the ellipsis make 500 again.
    const std::string longer = std::string(501, 'x');
    EXPECT_EQ(OverviewExcerpt::oneLine(longer), std::string(499, 'x') + "…");
}

TEST(OverviewExcerpt, TailKeepsWholeLastLinesAndACutOfTheLineBefore) {
    struct Case {
        const char *name;
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const std::string words50 = "alpha beta gamma delta epsilon zeta eta theta iota"; // 50
    // With limit 42 the ellipsis leaves 41 characters, which would begin with the final "a" of
    // "beta". That broken word is dropped, so the cut starts at "gamma". One less, 41, is already
    // too little room for a cut, and the result is empty.
    const std::vector<Case> cases{
        {"fits after trimming", "\n  a\n\nb  \n", 10, "a\n\nb"},
        {"last line alone too long, room for a cut", words50, 42,
         "…gamma delta epsilon zeta eta theta iota"},
        {"last line alone too long, no room", words50, 41, ""},
        {"a cut without a space is kept whole", std::string(60, 'x'), 45,
         "…" + std::string(44, 'x')},
        {"whole lines, a blank line between them kept", "intro\n" + words50 + "\nmid\n\nend", 10,
         "mid\n\nend"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tail = OverviewExcerpt::tail(c.text, c.limit);
        EXPECT_EQ(tail, c.expected);
        EXPECT_LE(unicode::graphemeCount(tail), c.limit);
    }
}

// In the second call "\n\nend" uses 5 of the 50 characters, which leaves 45 for the ellipsis and
// 44 letters.
TEST(OverviewExcerpt, TailDropsBlankLinesOnlyAtTheTopWithoutACut) {
    // "end" and the blank line above it fit; the long line does not, and leaves no room to cut.
    EXPECT_EQ(OverviewExcerpt::tail(std::string(80, 'y') + "\n \nend", 8), "end");
    // With a cut, the blank line below it stays.
    EXPECT_EQ(OverviewExcerpt::tail(std::string(80, 'y') + "\n\nend", 50),
              "…" + std::string(44, 'y') + "\n\nend");
}

} // namespace
} // namespace corvane::ui
