#include "CorvaneUI/Kit/Shortcuts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace corvane::ui {
namespace {

TEST(Shortcuts, NoTwoActionsShareASequenceInOneContext) {
    std::set<std::pair<int, QString>> seen;
    for (const auto &shortcut : Shortcuts::table()) {
        const auto key =
            std::pair{static_cast<int>(shortcut.context), shortcut.sequence.toString()};
        EXPECT_TRUE(seen.insert(key).second)
            << std::string(shortcut.action) << " reuses " << key.second.toStdString();
    }
}

TEST(Shortcuts, CommandNotationTurnsIntoTheTerminalFriendlyKeys) {
    const std::pair<const char *, const char *> cases[] = {
        {"⌘T", "Ctrl+Shift+T"},      {"⌘,", "Ctrl+,"},        {"⇧⌘W", "Ctrl+Alt+Shift+W"},
        {"⌥⌘N", "Ctrl+Alt+Shift+N"}, {"⌃⌘N", "Ctrl+Shift+N"}, {"⌃A", "Ctrl+A"},
    };
    for (const auto &[glyphs, expected] : cases) {
        const auto sequence = Shortcuts::fromCommandNotation(glyphs);
        ASSERT_TRUE(sequence) << glyphs;
        EXPECT_EQ(sequence->toString().toStdString(), expected) << glyphs;
    }
    EXPECT_FALSE(Shortcuts::fromCommandNotation("⌘"));
    EXPECT_FALSE(Shortcuts::fromCommandNotation(""));
}

TEST(Shortcuts, LabelsShowTheKeysFromTheTable) {
    EXPECT_EQ(Shortcuts::labelled("Close Session View", "closeSessionView"),
              "Close Session View (Ctrl+Shift+W)");
    EXPECT_EQ(Shortcuts::labelled("Close File", "closeFile", Shortcuts::Context::editor),
              "Close File (Ctrl+Shift+W)");
    EXPECT_EQ(Shortcuts::labelled("Nothing", "noSuchAction"), "Nothing");
}

} // namespace
} // namespace corvane::ui
