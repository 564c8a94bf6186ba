/*
 * Turns Markdown text into spans, each a UTF-16 offset and length with a kind, for an editor to
 * style. The text is parsed into a tree, a LineTable is built over the same text, and a SpanWalker
 * goes down the tree adding spans. Node positions come as lines and byte columns and pass through
 * the table to become offsets. Markers without a node of their own, such as fences, bullets and
 * heading signs, are found by reading the source bytes at the node's position. A parent's span
 * comes before those of its children and may overlap them. The table only views the text, so the
 * text must outlive the walk.
 */
#include "CorvaneCore/Files/MarkdownHighlighter.h"

#include "CorvaneCore/Files/MarkdownParser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>

namespace corvane::core::MarkdownHighlighter {

namespace {

using Kind = MarkdownSpan::Kind;

// Line starts in UTF-8 bytes and UTF-16 units, so that the parser's (line, byte column)
// positions become the editor's UTF-16 offsets. Lines end at CR, LF or CRLF, as the parser
// counts them.
class LineTable {
public:
    // Records for each line where it starts in both measures and whether it is pure ASCII. For
    // "é\nb" the byte starts are 0 and 3, the UTF-16 starts 0 and 2, and the total is 3 units. A
    // text that ends in a line break gets one more, empty line, and an empty text has one line.
    explicit LineTable(std::string_view text) : text_(text) {
        utf8Starts_.push_back(0);
        utf16Starts_.push_back(0);
        std::int64_t units = 0;
        bool ascii = true;
        std::size_t at = 0;
        while (at < text.size()) {
            const auto byte = static_cast<unsigned char>(text[at]);
            if (byte == '\r' || byte == '\n') {
                // CR followed by LF is one line end of two units; splitting it would count an
                // extra line and shift every later position against the parser's.
                const std::size_t length =
                    byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
                units += static_cast<std::int64_t>(length);
                at += length;
                asciiOnly_.push_back(ascii);
                utf8Starts_.push_back(static_cast<std::int64_t>(at));
                utf16Starts_.push_back(units);
                ascii = true;
                continue;
            }
            if (byte >= 0x80) {
                const std::size_t length = sequenceLength(byte);
                // A character of four UTF-8 bytes takes a surrogate pair in UTF-16; shorter ones
                // take one unit.
                units += length == 4 ? 2 : 1;
                ascii = false;
                at += length;
                continue;
            }
            units += 1;
            at += 1;
        }
        // The last line has no terminator to trigger this in the loop, and the list must stay as
        // long as the two lists of starts.
        asciiOnly_.push_back(ascii);
        utf16Length_ = units;
    }

    std::int64_t lines() const { return static_cast<std::int64_t>(utf8Starts_.size()); }

    std::int64_t offset(std::int64_t line, std::int64_t column) const {
        if (line < 1)
            return 0;
        if (line > lines())
            return utf16Length_;
        const std::size_t index = static_cast<std::size_t>(line - 1);
        const std::int64_t start = utf8Starts_[index];
        const std::int64_t end =
            line < lines() ? utf8Starts_[index + 1] : static_cast<std::int64_t>(text_.size());
        const std::int64_t k = std::clamp<std::int64_t>(column - 1, 0, end - start);
        // In an ASCII line bytes and units agree, so the walk over its characters can be left out.
        if (asciiOnly_[index])
            return std::min(utf16Starts_[index] + k, utf16Length_);
        std::int64_t units = 0;
        std::int64_t at = start;
        // Steps by whole characters, so a column in the middle of one gives the offset after it.
        while (at < start + k && at < static_cast<std::int64_t>(text_.size())) {
            const auto byte = static_cast<unsigned char>(text_[static_cast<std::size_t>(at)]);
            if (byte < 0x80) {
                units += 1;
                at += 1;
                continue;
            }
            const std::size_t length = sequenceLength(byte);
            units += length == 4 ? 2 : 1;
            at += static_cast<std::int64_t>(length);
        }
        return std::min(utf16Starts_[index] + units, utf16Length_);
    }

    // The line without its terminator, in UTF-16 units.
    std::optional<std::pair<std::int64_t, std::int64_t>> lineRange(std::int64_t line) const {
        if (line < 1 || line > lines())
            return std::nullopt;
        const std::size_t index = static_cast<std::size_t>(line - 1);
        const std::int64_t start = utf16Starts_[index];
        std::int64_t end = line < lines() ? utf16Starts_[index + 1] : utf16Length_;
        std::int64_t byteEnd =
            line < lines() ? utf8Starts_[index + 1] : static_cast<std::int64_t>(text_.size());
        while (byteEnd > utf8Starts_[index] && end > start &&
               (text_[static_cast<std::size_t>(byteEnd - 1)] == '\r' ||
                text_[static_cast<std::size_t>(byteEnd - 1)] == '\n')) {
            --byteEnd;
            --end;
        }
        return std::pair(start, end - start);
    }

    // From the position to the end of its line, terminator included.
    std::string_view bytesFromLineOf(std::int64_t line, std::int64_t column) const {
        if (line < 1 || line > lines())
            return {};
        const std::size_t index = static_cast<std::size_t>(line - 1);
        const std::int64_t end =
            line < lines() ? utf8Starts_[index + 1] : static_cast<std::int64_t>(text_.size());
        // Columns under 1 count as 1, and a column beyond the line gives an empty view rather than
        // an exception from substr.
        const std::int64_t start =
            std::min(utf8Starts_[index] + std::max<std::int64_t>(column, 1) - 1, end);
        return text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    }

    std::string_view utf8Line(std::int64_t line) const { return bytesFromLineOf(line, 1); }

    // The byte at a 1-based column of a line; NUL outside the text.
    char byteAt(std::int64_t line, std::int64_t column) const {
        if (line < 1 || line > lines() || column < 1)
            return '\0';
        // The column is held against the end of the text, not of the line, so a larger one reads
        // on into the next line.
        const std::int64_t at = utf8Starts_[static_cast<std::size_t>(line - 1)] + column - 1;
        return at < static_cast<std::int64_t>(text_.size()) ? text_[static_cast<std::size_t>(at)]
                                                            : '\0';
    }

private:
    // Judges by the lead byte: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A stray continuation byte
    // counts as 1, so loops over malformed text still move forward.
    static std::size_t sequenceLength(unsigned char byte) {
        if (byte < 0xC0)
            return 1;
        if (byte < 0xE0)
            return 2;
        if (byte < 0xF0)
            return 3;
        return 4;
    }

    std::string_view text_;
    std::vector<std::int64_t> utf8Starts_;
    std::vector<std::int64_t> utf16Starts_;
    std::vector<bool> asciiOnly_;
    std::int64_t utf16Length_ = 0;
};

// Lines and byte columns count from 1, and endColumn is the column after the last byte.
struct Range {
    int startLine;
    int startColumn;
    int endLine;
    int endColumn;
};

// The parser's end column names the last byte itself, so one is added: "**a**" ends at column 5
// and gets endColumn 6. A start line of 0 means that the node has no position.
std::optional<Range> rangeOf(cmark_node *node) {
    const int line = cmark_node_get_start_line(node);
    if (line <= 0)
        return std::nullopt;
    return Range{line, cmark_node_get_start_column(node), cmark_node_get_end_line(node),
                 cmark_node_get_end_column(node) + 1};
}

// Nodes from the parser's extensions have no constants to switch on, so they are told apart by the
// name of their type.
bool typeIs(cmark_node *node, const char *name) {
    const char *type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

// Collects spans in the order in which it meets the nodes. children() and walk() call each other
// down the tree, so the depth of calls follows the nesting of the document.
class SpanWalker {
public:
    explicit SpanWalker(const LineTable &lines) : lines_(lines) {}

    std::vector<MarkdownSpan> spans;

    void children(cmark_node *node) {
        for (cmark_node *child = cmark_node_first_child(node); child;
             child = cmark_node_next(child))
            walk(child);
    }

    // A case that breaks goes on to the node's children, one that returns ends there. An image
    // returns, so emphasis within its description gets no span. Nodes without a kind, such as
    // paragraphs and lists, only pass the walk on.
    void walk(cmark_node *node) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_HEADING:
            add(node, Kind::heading, cmark_node_get_heading_level(node));
            headingMarker(node);
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            add(node, Kind::blockQuote);
            break;
        case CMARK_NODE_CODE_BLOCK:
            add(node, Kind::codeBlock);
            fences(node);
            return;
        case CMARK_NODE_ITEM:
            listMarker(node);
            break;
        case CMARK_NODE_LINK:
            add(node, Kind::link);
            destination(node);
            break;
        case CMARK_NODE_EMPH:
            add(node, Kind::emphasis);
            break;
        case CMARK_NODE_STRONG:
            add(node, Kind::strong);
            break;
        case CMARK_NODE_CODE:
            codeSpan(node);
            return;
        case CMARK_NODE_IMAGE:
            add(node, Kind::image);
            return;
        case CMARK_NODE_THEMATIC_BREAK:
            add(node, Kind::thematicBreak);
            return;
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_HTML_INLINE:
            add(node, Kind::html);
            return;
        default:
            if (typeIs(node, "strikethrough")) {
                add(node, Kind::strikethrough);
            } else if (typeIs(node, "tasklist")) {
                listMarker(node);
            } else if (typeIs(node, "table")) {
                delimiterRow(node);
            }
            break;
        }
        children(node);
    }

private:
    void append(std::int64_t location, std::int64_t length, Kind kind, int level = 0) {
        // Keeps empty spans out of the result, for instance for a blank line given to line().
        if (length >= 1)
            spans.push_back({location, length, kind, level});
    }
    void add(cmark_node *node, Kind kind, int level = 0) {
        const std::optional<Range> range = rangeOf(node);
        if (!range)
            return;
        const std::int64_t start = lines_.offset(range->startLine, range->startColumn);
        const std::int64_t end = lines_.offset(range->endLine, range->endColumn);
        if (start < end)
            append(start, end - start, kind, level);
    }
    void line(std::int64_t number, Kind kind) {
        if (auto range = lines_.lineRange(number))
            append(range->first, range->second, kind);
    }

    // The parser places a code span on its content; the span takes in its backticks.
    void codeSpan(cmark_node *node) {
        // In "a `b` c" the content is column 4 alone. The start moves back to 3 and the end on to
        // 6, which gives offset 2 and length 3. Longer runs of backticks are taken in whole; the
        // byte 0 past the end of the text stops the second loop.
        std::optional<Range> range = rangeOf(node);
        if (!range)
            return;
        while (range->startColumn > 1 &&
               lines_.byteAt(range->startLine, range->startColumn - 1) == '`')
            --range->startColumn;
        while (lines_.byteAt(range->endLine, range->endColumn) == '`')
            ++range->endColumn;
        const std::int64_t start = lines_.offset(range->startLine, range->startColumn);
        const std::int64_t end = lines_.offset(range->endLine, range->endColumn);
        if (start < end)
            append(start, end - start, Kind::inlineCode);
    }

    void headingMarker(cmark_node *node) {
        const std::optional<Range> range = rangeOf(node);
        if (!range)
            return;
        const std::string_view bytes = lines_.bytesFromLineOf(range->startLine, range->startColumn);
        if (!bytes.empty() && bytes.front() == '#') {
            // For "## T" the marker is 2 long. If nothing but signs is left in the text, the
            // search finds no other byte and min() turns its answer into the size. The signs are
            // ASCII, so the byte count is also the UTF-16 length.
            const std::size_t count = std::min(bytes.find_first_not_of('#'), bytes.size());
            append(lines_.offset(range->startLine, range->startColumn),
                   static_cast<std::int64_t>(count), Kind::headingMarker);
        } else if (range->startLine < range->endLine) {
            // Without a leading sign, a heading over several lines is one marked by an underline,
            // and its last line is the marker. An end column below 2 means that the heading covers
            // no byte of its end line, so the line before is used.
            line(range->endColumn < 2 ? range->endLine - 1 : range->endLine, Kind::headingMarker);
        }
    }

    // Marks the opening and closing lines of a fenced block, over the codeBlock span already added
    // for the whole.
    void fences(cmark_node *node) {
        const std::optional<Range> range = rangeOf(node);
        if (!range)
            return;
        std::string_view bytes = lines_.bytesFromLineOf(range->startLine, range->startColumn);
        bytes.remove_prefix(std::min(bytes.find_first_not_of(' '), bytes.size()));
        // An indented code block starts with its code and has no fences to mark.
        if (bytes.empty() || (bytes.front() != '`' && bytes.front() != '~'))
            return;
        const char fence = bytes.front();
        line(range->startLine, Kind::codeFence);
        const int last = range->endColumn < 2 ? range->endLine - 1 : range->endLine;
        // The block ends on its opening line, so there is no second line to look at.
        if (last <= range->startLine)
            return;
        std::string_view closing = lines_.utf8Line(last);
        closing.remove_prefix(std::min(closing.find_first_not_of(' '), closing.size()));
        // A block may run to the end of the text without being closed, so its last line is marked
        // only if it starts with the opening character: a block opened with backticks is not
        // closed by tildes.
        if (!closing.empty() && closing.front() == fence)
            line(last, Kind::codeFence);
    }

    // Measures the marker from the source bytes: "- x" gives 1 and "12. x" gives 3, two digits and
    // the dot. The following space is not part of it.
    void listMarker(cmark_node *node) {
        const std::optional<Range> range = rangeOf(node);
        if (!range)
            return;
        const std::string_view bytes = lines_.bytesFromLineOf(range->startLine, range->startColumn);
        if (bytes.empty())
            return;
        const auto size = static_cast<std::int64_t>(bytes.size());
        std::int64_t length = 0;
        if (bytes.front() == '*' || bytes.front() == '+' || bytes.front() == '-') {
            length = 1;
        } else {
            std::int64_t digits = 0;
            while (digits < size && std::isdigit(static_cast<unsigned char>(
                                        bytes[static_cast<std::size_t>(digits)])))
                ++digits;
            // Without a digit there is no number, and digits up to the very end leave no byte for
            // the delimiter.
            if (digits < 1 || digits >= size)
                return;
            const char after = bytes[static_cast<std::size_t>(digits)];
            if (after != '.' && after != ')')
                return;
            length = digits + 1;
        }
        if (typeIs(node, "tasklist"))
            length = std::min(size, length + 4);
        append(lines_.offset(range->startLine, range->startColumn), length, Kind::listMarker);
    }

    // Marks the part of a link that holds its target, in addition to the link span that walk()
    // adds for the whole.
    void destination(cmark_node *node) {
        const std::optional<Range> range = rangeOf(node);
        if (!range)
            return;
        const std::int64_t start = lines_.offset(range->startLine, range->startColumn);
        const std::int64_t end = lines_.offset(range->endLine, range->endColumn);
        if (start >= end)
            return;
        cmark_node *child = cmark_node_first_child(node);
        const char *url = cmark_node_get_url(node);
        if (url && child && !cmark_node_next(child) &&
            cmark_node_get_type(child) == CMARK_NODE_TEXT) {
            const char *literal = cmark_node_get_literal(child);
            // The only child is text equal to the target, as in a bare address, so the whole link
            // is destination.
            if (literal && std::strcmp(literal, url) == 0) {
                append(start, end - start, Kind::linkDestination);
                return;
            }
        }
        // The tree gives no position for the target, so it is worked out from the end of the last
        // child that has one.
        std::optional<Range> lastChild;
        for (cmark_node *each = child; each; each = cmark_node_next(each))
            if (std::optional<Range> childRange = rangeOf(each))
                lastChild = childRange;
        if (!lastChild)
            return;
        const std::int64_t childStart = lines_.offset(lastChild->startLine, lastChild->startColumn);
        const std::int64_t childEnd = lines_.offset(lastChild->endLine, lastChild->endColumn);
        if (childStart >= childEnd)
            return;
        // One unit is skipped for the closing bracket. In "[ab](cd)" the text ends at offset 3 and
        // the link at 8, so the span starts at 4 with length 4 and covers "(cd)". A reference such
        // as "[ab]" ends at 4, leaves nothing after the bracket and gets no span.
        if (childEnd + 1 < end)
            append(childEnd + 1, end - childEnd - 1, Kind::linkDestination);
    }

    void delimiterRow(cmark_node *node) {
        for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row))
            if (cmark_gfm_extensions_get_table_row_is_header(row)) {
                if (std::optional<Range> range = rangeOf(row))
                    line(range->startLine + 1, Kind::tableDelimiter);
                return;
            }
    }

    // Held by reference, so the table must live at least as long as the walker.
    const LineTable &lines_;
};

} // namespace

// Goes by the extension alone, in any case of ASCII letters: "Notes.MD" counts. A file named just
// ".md" does not, since the standard library sees a leading dot as part of the name and gives no
// extension.
bool isMarkdown(const std::filesystem::path &url) {
    static constexpr std::array<std::string_view, 6> extensions = {"md",  "markdown", "mdown",
                                                                   "mkd", "mdx",      "mdc"};
    std::string extension = url.extension().string();
    if (extension.empty())
        return false;
    extension.erase(0, 1);
    // The parameter is unsigned because tolower is undefined for negative values, which a plain
    // char above 0x7F can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

std::vector<MarkdownSpan> spans(std::string_view text) {
    const auto document = MarkdownParser::parse(text, CMARK_OPT_DEFAULT);
    const LineTable lines(text);
    SpanWalker walker(lines);
    // A failed parse gives an empty list. Starting with the children is enough, as the document
    // node has no span of its own.
    if (document)
        walker.children(document.get());
    // The list is a member of the walker and not a local variable, so it would be copied without
    // the explicit move.
    return std::move(walker.spans);
}

} // namespace corvane::core::MarkdownHighlighter
