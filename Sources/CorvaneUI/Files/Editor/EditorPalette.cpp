/*
 * Derives the editor's colours from a terminal theme and maps each kind of Markdown span to one of
 * them. make() fills the palette once, raising the theme's ANSI colours to a minimum contrast and
 * fading others towards the background; style() then only reads it.
 */
#include "CorvaneUI/Files/Editor/EditorPalette.h"

namespace corvane::ui {

namespace {

// The colour moved towards the background as far as the contrast allows, at most `most` of the
// way, in steps of one percent.
ThemeColor quieter(const ThemeColor &colour, const ThemeColor &background, double contrast,
                   double most) {
    ThemeColor best = colour;
    // Each step blends from the original colour, not from the last try, so the steps do not add
    // up. The first one below the contrast ends the search; if that is step 1, the colour comes
    // back unchanged.
    for (int step = 1; step <= static_cast<int>(most * 100); ++step) {
        ThemeColor tried = colour.blended(step / 100.0, background);
        if (tried.contrastRatio(background) < contrast)
            break;
        best = tried;
    }
    return best;
}

} // namespace

EditorPalette EditorPalette::make(const TerminalTheme &theme) {
    EditorPalette palette;
    palette.background = theme.background;
    palette.foreground = theme.foreground;
    palette.caret = theme.cursor.value_or(theme.foreground);
    palette.selection = theme.selection();
    palette.isDark = theme.background.relativeLuminance() < 0.5;
    palette.muted = quieter(theme.foreground, theme.background, 4.5, 0.40);
    auto hue = [&](std::size_t index) {
        return theme.ansi[index].withContrast(4.5, theme.background);
    };
    palette.heading = hue(4);
    // Fades the heading colour, so `heading` must be set before this. The lower limit of 3.0
    // leaves room to fade even a heading that just reaches 4.5.
    palette.headingMarker = quieter(palette.heading, theme.background, 3.0, 0.45);
    palette.strong = hue(3);
    palette.emphasis = hue(6);
    palette.code = hue(5);
    palette.listMarker = hue(2);
    palette.link = palette.heading;
    return palette;
}

EditorPalette::Style EditorPalette::style(core::MarkdownSpan::Kind kind) const {
    using Kind = core::MarkdownSpan::Kind;
    // The braces fill Style in field order: colour, bold, italic, strikethrough, underline.
    // Reordering those fields would silently change the styles here.
    switch (kind) {
    case Kind::heading:
        return {heading, true};
    case Kind::headingMarker:
        return {headingMarker, true};
    case Kind::emphasis:
        return {emphasis, false, true};
    case Kind::strong:
        return {strong, true};
    case Kind::strikethrough:
        return {muted, false, false, true};
    case Kind::inlineCode:
    case Kind::codeBlock:
        return {code};
    case Kind::codeFence:
    case Kind::linkDestination:
    case Kind::blockQuote:
    case Kind::thematicBreak:
    case Kind::html:
    case Kind::tableDelimiter:
        return {muted};
    case Kind::link:
    case Kind::image:
        return {link, false, false, false, true};
    case Kind::listMarker:
        return {listMarker, true};
    }
    return {};
}

} // namespace corvane::ui
