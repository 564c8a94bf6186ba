/*
 * Checks LineDiff::compare on small generated texts: which kind of outcome it gives and, where it
 * gives hunks, their headers, line numbers, order and count. numbered builds texts that differ in
 * one line, and hunks turns the result variant into a plain vector. That vector is empty for the
 * other outcomes, so the tests assert its size before they index into it.
 */
#include "CorvaneCore/Files/LineDiff.h"

#include <gtest/gtest.h>

using namespace corvane::core;
using Kind = LineDiff::Kind;

namespace {

// changed counts from 1, so the default 0 matches no line and gives the plain text. The last line
// ends in a line feed too.
std::string numbered(int count, int changed = 0, const std::string &replacement = "") {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i == changed ? replacement : "line " + std::to_string(i)) + "\n";
    return text;
}

std::vector<LineDiff::Hunk> hunks(const LineDiff::Result &result) {
    const auto *found = std::get_if<std::vector<LineDiff::Hunk>>(&result);
    return found ? *found : std::vector<LineDiff::Hunk>{};
}

TEST(LineDiffTest, IdenticalTexts) {
    EXPECT_TRUE(std::holds_alternative<LineDiff::Identical>(LineDiff::compare("", "", 3)));
    EXPECT_TRUE(std::holds_alternative<LineDiff::Identical>(LineDiff::compare("a\nb", "a\nb", 3)));
}

TEST(LineDiffTest, AMissingFinalLineFeedIsAChange) {
    auto result = hunks(LineDiff::compare("a", "a\n", 3));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].header(), "@@ -1 +1 @@");
    // The last field is true just for the old "a", which has no line feed after it. Both texts
    // read the same, so without that flag the pair would look like no change.
    EXPECT_EQ(result[0].lines,
              (std::vector<LineDiff::Line>{{Kind::removed, "a", 1, std::nullopt, true},
                                           {Kind::added, "a", std::nullopt, 1, false}}));
    auto added = hunks(LineDiff::compare("", "x\ny\n", 3));
    ASSERT_EQ(added.size(), 1u);
    // A text without lines has the range 0,0, while a count of one is left out, as in the header
    // above.
    EXPECT_EQ(added[0].header(), "@@ -0,0 +1,2 @@");
}

TEST(LineDiffTest, ShowsContextAroundAChange) {
    auto result = hunks(LineDiff::compare(numbered(100), numbered(100, 10, "changed"), 3));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].header(), "@@ -7,7 +7,7 @@");
    EXPECT_EQ(result[0].lines.front(), (LineDiff::Line{Kind::context, "line 7", 7, 7, false}));
    EXPECT_EQ(result[0].lines[3],
              (LineDiff::Line{Kind::removed, "line 10", 10, std::nullopt, false}));
    EXPECT_EQ(result[0].lines[4],
              (LineDiff::Line{Kind::added, "changed", std::nullopt, 10, false}));
    EXPECT_EQ(result[0].lines.back().newNumber, 13);

    auto first = hunks(LineDiff::compare(numbered(20), numbered(20, 1, "x"), 3));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].header(), "@@ -1,4 +1,4 @@");
    auto last = hunks(LineDiff::compare(numbered(20), numbered(20, 20, "x"), 3));
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].header(), "@@ -17,4 +17,4 @@");
    auto noContext = hunks(LineDiff::compare(numbered(20), numbered(20, 5, "x"), -2));
    ASSERT_EQ(noContext.size(), 1u);
    EXPECT_EQ(noContext[0].header(), "@@ -5 +5 @@");
}

TEST(LineDiffTest, JoinsChangesWithinTwiceTheContext) {
    std::string old = numbered(30);
    auto changeTwo = [&](int first, int second) {
        std::string text;
        for (int i = 1; i <= 30; ++i)
            text += (i == first || i == second ? "x" : "line " + std::to_string(i)) + "\n";
        return hunks(LineDiff::compare(old, text, 3)).size();
    };
    EXPECT_EQ(changeTwo(10, 17), 1u); // 6 unchanged lines between
    EXPECT_EQ(changeTwo(10, 18), 2u); // 7 unchanged lines between
}

TEST(LineDiffTest, ListsRemovedLinesBeforeAddedOnes) {
    auto result = hunks(LineDiff::compare("keep\na\nb\nend\n", "keep\nx\ny\nend\n", 0));
    ASSERT_EQ(result.size(), 1u);
    std::vector<Kind> kinds;
    for (const auto &line : result[0].lines)
        kinds.push_back(line.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::removed, Kind::removed, Kind::added, Kind::added}));
    EXPECT_EQ(result[0].header(), "@@ -2,2 +2,2 @@");
}

TEST(LineDiffTest, FindsAShortestScriptInTheMiddle) {
    auto result = hunks(LineDiff::compare("a\nb\nc\na\nb\nb\na\n", "c\nb\na\nb\na\nc\n", 0));
    std::size_t changes = 0;
    for (const auto &hunk : result)
        for (const auto &line : hunk.lines)
            changes += line.kind != Kind::context;
    // Of 7 old and 6 new lines at most 4 can be kept in order, so 3 go and 2 come. Several scripts
    // are that short, so the test counts changes and names no lines.
    EXPECT_EQ(changes, 5u);
}

TEST(LineDiffTest, ReportsTheExtentOfAMiddleOverTheLimit) {
    auto block = [](int count, const std::string &word) {
        std::string text = "same\n";
        for (int i = 0; i < count; ++i)
            text += word + std::to_string(i) + "\n";
        return text + "tail\n";
    };
    EXPECT_EQ(
        std::get<LineDiff::TooLarge>(LineDiff::compare(block(2500, "o"), block(2501, "n"), 3)),
        (LineDiff::TooLarge{2, 2500, 2501}));
    EXPECT_EQ(hunks(LineDiff::compare(block(2500, "o"), block(2500, "n"), 3)).size(), 1u);
    // With a limit below zero even one line against one is too much.
    EXPECT_TRUE(std::holds_alternative<LineDiff::TooLarge>(LineDiff::compare("a", "b", 0, -1)));
}

} // namespace
