/*
 * Translates one key press into the bytes a terminal program reads. `encode` tries the application
 * keypad first, then the named keys, the function keys and the Control combinations, and falls
 * back to the text the press produced. The helpers for cursor and numbered keys share one modifier
 * number, which `modifiedReturn` uses as well. Nothing is stored between calls: the program's
 * modes come in with each press.
 */
#include "CorvaneUI/Terminal/KeyEncoder.h"

#include <Qt>

#include <array>

namespace corvane::ui {

std::string OptionAsMetaInfo::rawValue(OptionAsMeta value) {
    switch (value) {
    case OptionAsMeta::left:
        return "left";
    case OptionAsMeta::right:
        return "right";
    case OptionAsMeta::both:
        return "both";
    case OptionAsMeta::neither:
        return "neither";
    }
    return "left";
}

// Built on `rawValue`, so the two directions cannot drift apart. The match is exact, including
// case; a new enumerator has to be added to this list too.
std::optional<OptionAsMeta> OptionAsMetaInfo::fromRawValue(const std::string &raw) {
    for (OptionAsMeta value :
         {OptionAsMeta::left, OptionAsMeta::right, OptionAsMeta::both, OptionAsMeta::neither})
        if (rawValue(value) == raw)
            return value;
    return std::nullopt;
}

bool OptionAsMetaInfo::includesLeft(OptionAsMeta value) {
    return value == OptionAsMeta::left || value == OptionAsMeta::both;
}

bool OptionAsMetaInfo::includesRight(OptionAsMeta value) {
    return value == OptionAsMeta::right || value == OptionAsMeta::both;
}

// Each Alt key is checked against its own side: with `left`, the right Alt alone gives false, and
// with both keys down one matching side is enough.
bool OptionAsMetaInfo::actsAsMeta(OptionAsMeta value, const KeyModifiers &modifiers) {
    return (modifiers.alt && includesLeft(value)) || (modifiers.altGr && includesRight(value));
}

namespace {

// A sum of bits plus one: Shift 1, Alt 2, Control 4. Control with Shift gives 1 + 1 + 4 = 6, and
// no modifier gives 1, which the callers take as the sign to use the short form. The right Alt and
// the logo key do not count, nor does Alt while it is not Meta.
int modifierParameter(const KeyModifiers &m, bool altIsMeta) {
    return 1 + (m.shift ? 1 : 0) + (m.alt && altIsMeta ? 2 : 0) + (m.control ? 4 : 0);
}

// CSI final for cursor keys, or SS3 in application mode; with modifiers always CSI 1 ; m.
std::string cursorKey(char final, const KeyPress &press, const KeyModes &modes) {
    const int m = modifierParameter(press.modifiers, modes.altIsMeta);
    // Control+Up gives m = 5 and so ESC [ 1 ; 5 A, whatever the cursor mode is.
    if (m > 1)
        return "\x1b[1;" + std::to_string(m) + final;
    return std::string(modes.applicationCursor ? "\x1bO" : "\x1b[") + final;
}

std::string tildeKey(int number, const KeyPress &press, const KeyModes &modes) {
    const int m = modifierParameter(press.modifiers, modes.altIsMeta);
    if (m > 1)
        return "\x1b[" + std::to_string(number) + ";" + std::to_string(m) + "~";
    return "\x1b[" + std::to_string(number) + "~";
}

// Takes n from 1 to 12; the caller's range check guarantees it, and both tables are indexed by n -
// 1 without another check.
std::string functionKey(int n, const KeyPress &press, const KeyModes &modes) {
    // The leading zeros only keep the index aligned, since F1 to F4 return before the lookup. The
    // codes have gaps, so they cannot be computed: F5 is 15 but F6 is 17.
    static constexpr std::array<int, 12> tilde{0, 0, 0, 0, 15, 17, 18, 19, 20, 21, 23, 24};
    if (n <= 4) {
        const char final = "PQRS"[n - 1];
        const int m = modifierParameter(press.modifiers, modes.altIsMeta);
        if (m > 1)
            return "\x1b[1;" + std::to_string(m) + final;
        return std::string("\x1bO") + final;
    }
    return tildeKey(tilde[static_cast<std::size_t>(n - 1)], press, modes);
}

// None means that the ordinary encoding applies, as it does with Control or the left Alt held.
// Shift does not prevent the keypad form.
std::optional<std::string> keypadKey(const KeyPress &press, const KeyModes &modes) {
    if (!press.keypad || !modes.applicationKeypad || press.modifiers.control || press.modifiers.alt)
        return std::nullopt;
    const int key = press.key;
    // The digits map to consecutive letters from p: 5 gives ESC O u.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return std::string("\x1bO") + static_cast<char>('p' + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_Enter:
        return "\x1bOM";
    case Qt::Key_Plus:
        return "\x1bOk";
    case Qt::Key_Minus:
        return "\x1bOm";
    case Qt::Key_Asterisk:
        return "\x1bOj";
    case Qt::Key_Slash:
        return "\x1bOo";
    // The decimal key reports a period or a comma depending on the layout; both send the same
    // sequence.
    case Qt::Key_Period:
    case Qt::Key_Comma:
        return "\x1bOn";
    default:
        return std::nullopt;
    }
}

// Control with a printable key, as the US layout gives it.
std::optional<char> controlByte(int key) {
    // Qt gives letters the code of their capital whatever Shift does, so C is always 3.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<char>(key - Qt::Key_A + 1);
    switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
    case Qt::Key_2:
        // NUL is a real result here, which is why the function returns an optional and not 0 for
        // "no match".
        return '\0';
    case Qt::Key_BracketLeft:
    case Qt::Key_3:
        return '\x1b';
    case Qt::Key_Backslash:
    case Qt::Key_4:
        return '\x1c';
    case Qt::Key_BracketRight:
    case Qt::Key_5:
        return '\x1d';
    case Qt::Key_AsciiCircum:
    case Qt::Key_6:
        return '\x1e';
    case Qt::Key_Underscore:
    case Qt::Key_Slash:
    case Qt::Key_Minus:
    case Qt::Key_7:
        return '\x1f';
    case Qt::Key_Question:
    case Qt::Key_8:
        return '\x7f';
    default:
        return std::nullopt;
    }
}

} // namespace

std::string KeyEncoder::encode(const KeyPress &press, const KeyModes &modes) {
    const KeyModifiers &m = press.modifiers;
    const std::string meta = m.alt && modes.altIsMeta ? "\x1b" : "";
    // Comes before the switch, which would otherwise encode the keypad's Enter as a plain carriage
    // return.
    if (auto keypad = keypadKey(press, modes))
        return *keypad;
    switch (press.key) {
    case Qt::Key_Up:
        return cursorKey('A', press, modes);
    case Qt::Key_Down:
        return cursorKey('B', press, modes);
    case Qt::Key_Right:
        return cursorKey('C', press, modes);
    case Qt::Key_Left:
        return cursorKey('D', press, modes);
    case Qt::Key_Home:
        return cursorKey('H', press, modes);
    case Qt::Key_End:
        return cursorKey('F', press, modes);
    case Qt::Key_Insert:
        return tildeKey(2, press, modes);
    case Qt::Key_Delete:
        return tildeKey(3, press, modes);
    case Qt::Key_PageUp:
        return tildeKey(5, press, modes);
    case Qt::Key_PageDown:
        return tildeKey(6, press, modes);
    case Qt::Key_Backspace:
        return meta + (m.control ? "\x08" : "\x7f");
    case Qt::Key_Tab:
        // Shift+Tab sends the back-tab sequence without the Meta prefix. Qt usually reports that
        // press as `Key_Backtab`, which is handled next.
        return m.shift ? "\x1b[Z" : meta + "\t";
    case Qt::Key_Backtab:
        return "\x1b[Z";
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return meta + "\r";
    case Qt::Key_Escape:
        return meta + "\x1b";
    default:
        break;
    }
    if (press.key >= Qt::Key_F1 && press.key <= Qt::Key_F12)
        return functionKey(press.key - Qt::Key_F1 + 1, press, modes);
    // Looked up by key code before the text is considered. Meta still goes in front: Control+Alt+C
    // gives ESC and then 0x03.
    if (m.control) {
        // The string is built with an explicit length because the byte may be NUL, which would end
        // a C string and leave nothing to send.
        if (auto byte = controlByte(press.key))
            return meta + std::string(1, *byte);
    }
    // Returns before the prefix is added, so pressing Alt alone does not send a stray ESC.
    if (press.text.empty())
        return {};
    // Text that the layout already turned into a control character (Ctrl with an unlisted key)
    // or plain text.
    return meta + press.text;
}

std::optional<std::string> KeyEncoder::modifiedReturn(int key, const KeyModifiers &modifiers,
                                                      bool altIsMeta) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return std::nullopt;
    if (modifiers.super)
        return std::nullopt;
    const int m = modifierParameter(modifiers, altIsMeta);
    // Tested on the computed number, so Alt that is not Meta counts as no modifier; Shift gives 2
    // and so ESC [ 13 ; 2 u.
    if (m == 1)
        return std::nullopt;
    return "\x1b[13;" + std::to_string(m) + "u";
}

} // namespace corvane::ui
