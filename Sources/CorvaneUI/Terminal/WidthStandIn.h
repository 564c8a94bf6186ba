#pragma once

namespace corvane::ui {

// The characters libvterm 0.1.4 gives another width than programs do: emoji and ideographs
// newer than its table (U+1F7E2 and U+1F97A, say), which programs take two cells wide and
// libvterm one, and a few it takes for marks of no width or two cells wide that programs give
// one (U+06DE, U+1F946). tmux and the agents lay out their rows by the C library's widths, so
// such a character moved the rest of its row off where they put it on the terminal's screen.
// libvterm is handed a stand-in of the programs' width in its place (one it gives that width
// too), and the screen puts the character itself where the stand-in went.
class WidthStandIn {
public:
    // What libvterm gets in place of such a character, by the programs' width; each also stands
    // in for itself, so that every one libvterm puts has its character.
    static constexpr char32_t wide = U'\uFFE0';
    static constexpr char32_t narrow = U'\uFFFC';
    static constexpr const char *wideUtf8 = "\xef\xbf\xa0";
    static constexpr const char *narrowUtf8 = "\xef\xbf\xbc";

    // The stand-in libvterm gets in place of `c`; 0 when `c` goes to it as itself. Any thread.
    static char32_t standInFor(char32_t c);
    // How many cells libvterm gives `c` after a letter: 0 for a mark it joins to the letter.
    // Any thread.
    static int libvtermWidth(char32_t c);
};

} // namespace corvane::ui
