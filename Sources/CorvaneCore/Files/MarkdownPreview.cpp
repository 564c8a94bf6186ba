/*
 * Turns Markdown text into a tree of preview blocks, and works out heading anchors, image paths
 * and line offsets for it. The constructor splits off front matter, has MarkdownParser read the
 * rest, and lets a MarkdownReader copy the cmark nodes into blocks, recursing through containers
 * while inline nodes are flattened into styled runs. Front matter is blanked rather than cut out,
 * so the line numbers cmark reports still fit the whole text. The reader's one piece of state is
 * its count of heading anchors, so a single reader must walk the whole document in order.
 */
#include "CorvaneCore/Files/MarkdownPreview.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/MarkdownParser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

namespace corvane::core {

// Written out, not defaulted: clang 16 crashes working out a defaulted comparison of types that
// hold themselves.
bool MarkdownPreview::Item::operator==(const Item &other) const {
    return checked == other.checked && blocks == other.blocks;
}
// A field added to Item or Quote must be added to its comparison by hand, or two values that
// differ only there would count as equal.
bool MarkdownPreview::Quote::operator==(const Quote &other) const {
    return blocks == other.blocks;
}

namespace {

using Preview = MarkdownPreview;

// Spaces, tabs and the other space separators, at either end of a UTF-8 text.
std::string_view trimmedHorizontal(std::string_view text) {
    // Matches whole UTF-8 sequences, so a no-break space goes as 2 bytes and an ideographic space
    // as 3. Going backwards it reads the byte before i, so i must then be at least 1, which the
    // second loop's condition ensures.
    auto separatorAt = [&](std::size_t i, bool backwards) -> std::size_t {
        // Answers the byte length of a horizontal space starting (or ending) at i, else 0.
        static const std::string_view wide[] = {
            "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
            "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};
        const char c = backwards ? text[i - 1] : text[i];
        if (c == ' ' || c == '\t')
            return 1;
        for (std::string_view space : wide) {
            if (backwards ? text.substr(0, i).ends_with(space) : text.substr(i).starts_with(space))
                return space.size();
        }
        return 0;
    };
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = separatorAt(begin, false);
        if (n == 0)
            break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t n = separatorAt(end, true);
        if (n == 0)
            break;
        end -= n;
    }
    return text.substr(begin, end - begin);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Absent when an escape is not "%" and two hexadecimal digits, or the bytes are not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A digit past the end counts as -1 too, so a cut-off "%4" fails just as "%zz" does. "%41"
        // gives 4 * 16 + 1 = 65, the letter A.
        const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // ICU replaces ill-formed bytes, so a text that changes on the round trip was not UTF-8.
    std::string check;
    icu::UnicodeString::fromUTF8(out).toUTF8String(check);
    if (check != out)
        return std::nullopt;
    return out;
}

// Unicode's lower case, which heading identifiers and the keys that look them up share.
icu::UnicodeString lowerCased(std::string_view text) {
    icu::UnicodeString lower = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    lower.toLower();
    return lower;
}

// Works byte by byte, so the result is as long as the input and positions in one hold for the
// other. The unsigned char parameter keeps bytes above 127 within what std::tolower accepts.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A letter, then letters, digits, "+", "." or "-" up to a colon. "data:x" has a scheme;
// "img/a:b.png" has none, because the slash ends the search before the colon.
bool beginsWithScheme(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ':')
            return true;
        if (!std::isalnum(c) && c != '+' && c != '.' && c != '-')
            return false;
    }
    return false;
}

// The bare form of a front-matter line: one trailing CR, then trailing spaces and tabs, removed.
std::string_view bare(std::string_view line) {
    // The CR has to go first: in a line with CRLF endings it hides the spaces and tabs before it
    // from the loop below.
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

// ---- The reader over cmark-gfm's nodes ----

std::string_view typeString(cmark_node *node) {
    const char *type = cmark_node_get_type_string(node);
    return type ? type : "";
}

std::string literal(cmark_node *node) {
    const char *text = cmark_node_get_literal(node);
    return text ? text : "";
}

// Text on both sides of a comment is joined, and blanks and line breaks at the ends are trimmed. A
// block that held only comments comes back empty, which blocks() takes as a reason to leave it
// out.
std::string withoutComments(std::string_view html) {
    std::string result;
    while (true) {
        const std::size_t open = html.find("<!--");
        if (open == std::string_view::npos) {
            result += html;
            break;
        }
        result += html.substr(0, open);
        const std::size_t close = html.find("-->", open + 4);
        // A comment that is never closed swallows the rest of the text.
        if (close == std::string_view::npos)
            break;
        html.remove_prefix(close + 3);
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const auto first = std::find_if_not(result.begin(), result.end(), blank);
    // base() turns the reverse iterator into the position just past the last character kept. For
    // an all-blank text that is the beginning, while first is the end, hence the comparison before
    // the string is built.
    const auto last = std::find_if_not(result.rbegin(), result.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

// Spaces are dropped and case is ignored, so "<BR />" matches; a tag with attributes does not.
bool isLineBreakTag(std::string_view raw) {
    std::string text;
    for (char c : lowered(raw))
        if (c != ' ')
            text += c;
    return text == "<br>" || text == "<br/>";
}

// Flattens the inline nodes under an image into its alternative text: styles are lost, text nested
// in emphasis or links is kept through the recursion, and either kind of break becomes one space.
std::string plainText(cmark_node *node) {
    std::string text;
    for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        switch (cmark_node_get_type(child)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
            text += literal(child);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            text += ' ';
            break;
        default:
            text += plainText(child);
        }
    }
    return text;
}

class MarkdownReader {
public:
    // Reads the children of a container in document order. The fallback is the container's own
    // line range, used for a child that carries no position, so that each block still points
    // somewhere near its source.
    Preview::Blocks blocks(cmark_node *container, Preview::Lines fallback) {
        Preview::Blocks out;
        for (cmark_node *child = cmark_node_first_child(container); child;
             child = cmark_node_next(child)) {
            const Preview::Lines lines = linesOf(child).value_or(fallback);
            auto add = [&](Preview::Kind kind) { out.push_back({std::move(kind), lines}); };
            const std::string_view type = typeString(child);
            switch (cmark_node_get_type(child)) {
            case CMARK_NODE_HEADING: {
                Preview::Runs found = runs(child);
                // The anchor is worked out from the runs before they are moved into the heading.
                // Headings inside quotes and lists pass through here on the same reader, so they
                // share one numbering.
                std::string anchor = anchorFor(found);
                add(Preview::Heading{cmark_node_get_heading_level(child), std::move(found),
                                     std::move(anchor)});
                continue;
            }
            case CMARK_NODE_PARAGRAPH: {
                Preview::Runs found = runs(child);
                // A paragraph can end up without runs, for example when it holds nothing but an
                // inline HTML comment; it then gives no block.
                if (!found.empty())
                    add(Preview::Paragraph{std::move(found)});
                continue;
            }
            case CMARK_NODE_CODE_BLOCK: {
                std::string code = literal(child);
                // cmark ends the literal with a line break, which would show as an extra blank
                // line. Only one is removed, so blank lines that belong to the code stay.
                if (code.ends_with('\n'))
                    code.pop_back();
                std::optional<std::string> language;
                if (const char *info = cmark_node_get_fence_info(child)) {
                    // The whole info string is kept, not just its first word. A bare fence or an
                    // indented block gives no language at all.
                    const std::string_view trimmed = trimmedHorizontal(info);
                    if (!trimmed.empty())
                        language = std::string(trimmed);
                }
                add(Preview::Code{std::move(language), std::move(code)});
                continue;
            }
            case CMARK_NODE_BLOCK_QUOTE:
                add(Preview::Quote{blocks(child, lines)});
                continue;
            case CMARK_NODE_LIST: {
                std::optional<std::int64_t> start;
                if (cmark_node_get_list_type(child) == CMARK_ORDERED_LIST)
                    start = cmark_node_get_list_start(child);
                add(Preview::List{start, items(child, lines)});
                continue;
            }
            case CMARK_NODE_THEMATIC_BREAK:
                add(Preview::Rule{});
                continue;
            case CMARK_NODE_HTML_BLOCK: {
                std::string text = withoutComments(literal(child));
                if (!text.empty())
                    add(Preview::Html{std::move(text)});
                continue;
            }
            default:
                break;
            }
            // Extension node types get their numbers at run time and cannot be case labels, so the
            // table is recognised by its type name.
            if (type == "table") {
                add(table(child));
                continue;
            }
            // A container of another kind gives no block of its own; its children join this level,
            // so their content is not lost.
            for (auto &block : blocks(child, lines))
                out.push_back(std::move(block));
        }
        return out;
    }

private:
    static std::optional<Preview::Lines> linesOf(cmark_node *node) {
        const int start = cmark_node_get_start_line(node);
        if (start <= 0)
            return std::nullopt;
        int end = cmark_node_get_end_line(node);
        // The end column just past the last character is 1 or less when the node ends with the
        // line break of the line before.
        if (cmark_node_get_end_column(node) + 1 <= 1)
            end -= 1;
        return Preview::Lines{start, std::max(start, end)};
    }

    // Flattens the inline content of a node and strips line breaks from both ends, so a block does
    // not open or close with an empty line. Breaks between other runs stay.
    Preview::Runs runs(cmark_node *container) {
        Preview::Runs out;
        collect(container, {}, std::nullopt, out);
        const auto isBreak = [](const Preview::Run &run) {
            return run.text == Preview::lineBreak && !run.image;
        };
        while (!out.empty() && isBreak(out.back()))
            out.pop_back();
        const auto first = std::find_if_not(out.begin(), out.end(), isBreak);
        out.erase(out.begin(), first);
        return out;
    }

    std::string anchorFor(const Preview::Runs &runs) {
        std::string text;
        for (const auto &run : runs)
            text += run.text;
        const std::string base = Preview::slug(text);
        // The count is read before it is raised: the first "Notes" heading gets "notes", the
        // second "notes-1", the third "notes-2". An image in a heading counts with its alternative
        // text.
        const int n = anchorCounts_[base]++;
        return n == 0 ? base : base + "-" + std::to_string(n);
    }

    std::vector<Preview::Item> items(cmark_node *list, Preview::Lines fallback) {
        std::vector<Preview::Item> out;
        for (cmark_node *item = cmark_node_first_child(list); item; item = cmark_node_next(item)) {
            // Stays absent for an ordinary item, which is different from false, an unticked task.
            std::optional<bool> checked;
            if (typeString(item) == "tasklist")
                checked = cmark_gfm_extensions_get_tasklist_item_checked(item);
            const Preview::Lines lines = linesOf(item).value_or(fallback);
            out.push_back({checked, blocks(item, lines)});
        }
        return out;
    }

    // Gives the head and each row exactly as many cells as the table has columns, so code that
    // uses the result can index alignments and cells alike.
    Preview::Table table(cmark_node *node) {
        Preview::Table out;
        const int columns = cmark_gfm_extensions_get_table_columns(node);
        const uint8_t *alignments = cmark_gfm_extensions_get_table_alignments(node);
        for (int i = 0; i < columns; ++i) {
            std::optional<Preview::Table::Alignment> alignment;
            switch (alignments ? alignments[i] : 0) {
            case 'l':
                alignment = Preview::Table::Alignment::left;
                break;
            case 'c':
                alignment = Preview::Table::Alignment::center;
                break;
            case 'r':
                alignment = Preview::Table::Alignment::right;
                break;
            default:
                break;
            }
            out.alignments.push_back(alignment);
        }
        auto cells = [&](cmark_node *row) {
            std::vector<Preview::Runs> found;
            for (cmark_node *cell = cmark_node_first_child(row);
                 cell && static_cast<int>(found.size()) < columns; cell = cmark_node_next(cell))
                found.push_back(runs(cell));
            // The loop above stops at the column count, and this fills a short row with empty
            // cells: with 3 columns, a row of 2 gets an empty third.
            found.resize(static_cast<std::size_t>(columns));
            return found;
        };
        bool headRead = false;
        for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
            if (!headRead && cmark_gfm_extensions_get_table_row_is_header(row)) {
                out.head = cells(row);
                headRead = true;
            } else {
                out.rows.push_back(cells(row));
            }
        }
        if (!headRead)
            out.head.resize(static_cast<std::size_t>(columns));
        return out;
    }

    // Joins neighbouring text of the same style and link, since cmark may hand over one stretch of
    // text as several nodes. A run with neither text nor image is dropped.
    static void append(Preview::Run run, Preview::Runs &runs) {
        if (run.text.empty() && !run.image)
            return;
        if (runs.empty() || runs.back().image || run.image) {
            runs.push_back(std::move(run));
            return;
        }
        Preview::Run &last = runs.back();
        // Line breaks must remain runs of their own: runs() finds them by comparing a run's whole
        // text, and a break merged into its neighbour would no longer match. Images are not merged
        // either, as the check above sees to.
        if (last.style == run.style && last.link == run.link && last.text != Preview::lineBreak &&
            run.text != Preview::lineBreak) {
            last.text += run.text;
            return;
        }
        runs.push_back(std::move(run));
    }

    // Walks the inline tree depth first. Style is passed by value, so what emphasis or strong adds
    // holds for the nodes below it and is gone again for the next sibling; the link reaches the
    // runs below it in the same way.
    void collect(cmark_node *node, Preview::Style style, const std::optional<std::string> &link,
                 Preview::Runs &out) {
        for (cmark_node *child = cmark_node_first_child(node); child;
             child = cmark_node_next(child)) {
            auto run = [&](std::string text, Preview::Style look) {
                append(Preview::Run{std::move(text), look, link, std::nullopt}, out);
            };
            switch (cmark_node_get_type(child)) {
            case CMARK_NODE_TEXT:
                run(literal(child), style);
                continue;
            case CMARK_NODE_SOFTBREAK:
                run(" ", style);
                continue;
            case CMARK_NODE_LINEBREAK:
                run(std::string(Preview::lineBreak), style);
                continue;
            case CMARK_NODE_CODE:
                run(literal(child), style.with(Preview::Style::code));
                continue;
            case CMARK_NODE_EMPH:
                collect(child, style.with(Preview::Style::emphasis), link, out);
                continue;
            case CMARK_NODE_STRONG:
                collect(child, style.with(Preview::Style::strong), link, out);
                continue;
            case CMARK_NODE_LINK: {
                const char *url = cmark_node_get_url(child);
                collect(child, style, url ? std::optional<std::string>(url) : link, out);
                continue;
            }
            case CMARK_NODE_IMAGE: {
                const char *url = cmark_node_get_url(child);
                std::optional<Preview::Image> image;
                // Without an address the run carries only the alternative text, and if that is
                // empty too, append drops it.
                if (url && *url) {
                    const char *title = cmark_node_get_title(child);
                    image = Preview::Image{url, title && *title ? std::optional<std::string>(title)
                                                                : std::nullopt};
                }
                append(Preview::Run{plainText(child), style, link, std::move(image)}, out);
                continue;
            }
            case CMARK_NODE_HTML_INLINE: {
                const std::string raw = literal(child);
                // A br tag acts as a hard line break, a comment leaves no trace, and other inline
                // HTML is shown as its source text in the html style.
                if (isLineBreakTag(raw))
                    run(std::string(Preview::lineBreak), style);
                else if (!raw.starts_with("<!--"))
                    run(raw, style.with(Preview::Style::html));
                continue;
            }
            default:
                break;
            }
            if (typeString(child) == "strikethrough")
                collect(child, style.with(Preview::Style::strikethrough), link, out);
            else
                collect(child, style, link, out);
        }
    }

    // How many headings have already produced each slug. It spans the whole document, so a second
    // reader for the same text would start numbering again and repeat anchors.
    std::map<std::string, int> anchorCounts_;
};

void collectSources(const Preview::Runs &runs, std::set<std::string> &out) {
    for (const auto &run : runs)
        if (run.image)
            out.insert(run.image->source);
}

// Descends through quotes, list items and table cells to the runs that may carry images. The other
// kinds add nothing, so an img tag in raw HTML is not counted; a new kind that holds runs or
// blocks needs a branch here.
void collectSources(const Preview::Blocks &blocks, std::set<std::string> &out) {
    for (const auto &block : blocks) {
        std::visit(
            [&](const auto &kind) {
                using T = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<T, Preview::Paragraph> ||
                              std::is_same_v<T, Preview::Heading>) {
                    collectSources(kind.runs, out);
                } else if constexpr (std::is_same_v<T, Preview::Quote>) {
                    collectSources(kind.blocks, out);
                } else if constexpr (std::is_same_v<T, Preview::List>) {
                    for (const auto &item : kind.items)
                        collectSources(item.blocks, out);
                } else if constexpr (std::is_same_v<T, Preview::Table>) {
                    for (const auto &cell : kind.head)
                        collectSources(cell, out);
                    for (const auto &row : kind.rows)
                        for (const auto &cell : row)
                            collectSources(cell, out);
                }
            },
            block.kind);
    }
}

} // namespace

MarkdownPreview::MarkdownPreview(std::string_view text) {
    Split split = splitFrontMatter(text);
    const auto document = MarkdownParser::parse(split.rest, CMARK_OPT_SOURCEPOS);
    // The blocks own copies of the strings they need, so the cmark tree can be freed when the
    // constructor ends. Lines{1, 1} serves only for nodes without a position.
    if (document)
        blocks = MarkdownReader().blocks(document.get(), Lines{1, 1});
    if (split.front)
        blocks.insert(blocks.begin(),
                      Block{FrontMatter{std::move(split.front->text)}, split.front->lines});
}

std::set<std::string> MarkdownPreview::imageSources() const {
    std::set<std::string> out;
    collectSources(blocks, out);
    return out;
}

MarkdownPreview::Split MarkdownPreview::splitFrontMatter(std::string_view text) {
    Split unsplit{std::nullopt, std::string(text)};
    if (!text.starts_with("---"))
        return unsplit;
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 3 || bare(lines[0]) != "---")
        return unsplit;
    std::size_t closing = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view b = bare(lines[i]);
        if (b == "---" || b == "...") {
            closing = i;
            break;
        }
    }
    // Covers two cases: 0 means no closing line was found, and 1 means it follows the opening at
    // once with nothing between. Both leave the text whole, to be read as ordinary Markdown.
    if (closing < 2)
        return unsplit;
    Split split;
    std::string front;
    for (std::size_t i = 1; i < closing; ++i) {
        if (i > 1)
            front += '\n';
        front += bare(lines[i]);
    }
    split.front = Split::Front{std::move(front), Lines{1, static_cast<std::int64_t>(closing) + 1}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            split.rest += '\n';
        // Lines up to the closing one are emptied but keep their CR, so their line endings remain
        // as they were in the source.
        if (i <= closing)
            split.rest += lines[i].ends_with('\r') ? "\r" : "";
        else
            split.rest += lines[i];
    }
    return split;
}

// "Hello, World 2" becomes "hello-world-2". Each space gives its own hyphen, so "a & b" becomes
// "a--b": the ampersand is dropped and both spaces stay.
std::string MarkdownPreview::slug(std::string_view text) {
    const icu::UnicodeString lower = lowerCased(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::string out;
    if (U_FAILURE(status))
        return out;
    // The iterator may keep a reference to the string, so lower must stay unchanged and alive as
    // long as clusters is used.
    clusters->setText(lower);
    for (int32_t start = clusters->first(), end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
        // The first code point decides for its whole cluster, so a letter written with separate
        // combining accents keeps them.
        const UChar32 first = lower.char32At(start);
        if (first == ' ') {
            out += '-';
            continue;
        }
        const int8_t category = u_charType(first);
        // These range tests rely on ICU numbering its letter categories, and its number
        // categories, consecutively.
        const bool letter = category >= U_UPPERCASE_LETTER && category <= U_OTHER_LETTER;
        const bool number = category >= U_DECIMAL_DIGIT_NUMBER && category <= U_OTHER_NUMBER;
        if (first == '-' || first == '_' || letter || number)
            lower.tempSubStringBetween(start, end).toUTF8String(out);
    }
    return out;
}

// Makes a link's fragment comparable with heading anchors: "%C3%89t%C3%A9" becomes "été". A
// fragment that cannot be decoded is lowercased as it stands. Spaces and punctuation are not
// converted as in slug.
std::string MarkdownPreview::anchorKey(std::string_view fragment) {
    const std::string decoded = percentDecoded(fragment).value_or(std::string(fragment));
    std::string key;
    lowerCased(decoded).toUTF8String(key);
    return key;
}

// LF, CRLF and a lone CR each end one line. "a\r\nb\rc\n" gives 0, 3, 5 and 7; the last is the
// empty line after the final break, and its start equals the text's length.
std::vector<std::int64_t> MarkdownPreview::lineStarts(std::u16string_view text) {
    std::vector<std::int64_t> starts{0};
    const auto length = static_cast<std::int64_t>(text.size());
    for (std::int64_t i = 0; i < length;) {
        if (text[i] == u'\n') {
            starts.push_back(i + 1);
            i += 1;
        } else if (text[i] == u'\r') {
            const std::int64_t next = i + 1 < length && text[i + 1] == u'\n' ? i + 2 : i + 1;
            starts.push_back(next);
            i = next;
        } else {
            i += 1;
        }
    }
    return starts;
}

std::int64_t MarkdownPreview::line(std::int64_t offset, const std::vector<std::int64_t> &starts) {
    if (starts.size() < 2)
        return 1;
    std::int64_t low = 0;
    std::int64_t high = static_cast<std::int64_t>(starts.size()) - 1;
    while (low < high) {
        // Rounded up so that low = mid makes progress; rounding down would loop forever once high
        // is low + 1.
        const std::int64_t mid = (low + high + 1) / 2;
        if (offset < starts[static_cast<std::size_t>(mid)])
            high = mid - 1;
        else
            low = mid;
    }
    return low + 1;
}

std::int64_t MarkdownPreview::offset(std::int64_t line, const std::vector<std::int64_t> &starts) {
    if (starts.empty())
        return 0;
    const auto count = static_cast<std::int64_t>(starts.size());
    return starts[static_cast<std::size_t>(std::min(count, std::max<std::int64_t>(line, 1)) - 1)];
}

// Works on the text alone, without looking at the disk or following symbolic links.
// "/a/b/../c/./d" becomes "/a/c/d". The result begins with a slash even if the path did not, and
// has none at its end unless it is the root.
std::string MarkdownPreview::lexicallySettled(std::string_view path) {
    std::vector<std::string_view> stack;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (component == "..") {
            // At the root there is nothing to go up from, so "/../x" becomes "/x".
            if (!stack.empty())
                stack.pop_back();
        } else if (!component.empty() && component != ".") {
            stack.push_back(component);
        }
        start = end + 1;
    }
    std::string out;
    for (std::string_view component : stack) {
        out += '/';
        out += component;
    }
    return out.empty() ? "/" : out;
}

// Gives the decoded path of an image that may lie on this machine, still relative if it was
// written so. Web addresses, other schemes and sources with no path left give nothing.
std::optional<std::string> MarkdownPreview::imageSourcePath(std::string_view source) {
    const std::string_view trimmed = trimmedHorizontal(source);
    if (trimmed.empty())
        return std::nullopt;
    // Used only for comparing prefixes; the path itself is cut from trimmed and keeps its letter
    // case.
    const std::string lower = lowered(trimmed);
    if (lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("//"))
        return std::nullopt;
    std::string path;
    if (lower.starts_with("file:")) {
        std::string_view rest = trimmed.substr(5);
        if (rest.starts_with("//")) {
            // The authority (a host name, usually empty) is not part of the path.
            const std::size_t slash = rest.find('/', 2);
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        }
        // npos is the largest value, so min picks whichever mark comes first, or the whole text
        // when there is neither. Cutting before decoding lets an escaped "%3F" remain a question
        // mark in the file name.
        rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
        const auto decoded = percentDecoded(rest);
        if (!decoded)
            return std::nullopt;
        path = *decoded;
    } else {
        if (beginsWithScheme(trimmed))
            return std::nullopt;
        const std::string_view cut = trimmed.substr(0, trimmed.find_first_of("?#"));
        // Unlike a file address, a plain path with a bad escape is taken literally, so "100%.png"
        // still names that file.
        path = percentDecoded(cut).value_or(std::string(cut));
    }
    if (path.empty())
        return std::nullopt;
    return path;
}

// An absolute path stands alone; a relative one is joined to the folder and then settled, so
// "../img/a.png" against "/docs/guide" gives "/docs/img/a.png".
std::optional<std::string> MarkdownPreview::machineImagePath(std::string_view source,
                                                             std::string_view folder) {
    const auto path = imageSourcePath(source);
    if (!path)
        return std::nullopt;
    if (path->starts_with('/'))
        return lexicallySettled(*path);
    const std::string base = FilePathText::trimmed(folder);
    return lexicallySettled(base == "/" ? "/" + *path : base + "/" + *path);
}

} // namespace corvane::core
