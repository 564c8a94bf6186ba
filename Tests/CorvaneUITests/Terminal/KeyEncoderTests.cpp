/*
 * Checks the bytes sent to a terminal program for key presses, using tables in which each row
 * gives a key, its text, its modifiers and the expected result. The rows pass through mods, which
 * builds the modifier flags from letters, and then through encode, modifiedReturn or the
 * option-as-meta helpers. Those functions get all they need as arguments, so rows can be added or
 * reordered freely.
 */
#include "CorvaneUI/Terminal/KeyEncoder.h"

#include <Qt>
#include <gtest/gtest.h>

#include <vector>

namespace corvane::ui {
namespace {

// S is shift, C control, A alt, G AltGr and W super. Order does not matter, other letters are
// ignored, and an empty string means no modifiers.
KeyModifiers mods(const std::string &which) {
    KeyModifiers m;
    m.shift = which.find('S') != std::string::npos;
    m.control = which.find('C') != std::string::npos;
    m.alt = which.find('A') != std::string::npos;
    m.altGr = which.find('G') != std::string::npos;
    m.super = which.find('W') != std::string::npos;
    return m;
}

// The modifier number in a sequence is 1 plus 1 for shift, 2 for alt and 4 for control, so SAC
// gives 8 and C alone gives 5.
TEST(KeyEncoder, SendsXtermBytes) {
    struct Case {
        int key;
        std::string text;
        std::string modifiers;
        bool applicationCursor;
        bool keypad;
        bool applicationKeypad;
        std::string bytes;
    };
    // A modified arrow uses the CSI form even in application cursor mode, and keypad keys change
    // only when the key is on the keypad and the application keypad is on. The escape before b is
    // a literal of its own because b is a hex digit and would join the escape. The NUL for control
    // and space needs an explicit length, since a literal would end there and compare as empty.
    const std::vector<Case> cases{
        {Qt::Key_A, "a", "", false, false, false, "a"},
        {Qt::Key_A, "\x01", "C", false, false, false, "\x01"},
        {Qt::Key_C, "\x03", "C", false, false, false, "\x03"},
        {Qt::Key_B, "b", "A", false, false, false,
         "\x1b"
         "b"},
        {Qt::Key_Up, "", "", false, false, false, "\x1b[A"},
        {Qt::Key_Up, "", "", true, false, false, "\x1bOA"},
        {Qt::Key_Left, "", "C", true, false, false, "\x1b[1;5D"},
        {Qt::Key_Right, "", "S", false, false, false, "\x1b[1;2C"},
        {Qt::Key_Down, "", "SAC", false, false, false, "\x1b[1;8B"},
        {Qt::Key_Home, "", "", false, false, false, "\x1b[H"},
        {Qt::Key_End, "", "", true, false, false, "\x1bOF"},
        {Qt::Key_Delete, "", "", false, false, false, "\x1b[3~"},
        {Qt::Key_PageUp, "", "C", false, false, false, "\x1b[5;5~"},
        {Qt::Key_F1, "", "", false, false, false, "\x1bOP"},
        {Qt::Key_F4, "", "S", false, false, false, "\x1b[1;2S"},
        {Qt::Key_F5, "", "", false, false, false, "\x1b[15~"},
        {Qt::Key_F12, "", "C", false, false, false, "\x1b[24;5~"},
        {Qt::Key_Backspace, "\x7f", "", false, false, false, "\x7f"},
        {Qt::Key_Backspace, "", "C", false, false, false, "\x08"},
        {Qt::Key_Backspace, "", "A", false, false, false, "\x1b\x7f"},
        {Qt::Key_Return, "\r", "", false, false, false, "\r"},
        {Qt::Key_Return, "\r", "S", false, false, false, "\r"},
        {Qt::Key_Return, "\r", "C", false, false, false, "\r"},
        {Qt::Key_Tab, "\t", "", false, false, false, "\t"},
        {Qt::Key_Backtab, "", "S", false, false, false, "\x1b[Z"},
        {Qt::Key_Escape, "\x1b", "", false, false, false, "\x1b"},
        {Qt::Key_Slash, "/", "C", false, false, false, "\x1f"},
        {Qt::Key_Space, " ", "C", false, false, false, std::string(1, '\0')},
        {Qt::Key_BracketRight, "]", "C", false, false, false, "\x1d"},
        {Qt::Key_5, "5", "", false, true, true, "\x1bOu"},
        {Qt::Key_Enter, "\r", "", false, true, true, "\x1bOM"},
        {Qt::Key_5, "5", "", false, true, false, "5"},
        {Qt::Key_Shift, "", "S", false, false, false, ""},
        {0, "\xc3\xa9", "", false, false, false, "\xc3\xa9"},
    };
    for (const Case &c : cases) {
        KeyPress press{c.key, c.text, mods(c.modifiers), c.keypad};
        // The last flag makes alt act as meta, which is why the alt rows expect a leading escape.
        KeyModes modes{c.applicationCursor, c.applicationKeypad, true};
        EXPECT_EQ(KeyEncoder::encode(press, modes), c.bytes)
            << "key " << c.key << " with " << c.modifiers;
    }
}

TEST(KeyEncoder, AltWithoutMetaSendsTheTextAlone) {
    KeyPress press{Qt::Key_B, "b", mods("A"), false};
    EXPECT_EQ(KeyEncoder::encode(press, KeyModes{false, false, false}), "b");
}

// Return is code 13, followed by the modifier number: shift gives 2, shift with control 6, alt 3.
// No value means the press has no such form: a plain Return, alt that is not meta, super held, or
// another key. The encode table above still expects a bare carriage return for shift and Return,
// so choosing this form is up to the caller.
TEST(KeyEncoder, EncodesModifiedReturnAsCsiU) {
    struct Case {
        int key;
        std::string modifiers;
        bool altIsMeta;
        std::optional<std::string> bytes;
    };
    const std::vector<Case> cases{
        {Qt::Key_Return, "S", true, "\x1b[13;2u"}, {Qt::Key_Return, "SC", true, "\x1b[13;6u"},
        {Qt::Key_Enter, "A", true, "\x1b[13;3u"},  {Qt::Key_Return, "A", false, std::nullopt},
        {Qt::Key_Return, "", true, std::nullopt},  {Qt::Key_Return, "SW", true, std::nullopt},
        {Qt::Key_A, "S", true, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyEncoder::modifiedReturn(c.key, mods(c.modifiers), c.altIsMeta), c.bytes)
            << c.modifiers;
}

// Alt stands for the left key and AltGr for the right one, so each value is tried with both. The
// raw strings are checked in both directions.
TEST(OptionAsMeta, ChoosesTheAltKeysThatActAsMetaBySide) {
    struct Case {
        OptionAsMeta value;
        std::string raw;
        bool left;
        bool right;
    };
    const std::vector<Case> cases{
        {OptionAsMeta::left, "left", true, false},
        {OptionAsMeta::right, "right", false, true},
        {OptionAsMeta::both, "both", true, true},
        {OptionAsMeta::neither, "neither", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(OptionAsMetaInfo::rawValue(c.value), c.raw);
        EXPECT_EQ(OptionAsMetaInfo::fromRawValue(c.raw), c.value);
        EXPECT_EQ(OptionAsMetaInfo::actsAsMeta(c.value, mods("A")), c.left) << c.raw;
        EXPECT_EQ(OptionAsMetaInfo::actsAsMeta(c.value, mods("G")), c.right) << c.raw;
    }
    // Raw values are matched with their case, so an unknown spelling gives no value instead of a
    // default.
    EXPECT_EQ(OptionAsMetaInfo::fromRawValue("Left"), std::nullopt);
}

} // namespace
} // namespace corvane::ui
