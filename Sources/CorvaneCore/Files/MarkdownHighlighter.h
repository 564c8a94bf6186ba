#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::core {

// One coloured range of a Markdown source, in UTF-16 code units from the start of the text.
struct MarkdownSpan {
    enum class Kind {
        heading,
        headingMarker,
        emphasis,
        strong,
        strikethrough,
        inlineCode,
        codeBlock,
        codeFence,
        link,
        linkDestination,
        image,
        blockQuote,
        listMarker,
        thematicBreak,
        html,
        tableDelimiter,
    };

    std::int64_t location = 0;
    // At least 1 in every span the highlighter gives.
    std::int64_t length = 0;
    Kind kind = Kind::heading;
    // For `heading`: the level the parser reports, 1 to 6; 0 otherwise.
    int level = 0;

    bool operator==(const MarkdownSpan &) const = default;
};

// Turns a whole Markdown text into a flat list of spans through cmark-gfm. Keeps no state and
// runs on any thread; callers run it off the main thread.
namespace MarkdownHighlighter {

// The longest text, in UTF-16 units, that the editor still highlights; `spans` applies none.
inline constexpr std::int64_t sizeLimit = 262144;

// Whether the file's extension (any letter case) names Markdown.
bool isMarkdown(const std::filesystem::path &url);
// The spans of a UTF-8 text, in the order the tree walk meets them: outer constructs before
// the ones inside them, so that later spans colour over earlier ones.
std::vector<MarkdownSpan> spans(std::string_view text);

} // namespace MarkdownHighlighter
} // namespace corvane::core
