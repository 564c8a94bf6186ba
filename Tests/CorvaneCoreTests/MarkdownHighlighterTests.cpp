#include "CorvaneCore/Files/MarkdownHighlighter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::core {
namespace {

using Kind = MarkdownSpan::Kind;

std::vector<MarkdownSpan> of(const std::string &text) {
    return MarkdownHighlighter::spans(text);
}

TEST(MarkdownHighlighterTest, SpansCountUTF16UnitsAndComeOuterFirst) {
    struct Case {
        const char *name;
        std::string text;
        std::vector<MarkdownSpan> spans;
    };
    const std::vector<Case> cases = {
        {"ATX heading", "## Title\n", {{0, 8, Kind::heading, 2}, {0, 2, Kind::headingMarker}}},
        {"setext heading", "Title\n===\n", {{0, 9, Kind::heading, 1}, {6, 3, Kind::headingMarker}}},
        {"emphasis after an emoji", "\U0001F600 *hi*\n", {{3, 4, Kind::emphasis}}},
        {"strong and code", "**b** `c`\n", {{0, 5, Kind::strong}, {6, 3, Kind::inlineCode}}},
        {"strikethrough", "~~x~~\n", {{0, 5, Kind::strikethrough}}},
        {"link and destination", "[a](b)\n", {{0, 6, Kind::link}, {3, 3, Kind::linkDestination}}},
        {"fenced code",
         "```\nx\n```\n",
         {{0, 9, Kind::codeBlock}, {0, 3, Kind::codeFence}, {6, 3, Kind::codeFence}}},
        {"task item", "- [ ] do\n", {{0, 5, Kind::listMarker}}},
        {"ordered item", "12. x\n", {{0, 3, Kind::listMarker}}},
        {"CRLF lines",
         "# a\r\n*b*\r\n",
         {{0, 3, Kind::heading, 1}, {0, 1, Kind::headingMarker}, {5, 3, Kind::emphasis}}},
        {"table", "| a |\n|---|\n| b |\n", {{6, 5, Kind::tableDelimiter}}},
        {"plain", "just text\n", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(of(c.text), c.spans) << c.name;
}

TEST(MarkdownHighlighterTest, TellsMarkdownByItsLastExtension) {
    for (const char *name : {"a.md", "b.MARKDOWN", "c.mdx", "d.Mkd"})
        EXPECT_TRUE(MarkdownHighlighter::isMarkdown(name)) << name;
    for (const char *name : {"a.md.txt", "README", "notes.txt"})
        EXPECT_FALSE(MarkdownHighlighter::isMarkdown(name)) << name;
}

} // namespace
} // namespace corvane::core
