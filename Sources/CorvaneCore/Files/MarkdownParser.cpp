/*
 * Feeds a text to a cmark-gfm parser while holding a process-wide lock, and hands the finished
 * tree to the caller as an owning pointer.
 */
#include "CorvaneCore/Files/MarkdownParser.h"

#include <cmark-gfm-core-extensions.h>

#include <mutex>

namespace corvane::core::MarkdownParser {

Document parse(std::string_view text, int options) {
    static std::mutex turn;
    const std::lock_guard guard(turn);
    cmark_gfm_core_extensions_ensure_registered();
    // Declared after the guard, so the parser is freed before the lock opens again.
    std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(options),
                                                                       &cmark_parser_free);
    for (const char *name : {"table", "strikethrough", "tasklist"})
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    cmark_parser_feed(parser.get(), text.data(), text.size());
    return Document(cmark_parser_finish(parser.get()));
}

} // namespace corvane::core::MarkdownParser
