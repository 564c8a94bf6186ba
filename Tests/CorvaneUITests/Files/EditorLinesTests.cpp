#include "CorvaneUI/Files/Editor/EditorLines.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace corvane::ui::testing {
namespace {

TEST(EditorLines, EveryLineBreakStartsALine) {
    struct Case {
        QString text;
        std::vector<std::int64_t> starts;
    };
    const std::vector<Case> cases = {
        {"", {0}},
        {"a\r\nb", {0, 3}},
        {"a\rb", {0, 2}},
        {"a\n", {0, 2}},
        {"a\r", {0, 2}},
        {"\r\r", {0, 1, 2}},
        {QString::fromUtf16(u"a\u2028b\u2029c\u0085d"), {0, 2, 4, 6}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EditorLines::lineStarts(c.text), c.starts) << c.text.toStdString();
}

// Go to Line: a whole line without a column, a caret that steps characters with one, the break
// always left out.
TEST(EditorLines, GoToLineSelectsTheLineOrPutsTheCaretAtTheColumn) {
    struct Case {
        const char16_t *text;
        std::int64_t line;
        std::optional<std::int64_t> column;
        std::int64_t from, to;
    };
    const std::vector<Case> cases = {
        {u"a\nbb\ncc", 3, std::nullopt, 5, 7},
        {u"a\nbb\ncc", 3, 1, 5, 5},
        {u"a\nbb\ncc", 9, std::nullopt, 5, 7},
        {u"a\nbb\ncc", 0, std::nullopt, 0, 1},
        {u"ab\r\ncde\r\nf", 2, std::nullopt, 4, 7},
        {u"ab\rcde", 2, std::nullopt, 3, 6},
        {u"\U0001F600b", 1, 2, 2, 2},
        {u"\U0001F600b", 1, 3, 3, 3},
        {u"e\u0301x", 1, 2, 2, 2},
        {u"a\u2028bc", 2, std::nullopt, 2, 4},
        {u"a\u0085bc\u2029d", 2, std::nullopt, 2, 4},
        {u"ab\ncd", 1, 9, 2, 2},
        {u"ab\n", 2, std::nullopt, 3, 3},
        {u"ab\n", 2, 4, 3, 3},
        {u"", 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const EditorLines::Ranges ranges = EditorLines::ranges({c.line, c.column}, text);
        const EditorPlace::Range expected{c.from, c.to - c.from};
        EXPECT_EQ(ranges.selection, expected)
            << text.toStdString() << " line " << c.line << " column " << c.column.value_or(0);
    }
}

TEST(EditorLines, TheRulersLabelsAndWidth) {
    // Over the sizes Bigger and Smaller Text give, 8 to 32 points: two points smaller than the
    // text, never below 9.
    const std::pair<double, double> labels[] = {
        {8, 9}, {9, 9}, {10, 9}, {11, 9}, {12, 10}, {13, 11}, {14, 12}, {20, 18}, {32, 30},
    };
    for (const auto &[text, label] : labels)
        EXPECT_EQ(EditorLines::labelPointSize(text), label) << text;
    // Three digits' room up to 999 lines, four from the thousandth.
    EXPECT_EQ(EditorLines::rulerThickness(7.2, 1), 38);
    EXPECT_EQ(EditorLines::rulerThickness(7.2, 999), 38);
    EXPECT_EQ(EditorLines::rulerThickness(7.2, 1000), 45);
    EXPECT_EQ(EditorLines::rulerThickness(7, 0), 37);
}

} // namespace
} // namespace corvane::ui::testing
