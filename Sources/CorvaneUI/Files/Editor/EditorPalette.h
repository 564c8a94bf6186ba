#pragma once

#include "CorvaneCore/Files/MarkdownHighlighter.h"

#include "model/TerminalTheme.h"
#include "model/ThemeColor.h"

#include <optional>

namespace corvane::ui {

// The editor's colours, made from the terminal theme it sits beside: text and ruler, caret and
// selection, and one colour per kind of Markdown construct.
struct EditorPalette {
    ThemeColor background;
    ThemeColor foreground;
    ThemeColor caret;
    ThemeColor selection;
    bool isDark = false;
    // Quiet text: other line numbers, strikethrough, fences, link targets, quotes, rules, HTML.
    ThemeColor muted;
    ThemeColor heading;
    ThemeColor headingMarker;
    ThemeColor strong;
    ThemeColor emphasis;
    ThemeColor code;
    ThemeColor listMarker;
    ThemeColor link;

    static EditorPalette make(const TerminalTheme &theme);

    // How a span of a kind is drawn.
    struct Style {
        std::optional<ThemeColor> foreground;
        bool bold = false;
        bool italic = false;
        bool strikethrough = false;
        bool underline = false;
        bool operator==(const Style &) const = default;
    };
    Style style(core::MarkdownSpan::Kind kind) const;

    bool operator==(const EditorPalette &) const = default;
};

} // namespace corvane::ui
