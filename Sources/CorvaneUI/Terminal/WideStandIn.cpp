#include "CorvaneUI/Terminal/WideStandIn.h"

#include "CorvaneUI/Terminal/Utf8.h"

#include <vterm.h>

#include <bitset>
#include <clocale>
#include <locale.h>
#include <mutex>
#include <string>
#include <wchar.h>

namespace corvane::ui {

namespace {

// The C library's width of `c` in UTF-8, whatever the process's locale.
int systemWidth(char32_t c) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 == static_cast<locale_t>(0))
        return 1;
    const locale_t before = uselocale(utf8);
    const int width = ::wcwidth(static_cast<wchar_t>(c));
    uselocale(before);
    return width;
}

} // namespace

int WideStandIn::libvtermWidth(char32_t c) {
    VTerm *probe = vterm_new(1, 8);
    vterm_set_utf8(probe, 1);
    VTermState *state = vterm_obtain_state(probe);
    vterm_state_reset(state, 1);
    const std::string bytes = utf8::encode(std::u32string(1, c));
    vterm_input_write(probe, bytes.data(), bytes.size());
    VTermPos cursor{};
    vterm_state_get_cursorpos(state, &cursor);
    vterm_free(probe);
    return cursor.col;
}

bool WideStandIn::takesPlaceOf(char32_t c) {
    if (c == character)
        return true;
    // Below U+1100 nothing is wide.
    if (c < 0x1100 || c > 0x10FFFF)
        return false;
    // Each character is asked about once; screens on several threads share the answers.
    static std::mutex lock;
    static std::bitset<0x110000> asked;
    static std::bitset<0x110000> standsIn;
    std::lock_guard guard(lock);
    if (!asked[c]) {
        asked[c] = true;
        standsIn[c] = systemWidth(c) == 2 && libvtermWidth(c) == 1;
    }
    return standsIn[c];
}

} // namespace corvane::ui
