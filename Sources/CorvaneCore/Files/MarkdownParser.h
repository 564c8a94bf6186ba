#pragma once

#include <cmark-gfm.h>

#include <memory>
#include <string_view>

namespace corvane::core {

// The one way the application reads Markdown with cmark-gfm, with GitHub's tables,
// strikethrough and task lists. The library is not safe to read with from two threads at once,
// as the preview and the editor's highlighting do: its registry of extensions is filled on the
// first read, and every read turns its extensions' characters on in a table of the whole
// program and off again as it ends, so that a read beside another loses them halfway through.
// Reads here take turns.
namespace MarkdownParser {

struct Deleter {
    void operator()(cmark_node *document) const { cmark_node_free(document); }
};
using Document = std::unique_ptr<cmark_node, Deleter>;

// The document the text reads as, with `options` (CMARK_OPT_…).
Document parse(std::string_view text, int options);

} // namespace MarkdownParser

} // namespace corvane::core
