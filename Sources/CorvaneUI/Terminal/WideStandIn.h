#pragma once

namespace corvane::ui {

// The characters programs take two cells wide where libvterm 0.1.4 takes them one: emoji and
// ideographs newer than its table (U+1F7E2 and U+1F97A, say). tmux and the agents lay out their
// rows by the C library's widths, so such a character made the rest of its row land a cell too
// far left on the terminal's screen. libvterm is handed a stand-in of the right width in its
// place (one it, too, takes two cells wide), and the screen puts the character itself where the
// stand-in went.
class WideStandIn {
public:
    // What libvterm gets in place of such a character; itself a stand-in for itself, so that each
    // one libvterm puts has its character.
    static constexpr char32_t character = U'\uFFE0';
    static constexpr const char *utf8 = "\xef\xbf\xa0";

    // Whether `c` goes to libvterm as the stand-in: wide for programs (the C library's width in
    // UTF-8) and narrow for libvterm, or the stand-in itself. Any thread.
    static bool takesPlaceOf(char32_t c);
    // How many cells libvterm moves past `c` put at the start of a row. Any thread.
    static int libvtermWidth(char32_t c);
};

} // namespace corvane::ui
