/*
 * Checks the spans that MarkdownHighlighter finds in a text, and which file names it takes for
 * Markdown. Each case gives a text and the full list of spans expected, as start, length, kind
 * and, for headings, the level.
 */
#include "CorvaneCore/Files/MarkdownHighlighter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::core {
namespace {

using SpanKind = MarkdownSpan::Kind;

std::vector<MarkdownSpan> of(const std::string &text) {
    return MarkdownHighlighter::spans(text);
}

TEST(MarkdownHighlighterTest, SpansCountUTF16UnitsAndComeOuterFirst) {
    struct Case {
        const char *name;
        std::string text;
        std::vector<MarkdownSpan> spans;
    };
    // Offsets count UTF-16 units: the emoji takes two and the space one, so "*hi*" starts at 3.
    // Line ends stay outside a heading, so in the CRLF case "# a" is 3 long and the next line
    // starts at 5. A setext heading covers both of its lines: 5 + 1 + 3 = 9.
    const std::vector<Case> cases = {
        {"ATX heading",
         "## Title\n",
         {{0, 8, SpanKind::heading, 2}, {0, 2, SpanKind::headingMarker}}},
        {"setext heading",
         "Title\n===\n",
         {{0, 9, SpanKind::heading, 1}, {6, 3, SpanKind::headingMarker}}},
        {"emphasis after an emoji", "\U0001F600 *hi*\n", {{3, 4, SpanKind::emphasis}}},
        {"strong and code",
         "**b** `c`\n",
         {{0, 5, SpanKind::strong}, {6, 3, SpanKind::inlineCode}}},
        {"strikethrough", "~~x~~\n", {{0, 5, SpanKind::strikethrough}}},
        {"link and destination",
         "[a](b)\n",
         {{0, 6, SpanKind::link}, {3, 3, SpanKind::linkDestination}}},
        {"fenced code",
         "```\nx\n```\n",
         {{0, 9, SpanKind::codeBlock}, {0, 3, SpanKind::codeFence}, {6, 3, SpanKind::codeFence}}},
        {"task item", "- [ ] do\n", {{0, 5, SpanKind::listMarker}}},
        {"ordered item", "12. x\n", {{0, 3, SpanKind::listMarker}}},
        {"CRLF lines",
         "# a\r\n*b*\r\n",
         {{0, 3, SpanKind::heading, 1},
          {0, 1, SpanKind::headingMarker},
          {5, 3, SpanKind::emphasis}}},
        {"table", "| a |\n|---|\n| b |\n", {{6, 5, SpanKind::tableDelimiter}}},
        {"plain", "just text\n", {}},
    };
    // Comparing whole lists also fixes their order, with an outer span before the markers inside
    // it.
    for (const Case &c : cases)
        EXPECT_EQ(of(c.text), c.spans) << c.name;
}

TEST(MarkdownHighlighterTest, TellsMarkdownByItsLastExtension) {
    // Case does not matter, and only the last extension counts, so "a.md.txt" is not Markdown.
    for (const char *name : {"a.md", "b.MARKDOWN", "c.mdx", "d.Mkd"})
        EXPECT_TRUE(MarkdownHighlighter::isMarkdown(name)) << name;
    for (const char *name : {"a.md.txt", "README", "notes.txt"})
        EXPECT_FALSE(MarkdownHighlighter::isMarkdown(name)) << name;
}

} // namespace
} // namespace corvane::core
