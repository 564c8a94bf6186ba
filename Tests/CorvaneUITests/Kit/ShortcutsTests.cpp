/*
 * Checks the shortcut table and the ways it is used: finding the action for a key press, and
 * writing the keys into labels. A press is looked up by modifiers, reported key and scan code,
 * since a shifted key may report a symbol that the table does not list. A press that matches
 * nothing yields no action and is left to the program in the terminal.
 */
#include "CorvaneUI/Kit/Shortcuts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvane::ui {
namespace {

TEST(Shortcuts, NoTwoActionsShareASequenceInOneContext) {
    // The context is part of the entry, so the same keys may serve two contexts: Ctrl+Shift+W
    // closes a session view in one and a file in the editor. Inserting a pair that is already
    // there fails the test.
    std::set<std::pair<int, QString>> seen;
    for (const auto &shortcut : Shortcuts::table()) {
        const auto key =
            std::pair{static_cast<int>(shortcut.context), shortcut.sequence.toString()};
        EXPECT_TRUE(seen.insert(key).second)
            << std::string(shortcut.action) << " reuses " << key.second.toStdString();
    }
}

TEST(Shortcuts, KeyPressesFindTheirWindowShortcutByKeyOrByPlace) {
    const Qt::KeyboardModifiers cs = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        const char *what;
        Qt::KeyboardModifiers modifiers;
        int key;
        quint32 scanCode;
        const char *action; // nullptr: the program's key
    };
    // Ctrl+Shift+2 shows why the place matters: the press reports @, but scan code 11 is the key
    // after 1 (10), so it finds "recent2". Cases with scan code 0 have to be found by the reported
    // key. Modifiers must match exactly, so leaving out Shift or adding Alt finds nothing, while
    // the keypad flag is ignored.
    const Case cases[] = {
        {"Ctrl+Shift+= on a US layout reports +", cs, Qt::Key_Plus, 21, "biggerText"},
        {"the same key where Qt reports =", cs, Qt::Key_Equal, 0, "biggerText"},
        {"Ctrl+Shift+- reports _", cs, Qt::Key_Underscore, 20, "smallerText"},
        {"Ctrl+Shift+2 reports @", cs, Qt::Key_At, 11, "recent2"},
        {"Ctrl+Shift+0 reports )", cs, Qt::Key_ParenRight, 19, "defaultTextSize"},
        // Shifted symbols as a US keyboard reports them, and where Qt reports the key itself.
        {"Ctrl+Shift+] reports }", cs, Qt::Key_BraceRight, 35, "nextSession"},
        {"Ctrl+Shift+[ reports {", cs, Qt::Key_BraceLeft, 34, "previousSession"},
        {"Ctrl+Shift+\\ reports |", cs, Qt::Key_Bar, 51, "toggleOverview"},
        {"Ctrl+Shift+. reports >", cs, Qt::Key_Greater, 60, "toggleHiddenFiles"},
        {"Ctrl+Shift+] as the key", cs, Qt::Key_BracketRight, 0, "nextSession"},
        {"Ctrl+} without Shift is the program's", Qt::ControlModifier, Qt::Key_BraceRight, 35,
         nullptr},
        {"a bracket with Alt too is the program's", cs | Qt::AltModifier, Qt::Key_BraceRight, 35,
         nullptr},
        {"Ctrl+Shift+Backspace is the program's outside the file tree", cs, Qt::Key_Backspace, 22,
         nullptr},
        {"a letter", cs, Qt::Key_P, 33, "openFile"},
        {"the keypad flag is no modifier", cs | Qt::KeypadModifier, Qt::Key_T, 0, "newShell"},
        {"Ctrl+,", Qt::ControlModifier, Qt::Key_Comma, 59, "settings"},
        {"Find Next", Qt::NoModifier, Qt::Key_F3, 69, "findNext"},
        {"Ctrl+W is the program's", Qt::ControlModifier, Qt::Key_W, 25, nullptr},
        {"Ctrl+C is the program's", Qt::ControlModifier, Qt::Key_C, 54, nullptr},
        {"Ctrl+S (the editor's save) is the program's", Qt::ControlModifier, Qt::Key_S, 39,
         nullptr},
        {"Ctrl+Shift+Up is outside the table", cs, Qt::Key_Up, 111, nullptr},
        {"a plain = is typed", Qt::NoModifier, Qt::Key_Equal, 21, nullptr},
        {"+ with Shift alone is typed", Qt::ShiftModifier, Qt::Key_Plus, 21, nullptr},
    };
    for (const Case &c : cases) {
        // The fallback text makes a missing action show up as a readable mismatch. The found value
        // in the other branch is only read when that check fails, which means there is one.
        const auto found = Shortcuts::windowAction(c.modifiers, c.key, c.scanCode);
        if (c.action)
            EXPECT_EQ(found.value_or("(none)"), c.action) << c.what;
        else
            EXPECT_FALSE(found) << c.what << " went to " << *found;
    }
    EXPECT_EQ(Shortcuts::keyAtPosition(10), Qt::Key_1);
    EXPECT_EQ(Shortcuts::keyAtPosition(18), Qt::Key_9);
    EXPECT_EQ(Shortcuts::keyAtPosition(38), std::nullopt); // a letter goes by what it reports
}

TEST(Shortcuts, LabelsShowTheKeysFromTheTable) {
    // The label names the key from the table, =, and not the + that the press reports with Shift
    // held.
    EXPECT_EQ(Shortcuts::displayText("biggerText"), "Ctrl+Shift+=");
    EXPECT_EQ(Shortcuts::displayText("smallerText"), "Ctrl+Shift+-");
    EXPECT_EQ(Shortcuts::labelled("Close Session View", "closeSessionView"),
              "Close Session View (Ctrl+Shift+W)");
    EXPECT_EQ(Shortcuts::labelled("Close File", "closeFile", Shortcuts::Context::editor),
              "Close File (Ctrl+Shift+W)");
    // An action that is not in the table leaves the label as it was, without empty brackets.
    EXPECT_EQ(Shortcuts::labelled("Nothing", "noSuchAction"), "Nothing");
    // Shift with Command on the symbol keys stays Ctrl+Shift where no other action holds it.
    for (const auto &[action, keys] :
         std::vector<std::pair<const char *, const char *>>{{"toggleOverview", "Ctrl+Shift+\\"},
                                                            {"nextSession", "Ctrl+Shift+]"},
                                                            {"previousSession", "Ctrl+Shift+["},
                                                            {"toggleHiddenFiles", "Ctrl+Shift+."}})
        EXPECT_EQ(Shortcuts::displayText(action), keys) << action;
    // Found only with its context given, as this action belongs to the file tree; the same press
    // finds no window action.
    EXPECT_EQ(Shortcuts::displayText("removeFile", Shortcuts::Context::fileTree),
              "Ctrl+Shift+Backspace");
}

} // namespace
} // namespace corvane::ui
