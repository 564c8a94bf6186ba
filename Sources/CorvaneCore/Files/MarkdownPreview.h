#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::core {

// The parsed form of a Markdown text as the preview shows it: a tree of plain values (blocks,
// runs of styled text, lists, tables, images). Built whole from a text by one call, never fails
// and never changes afterwards, so it may be handed between threads freely. Texts are UTF-8;
// offsets of `lineStarts`/`line` count UTF-16 code units, as the editor's text does.
//
// The parser is cmark-gfm with tables, strikethrough and task lists on, smart punctuation off
// and no bare-address autolinks (only angle-bracket autolinks are links). A leading front-matter
// block is split off first and kept as a block of its own, so every line number still counts
// from the top of the text given.
struct MarkdownPreview {
    // The texts the preview view parses at all, in UTF-16 code units.
    static constexpr std::size_t sizeLimit = 1048576;
    // The text of a hard-line-break run: U+2028 LINE SEPARATOR.
    static constexpr std::string_view lineBreak = "\u2028";

    struct Style {
        int rawValue = 0;
        static constexpr int strong = 1;
        static constexpr int emphasis = 2;
        static constexpr int strikethrough = 4;
        static constexpr int code = 8;
        static constexpr int html = 16;
        bool contains(int flag) const { return (rawValue & flag) == flag; }
        Style with(int flag) const { return Style{rawValue | flag}; }
        bool operator==(const Style &) const = default;
    };

    struct Image {
        // As the parser gives it; never empty.
        std::string source;
        // Absent when none or empty.
        std::optional<std::string> title;
        bool operator==(const Image &) const = default;
    };

    // One stretch of inline text with one look; a text of exactly `lineBreak` is a hard break.
    struct Run {
        std::string text;
        Style style;
        // The innermost enclosing link's destination, unresolved and not percent-decoded.
        std::optional<std::string> link;
        // Present when the run is an image; `text` is then its alternative text.
        std::optional<Image> image;
        bool operator==(const Run &) const = default;
    };
    using Runs = std::vector<Run>;

    struct Block;
    using Blocks = std::vector<Block>;

    struct Item {
        // Present for a task-list item: whether its box is ticked.
        std::optional<bool> checked;
        Blocks blocks;
        bool operator==(const Item &) const;
    };

    struct List {
        // The number an ordered list starts with; absent for a bullet list.
        std::optional<std::int64_t> start;
        std::vector<Item> items;
        bool operator==(const List &) const = default;
    };

    struct Table {
        enum class Alignment { left, center, right };
        // One per column, absent where the delimiter row gives none.
        std::vector<std::optional<Alignment>> alignments;
        // Exactly one cell per column in the head and in every row.
        std::vector<Runs> head;
        std::vector<std::vector<Runs>> rows;
        bool operator==(const Table &) const = default;
    };

    struct Paragraph {
        Runs runs; // never empty
        bool operator==(const Paragraph &) const = default;
    };
    struct Heading {
        int level = 1;
        Runs runs;
        // The fragment identifier; repeated texts are numbered.
        std::string anchor;
        bool operator==(const Heading &) const = default;
    };
    struct Code {
        std::optional<std::string> language;
        // Without one final line feed.
        std::string text;
        bool operator==(const Code &) const = default;
    };
    struct Quote {
        Blocks blocks;
        bool operator==(const Quote &) const;
    };
    struct Html {
        // Comments removed, trimmed; never empty.
        std::string text;
        bool operator==(const Html &) const = default;
    };
    struct FrontMatter {
        std::string text;
        bool operator==(const FrontMatter &) const = default;
    };
    struct Rule {
        bool operator==(const Rule &) const = default;
    };

    using Kind =
        std::variant<Paragraph, Heading, Code, Quote, List, Table, Html, FrontMatter, Rule>;

    // 1-based source lines, both inclusive, first <= last.
    struct Lines {
        std::int64_t first = 1;
        std::int64_t last = 1;
        bool operator==(const Lines &) const = default;
    };

    struct Block {
        Kind kind;
        Lines lines;
        bool operator==(const Block &) const = default;
    };

    struct Split {
        struct Front {
            std::string text;
            Lines lines;
            bool operator==(const Front &) const = default;
        };
        std::optional<Front> front;
        std::string rest;
    };

    // Any text, empty or malformed too, gives a preview. Pure; any thread.
    explicit MarkdownPreview(std::string_view text);

    Blocks blocks;

    // Every distinct image source in paragraphs, headings, quotes, list items and table cells.
    std::set<std::string> imageSources() const;

    // The absolute path on a remote computer of an image written relative to the previewed
    // file's folder; absent for an empty source, a web address or another scheme than "file:".
    static std::optional<std::string> machineImagePath(std::string_view source,
                                                       std::string_view folder);
    // The path an image source names, percent escapes decoded, still relative when written so;
    // none for an empty source, a web address or another scheme than "file:".
    static std::optional<std::string> imageSourcePath(std::string_view source);
    // The absolute, normalised form of a slash-separated path; ".." stops at the root and
    // nothing on disk is consulted.
    static std::string lexicallySettled(std::string_view path);
    // A leading "---" block up to a "---" or "..." line; the rest keeps every line (blanked), so
    // the parser's line numbers stay those of the whole text.
    static Split splitFrontMatter(std::string_view text);
    // The fragment identifier of a heading text.
    static std::string slug(std::string_view text);
    // What a link's fragment is looked up by among the headings' identifiers: percent escapes
    // decoded (the fragment as written when they do not decode to UTF-8), lower-cased as the
    // identifiers are, so that "#Usage" finds the heading "Usage".
    static std::string anchorKey(std::string_view fragment);
    // The UTF-16 offsets at which lines begin; always starts with 0. LF, CR and CRLF end lines.
    static std::vector<std::int64_t> lineStarts(std::u16string_view text);
    // The 1-based line holding a UTF-16 offset, clamped to the first and the last line.
    static std::int64_t line(std::int64_t offset, const std::vector<std::int64_t> &starts);
    // The offset a line begins at, the line clamped into the starts.
    static std::int64_t offset(std::int64_t line, const std::vector<std::int64_t> &starts);

    bool operator==(const MarkdownPreview &) const = default;
};

} // namespace corvane::core
