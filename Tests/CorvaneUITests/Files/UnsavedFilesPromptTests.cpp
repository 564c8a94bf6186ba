/*
 * Pins the question asked before quitting with unsaved files, in its two stages. QuitFileList
 * turns unsaved buffers into named files and marks those that can't be saved now;
 * UnsavedFilesPrompt turns files into a title, a body and buttons. Texts are compared whole, so
 * any change of wording has to be made here too.
 */
#include "CorvaneUI/Files/Buffers/UnsavedFilesPrompt.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using Prompt = UnsavedFilesPrompt;
using File = UnsavedFilesPrompt::File;
using Choice = UnsavedFilesPrompt::Choice;

// The reason comes in two forms: this one follows the file's name in a list of several, and the
// sentence below is the body when the file is the only one.
const char *const offline = "(Studio is not connected, so it can't be saved)";
const char *const offlineSentence =
    "Studio is not connected, so it can't be saved. Your changes will be lost if you quit.";

TEST(UnsavedFilesPrompt, AsksWithTheTextsOfEachSituation) {
    // The order of the buttons is part of what is expected. Saving comes first when there is
    // something to save; otherwise there is no save button and Cancel comes first.
    const std::vector<Prompt::Button> saveDiscardCancel{
        {"Save", Choice::saveAll}, {"Don’t Save", Choice::discard}, {"Cancel", Choice::cancel}};
    const std::vector<Prompt::Button> cancelDiscard{{"Cancel", Choice::cancel},
                                                    {"Don’t Save", Choice::discard}};
    struct Case {
        const char *name;
        std::vector<File> files;
        Prompt expected;
    };
    // The cases vary how many files there are and how many of them can't be saved. The count in
    // the title covers both sorts: with one savable file and one unsavable it says 2 files, and
    // the button becomes Save Others. In a list the reason already names the computer, so "on
    // Studio" is left out there.
    const Case cases[] = {
        {"one local file",
         {File("notes.md")},
         {"Save the changes to “notes.md” before quitting?",
          "Your changes will be lost if you don’t save them.", saveDiscardCancel}},
        {"one file on a connected computer",
         {File("plan.txt", "Studio")},
         {"Save the changes to “plan.txt” on Studio before quitting?",
          "Your changes will be lost if you don’t save them.", saveDiscardCancel}},
        {"one file on a computer that is not connected",
         {File("plan.txt", "Studio", offline, offlineSentence)},
         {"“plan.txt” on Studio has unsaved changes.", offlineSentence, cancelDiscard}},
        {"three local files",
         {File("a"), File("b"), File("c")},
         {"3 files have unsaved changes.",
          "• a\n• b\n• c\n\nYour changes will be lost if you don’t save them.",
          {{"Save All", Choice::saveAll},
           {"Don’t Save", Choice::discard},
           {"Cancel", Choice::cancel}}}},
        {"two files, one unsavable",
         {File("a"), File("b", "Studio", offline, offlineSentence)},
         {"2 files have unsaved changes.",
          std::string("• a\n• b ") + offline +
              "\n\nSave Others saves the rest. Changes to files that can't be saved will be lost "
              "if you quit.",
          {{"Save Others", Choice::saveAll},
           {"Don’t Save", Choice::discard},
           {"Cancel", Choice::cancel}}}},
        {"two files, both unsavable",
         {File("a", "S", "(x)", "x."), File("b", "S", "(y)", "y.")},
         {"2 files have unsaved changes.",
          "• a (x)\n• b (y)\n\nNone of them can be saved now. Your changes will be lost if you "
          "quit.",
          cancelDiscard}},
    };
    for (const Case &c : cases) {
        const auto prompt = Prompt::make(c.files);
        // The prompt is optional and is dereferenced below, so a case without one ends the test
        // here, with the case's name.
        ASSERT_TRUE(prompt) << c.name;
        EXPECT_EQ(prompt->title, c.expected.title) << c.name;
        EXPECT_EQ(prompt->body, c.expected.body) << c.name;
        EXPECT_EQ(prompt->buttons, c.expected.buttons) << c.name;
    }
}

CORVANE_STRING_WARNINGS_OFF
TEST(UnsavedFilesPrompt, ListsEightFilesThenCountsTheRest) {
    // Twelve names pass the limit of eight lines, which leaves 12 - 8 = 4 for the closing count.
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i)
        names.push_back("f" + std::to_string(i));
    const auto prompt = Prompt::make(names);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->body, "• f1\n• f2\n• f3\n• f4\n• f5\n• f6\n• f7\n• f8\n• and 4 more\n\n"
                            "Your changes will be lost if you don’t save them.");
    // Without files there is no question at all, so a caller has to check the result before using
    // it.
    EXPECT_FALSE(Prompt::make(std::vector<std::string>{}));
}
CORVANE_STRING_WARNINGS_ON

} // namespace
} // namespace corvane::ui

#include "CorvaneUI/Files/Buffers/QuitFileList.h"
#include "model/StringWarnings.h"

namespace corvane::ui {
namespace {

// The three buffers cover a local file, one on a named computer that is not connected, and one on
// a connected computer that has no name.
TEST(QuitFileList, NamesRemoteFilesByTheirComputerAndMarksDisconnectedOnes) {
    const MachineID studio = *MachineID::fromRawValue("0123456789ab");
    const MachineID unnamed = *MachineID::fromRawValue("ba9876543210");
    const std::vector<QuitFileList::UnsavedBuffer> buffers{
        {"/home/me/notes.md", std::nullopt},
        {"/srv/plan.txt", studio},
        {"/srv/other.txt", unnamed},
    };
    // The functions answer, in this order, a computer's name, whether it is connected, and its
    // state. The state is the same for every id, yet it shows only for Studio, because the other
    // computer counts as connected and needs no reason.
    QuitFileList::Machines machines{
        [&](const MachineID &id) -> std::optional<std::string> {
            return id == studio ? std::optional<std::string>("Studio") : std::nullopt;
        },
        [&](const MachineID &id) { return id != studio; },
        [](const MachineID &) { return core::MachineState::connecting(); },
    };

    const auto followed = QuitFileList::make(buffers, &machines);
    ASSERT_EQ(followed.files.size(), 3u);
    EXPECT_EQ(followed.files[0].name, "notes.md");
    // The computer's state words why.
    EXPECT_EQ(followed.files[1].name,
              "plan.txt (Studio is still connecting, so it can't be saved)");
    EXPECT_EQ(followed.files[1].cantBeSavedSentence,
              "Studio is still connecting, so it can't be saved. Your changes will be lost if you "
              "quit.");
    // Without a name the wording falls back to "its computer"; being connected, the file is not
    // marked.
    EXPECT_EQ(followed.files[2].name, "other.txt on its computer");
    // The entries are positions in the list of files: 1 is plan.txt.
    EXPECT_EQ(followed.unsavable, std::vector<std::size_t>{1});
    // One of three files can't be saved, so the first button offers to save the others.
    EXPECT_EQ(UnsavedFilesPrompt::make(followed.files)->buttons.front().title, "Save Others");

    // Without machines nothing is known of names or connections, so no file is marked as unsavable
    // and even Studio's file gets the fallback wording.
    const auto alone = QuitFileList::make(buffers, nullptr);
    EXPECT_TRUE(alone.unsavable.empty());
    EXPECT_EQ(alone.files[1].name, "plan.txt on its computer");
}

} // namespace
} // namespace corvane::ui
