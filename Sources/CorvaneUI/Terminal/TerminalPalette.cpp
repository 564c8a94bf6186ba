/*
 * Fills the 256 indexed colours from the built-in sixteen and a computed cube and grey ramp, then
 * lays a theme over them when there is one. fromTheme starts from a default palette, so entries
 * the theme does not set keep their built-in values.
 */
#include "CorvaneUI/Terminal/TerminalPalette.h"

#include <fmt/format.h>

namespace corvane::ui {

namespace {

// xterm's sixteen, for a terminal that has no theme yet.
constexpr std::array<ThemeColor, 16> xtermSixteen{{
    {0, 0, 0},
    {205, 0, 0},
    {0, 205, 0},
    {205, 205, 0},
    {0, 0, 238},
    {205, 0, 205},
    {0, 205, 205},
    {229, 229, 229},
    {127, 127, 127},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {92, 92, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

} // namespace

TerminalPalette::TerminalPalette() {
    for (int i = 0; i < 16; ++i)
        indexed[i] = xtermSixteen[i];
    for (int i = 16; i < 256; ++i)
        indexed[i] = standard256(i);
}

TerminalPalette TerminalPalette::fromTheme(const TerminalTheme &theme) {
    TerminalPalette palette;
    palette.foreground = theme.foreground;
    palette.background = theme.background;
    palette.cursor = theme.cursor.value_or(theme.foreground);
    palette.cursorText = theme.background;
    palette.selection = theme.selection();
    // A dark selection gets white text and a light one black, with 0.45 itself counted as dark.
    palette.selectedText =
        palette.selection.relativeLuminance() <= 0.45 ? ThemeColor::white : ThemeColor::black;
    for (std::size_t i = 0; i < TerminalTheme::ansiCount; ++i)
        palette.indexed[i] = theme.ansi[i];
    return palette;
}

ThemeColor TerminalPalette::standard256(int index) {
    if (index < 16)
        return xtermSixteen[static_cast<std::size_t>(index < 0 ? 0 : index)];
    if (index < 232) {
        // The cube index is read as three base-6 digits, red first: 208 gives 192, digits 5, 2 and
        // 0, so {255, 135, 0}.
        const int cube = index - 16;
        auto level = [](int step) {
            return static_cast<std::uint8_t>(step == 0 ? 0 : 55 + step * 40);
        };
        return {level(cube / 36), level((cube / 6) % 6), level(cube % 6)};
    }
    // 232 gives 8 and 255 gives 238, so the ramp holds neither black nor white.
    const auto grey = static_cast<std::uint8_t>(8 + (index - 232) * 10);
    return {grey, grey, grey};
}

std::string TerminalPalette::queryAnswer(const ThemeColor &color) {
    // Multiplying by 257 repeats the byte in both halves of 16 bits: 205 becomes cdcd and 255
    // becomes ffff.
    return fmt::format("rgb:{:04x}/{:04x}/{:04x}", color.red * 257, color.green * 257,
                       color.blue * 257);
}

} // namespace corvane::ui
