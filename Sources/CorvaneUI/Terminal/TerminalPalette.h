#pragma once

#include "model/TerminalTheme.h"
#include "model/ThemeColor.h"

#include <array>
#include <cstdint>

namespace corvane::ui {

// The colours a terminal resolves its cells with: the theme's sixteen, the 6x6x6 cube and the
// grey ramp of the 256-colour set, and the default foreground and background.
struct TerminalPalette {
    ThemeColor foreground = TerminalTheme::emulatorDefaultForeground;
    ThemeColor background = TerminalTheme::emulatorDefaultBackground;
    ThemeColor cursor = TerminalTheme::emulatorDefaultForeground;
    ThemeColor cursorText = TerminalTheme::emulatorDefaultBackground;
    ThemeColor selection{68, 68, 68};
    ThemeColor selectedText = ThemeColor::white;
    std::array<ThemeColor, 256> indexed{};

    TerminalPalette();
    static TerminalPalette fromTheme(const TerminalTheme &theme);

    // xterm's own values of the colours 16 to 255.
    static ThemeColor standard256(int index);
    // "rgb:rrrr/gggg/bbbb", the form colour queries are answered in.
    static std::string queryAnswer(const ThemeColor &color);
};

} // namespace corvane::ui
