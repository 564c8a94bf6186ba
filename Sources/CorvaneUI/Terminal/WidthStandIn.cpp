#include "CorvaneUI/Terminal/WidthStandIn.h"

#include "CorvaneUI/Terminal/Utf8.h"

#include <vterm.h>

#include <array>
#include <atomic>
#include <clocale>
#include <cstdint>
#include <locale.h>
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

int WidthStandIn::libvtermWidth(char32_t c) {
    VTerm *probe = vterm_new(1, 8);
    vterm_set_utf8(probe, 1);
    VTermState *state = vterm_obtain_state(probe);
    vterm_state_reset(state, 1);
    const std::string bytes = "a" + utf8::encode(std::u32string(1, c));
    vterm_input_write(probe, bytes.data(), bytes.size());
    VTermPos cursor{};
    vterm_state_get_cursorpos(state, &cursor);
    vterm_free(probe);
    return cursor.col - 1;
}

char32_t WidthStandIn::standInFor(char32_t c) {
    if (c == wide || c == narrow)
        return c;
    // Below U+0300 the widths agree.
    if (c < 0x300 || c > 0x10FFFF)
        return 0;
    // Each character is asked about once, on whichever screen's thread meets it first; screens
    // on several threads share the answers, which are the same whoever finds them.
    enum : std::uint8_t { unknown, itself, standsInWide, standsInNarrow };
    static std::array<std::atomic<std::uint8_t>, 0x110000> answers{};
    std::atomic<std::uint8_t> &answer = answers[c];
    std::uint8_t known = answer.load(std::memory_order_relaxed);
    if (known == unknown) {
        const int programs = systemWidth(c);
        known = (programs == 1 || programs == 2) && libvtermWidth(c) != programs
                    ? (programs == 2 ? standsInWide : standsInNarrow)
                    : itself;
        answer.store(known, std::memory_order_relaxed);
    }
    return known == standsInWide ? wide : known == standsInNarrow ? narrow : 0;
}

} // namespace corvane::ui
