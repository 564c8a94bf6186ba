#pragma once

#include <optional>
#include <string>

namespace corvane::ui {

// The modifiers of one key press. `alt` is the left Alt key, `altGr` the right one (AltGr on
// most layouts); `super` is the logo key, which the application keeps for itself.
struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool altGr = false;
    bool super = false;
    bool operator==(const KeyModifiers &) const = default;
};

// Which Alt keys act as Meta (send ESC before the key) in terminals.
enum class OptionAsMeta { left, right, both, neither };

struct OptionAsMetaInfo {
    static std::string rawValue(OptionAsMeta value);
    static std::optional<OptionAsMeta> fromRawValue(const std::string &raw);
    static bool includesLeft(OptionAsMeta value);
    static bool includesRight(OptionAsMeta value);
    // Whether Alt acts as Meta for a key pressed with these modifiers.
    static bool actsAsMeta(OptionAsMeta value, const KeyModifiers &modifiers);
};

// One key press as the widget saw it: the Qt key code, the text it produced, its modifiers and
// whether it came from the keypad.
struct KeyPress {
    int key = 0;
    std::string text;
    KeyModifiers modifiers;
    bool keypad = false;
};

// The modes of the program that change what keys send.
struct KeyModes {
    bool applicationCursor = false;
    bool applicationKeypad = false;
    bool altIsMeta = true;
};

// xterm's bytes for a key press, with its default settings (no modifyOtherKeys): the cursor and
// function keys with their modifier parameter, the Control combinations of the US layout, and
// Alt as an ESC prefix while it acts as Meta.
class KeyEncoder {
public:
    // Empty when the key sends nothing (a lone modifier, an unknown key).
    static std::string encode(const KeyPress &press, const KeyModes &modes);

    // A modified Return or keypad Enter as "ESC [ 13 ; m u", for programs held by tmux that
    // cannot tell Shift+Return from Return otherwise; none for an unmodified key, another key,
    // or with the logo key down. Alt counts only while it acts as Meta.
    static std::optional<std::string> modifiedReturn(int key, const KeyModifiers &modifiers,
                                                     bool altIsMeta);
};

} // namespace corvane::ui
