/*
 * Checks the wording of the view that compares your version of a file with the one on disk or on
 * another computer. The expected strings are written out in full, so a change of wording has to be
 * made here too. Most cases build hunks, results and lines by hand and look only at the text made
 * from them. The summary cases run LineDiff::compare first, which ties the counts to a real
 * comparison. Numbers are checked with a fixed English locale wherever a thousands separator
 * appears.
 */
#include "CorvaneUI/Files/Editor/ComparePresentation.h"

#include <gtest/gtest.h>

using corvane::core::LineDiff;
using corvane::ui::ComparePresentation;

namespace {

// Builds one line of a diff by hand. The first number is the line's place in your version and the
// second its place in the other one; a side that lacks the line gets none. With missing set, the
// spoken text ends by saying that the file has no final line break.
LineDiff::Line diffLine(LineDiff::Kind kind, std::string text, std::optional<std::int64_t> old,
                        std::optional<std::int64_t> now, bool missing = false) {
    return LineDiff::Line{kind, std::move(text), old, now, missing};
}

} // namespace

TEST(ComparePresentation, NamesTheOtherSideInEveryText) {
    struct Case {
        std::optional<std::string> machine;
        std::string there, side;
    };
    // No machine means the file is on this computer, worded as the disk. The same place is needed
    // in lower case inside a sentence and capitalised at the start of a label.
    for (const Case &c : {Case{std::nullopt, "on disk", "On disk"},
                          Case{std::string("build box"), "on build box", "On build box"}}) {
        EXPECT_EQ(ComparePresentation::there(c.machine), c.there);
        EXPECT_EQ(ComparePresentation::side(c.machine), c.side);
        EXPECT_EQ(ComparePresentation::title("notes.md", c.there),
                  "\u201Cnotes.md\u201D: your version and the one " + c.there);
        EXPECT_EQ(ComparePresentation::onlyTheirs(c.there), "Only " + c.there);
        EXPECT_EQ(ComparePresentation::compareHelp(c.machine),
                  "See what differs between your version and the one " + c.there + ".");
        EXPECT_EQ(ComparePresentation::reloadHelp(c.machine),
                  "Replace your edits with the version " + c.there + ". Ctrl+Z brings them back.");
        EXPECT_EQ(ComparePresentation::keepMineHelp(c.machine),
                  "Keep editing your version. Saving will ask before replacing the file " +
                      c.there + ".");
    }
    LineDiff::Hunk hunk{1204, 7, 3, 0, {}};
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(ComparePresentation::hunkTitle(hunk, "On build box", english),
              "Yours: lines 1,204\u20131,210 \u00B7 On build box: no lines");
    hunk = {12, 1, 7, 2, {}};
    EXPECT_EQ(ComparePresentation::hunkTitle(hunk, "On disk", english),
              "Yours: line 12 \u00B7 On disk: lines 7\u20138");
}

TEST(ComparePresentation, ContentFollowsTheConflictFirstThenTheResult) {
    using Content = ComparePresentation::Content;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const std::optional<LineDiff::Result> identical = LineDiff::Identical{};
    // The first differing line, then how many lines of yours and of theirs are left to compare.
    // The message must say "1 line" but "5,600".
    const std::optional<LineDiff::Result> large = LineDiff::TooLarge{12, 1, 5600};
    // A list without hunks still counts as hunks: the content is chosen by which alternative the
    // result holds, not by how much is in it.
    const std::optional<LineDiff::Result> hunks = std::vector<LineDiff::Hunk>{};
    // Without a conflict the result is ignored, even when one is there. With a conflict, an empty
    // optional means that the comparison has not answered yet.
    EXPECT_EQ(ComparePresentation::content(false, hunks), Content::noLongerDiffers);
    EXPECT_EQ(ComparePresentation::content(true, std::nullopt), Content::waiting);
    EXPECT_EQ(ComparePresentation::content(true, identical), Content::identical);
    EXPECT_EQ(ComparePresentation::content(true, large), Content::tooLarge);
    EXPECT_EQ(ComparePresentation::content(true, hunks), Content::hunks);
    EXPECT_EQ(ComparePresentation::message(Content::tooLarge, large, "on disk", english),
              "The versions differ from line 12 on: 1 line of yours and 5,600 on disk, too many "
              "to compare here.");
    EXPECT_EQ(ComparePresentation::message(Content::identical, identical, "on disk"),
              "Your version and the one on disk are the same text.");
    EXPECT_EQ(ComparePresentation::message(Content::noLongerDiffers, hunks, "on box"),
              "The file on box no longer differs from what the editor was loaded from, so there "
              "is nothing to compare.");
}

TEST(ComparePresentation, SummaryOfARealComparison) {
    // One line of yours against an emptied file.
    const LineDiff::Result emptied = LineDiff::compare("only line\n", "", 3, 5000);
    const auto &hunks = std::get<std::vector<LineDiff::Hunk>>(emptied);
    // Stops here if the count is wrong, since hunks[0] is read next.
    ASSERT_EQ(hunks.size(), 1u);
    EXPECT_EQ(ComparePresentation::hunkTitle(hunks[0], "On disk"),
              "Yours: line 1 \u00B7 On disk: no lines");
    EXPECT_EQ(ComparePresentation::summary(emptied, "on disk"),
              "1 line only in yours \u00B7 0 only on disk");

    std::string mine, disk;
    for (int i = 1; i <= 1300; ++i) {
        mine += "line " + std::to_string(i) + "\n";
        disk += (i >= 1204 && i <= 1206 ? "changed " : "line ") + std::to_string(i) + "\n";
    }
    const LineDiff::Result changed = LineDiff::compare(mine, disk, 3, 5000);
    EXPECT_EQ(ComparePresentation::summary(changed, "on disk"),
              "3 lines only in yours \u00B7 3 only on disk");
    // Identical texts and a comparison still awaited both give no summary at all, rather than one
    // with zeros.
    EXPECT_EQ(ComparePresentation::summary(LineDiff::Result(LineDiff::Identical{}), "on disk"),
              std::nullopt);
    EXPECT_EQ(ComparePresentation::summary(std::nullopt, "on disk"), std::nullopt);
}

TEST(ComparePresentation, ShownAndSpokenLines) {
    using Kind = LineDiff::Kind;
    // A line of exactly 2000 characters is shown whole; one more and it is cut to 2000.
    const std::string exact(2000, 'x');
    // Two-byte characters: the cut counts characters, not bytes.
    std::string longer;
    // 2001 characters make 4002 bytes here, so a cut by bytes would stop near the 1000th
    // character.
    for (int i = 0; i < 2001; ++i)
        longer += "\u00E9";
    std::string cut;
    for (int i = 0; i < 2000; ++i)
        cut += "\u00E9";
    // An empty line is shown as one space, while its spoken form further down says "blank".
    EXPECT_EQ(ComparePresentation::shown(diffLine(Kind::context, "", 1, 1)), " ");
    EXPECT_EQ(ComparePresentation::shown(diffLine(Kind::context, exact, 1, 1)), exact);
    EXPECT_EQ(ComparePresentation::shown(diffLine(Kind::added, longer, {}, 1)), cut + " \u2026");
    // The spoken text is cut at the same length but leaves out the ellipsis that the shown one
    // gets.
    EXPECT_EQ(ComparePresentation::spoken(diffLine(Kind::added, longer, {}, 1), "on disk"),
              "Only on disk, line 1: " + cut);

    struct Case {
        LineDiff::Line line;
        std::string spoken;
    };
    for (const Case &c : std::vector<Case>{
             {diffLine(Kind::context, "return value", 12, 14),
              "In both, line 12 of yours, 14 on disk: return value"},
             {diffLine(Kind::context, "same", 5, 5), "In both, line 5: same"},
             {diffLine(Kind::removed, "", 3, {}), "Only in your version, line 3: blank"},
             {diffLine(Kind::added, "end", {}, 9, true),
              "Only on disk, line 9: end. No line break at the end of the file"}})
        EXPECT_EQ(ComparePresentation::spoken(c.line, "on disk"), c.spoken);
    // The sign is U+2212, the true minus, so comparing it with an ASCII hyphen would fail.
    EXPECT_EQ(ComparePresentation::marker(Kind::removed), "\u2212");
}
