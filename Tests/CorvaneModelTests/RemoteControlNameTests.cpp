/*
 * Checks how a title, a folder and a machine are joined into one name of at most 60 characters,
 * and how the title is read back out of such a name. When space runs short the place, made of
 * folder and machine, is kept and the title gives way. The remaining cases cover the line of a
 * prompt that serves as its title and the names built for a first prompt, a session row and the
 * console.
 */
#include "model/RemoteControlName.h"
#include "model/Unicode.h"

#include "SummaryFixture.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

using Text = std::optional<std::string>;

// Counts pieces, not bytes: a piece may be a character of several bytes.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A place of 49 characters leaves a title budget of exactly 8.
const std::string place49 = repeated("p", 49);

} // namespace

// A title that merely repeats the folder, ignoring case, is dropped, and so is one made up of
// punctuation. Runs of whitespace and control characters shrink to one space, and when no part has
// anything left there is no name at all.
TEST(RemoteControlNameTest, JoinsTitleAndPlace) {
    struct Case {
        Text title;
        Text folder;
        Text machine;
        Text name;
    };
    // The separator takes 3 characters, so place49 leaves 60 - 49 - 3 = 8 for the title.
    // "12345678" fits whole. "Fix build errors" is cut hard to 7 characters plus the ellipsis,
    // because its only space within reach lies in the first half, while "Update docs" is cut at
    // its space. A folder of 50 leaves 7, and the title is dropped even though "Fix" would fit.
    for (const Case &c : {
             Case{"Fix the build", "app", std::nullopt, "Fix the build · app"},
             Case{"App", "app", std::nullopt, "app"},
             Case{"Fix", std::nullopt, "studio", "Fix · on studio"},
             Case{"Fix", "app", "studio", "Fix · app on studio"},
             Case{"?!… — ()", "app", "studio", "app on studio"},
             Case{"Fix", std::nullopt, std::nullopt, "Fix"},
             Case{std::nullopt, std::nullopt, "studio", "on studio"},
             Case{"  ", " \t", "\n", std::nullopt},
             Case{std::nullopt, std::nullopt, std::nullopt, std::nullopt},
             Case{"Fix \t the\n\nbuild\x07now", "my  app", std::nullopt,
                  "Fix the build now · my app"},
             Case{"Fix", repeated("f", 50), std::nullopt, repeated("f", 50)},
             Case{"Fix", place49, std::nullopt, "Fix · " + place49},
             Case{"Update docs", place49, std::nullopt, "Update… · " + place49},
             Case{"Fix build errors", place49, std::nullopt, "Fix bui… · " + place49},
             Case{"12345678", place49, std::nullopt, "12345678 · " + place49},
         }) {
        EXPECT_EQ(RemoteControlName::make(c.title, c.folder, c.machine), c.name)
            << c.title.value_or("-") << " | " << c.folder.value_or("-");
    }
}

TEST(RemoteControlNameTest, ShortensToTheLimitInCharacters) {
    // No space past the middle: a hard cut at 59 characters.
    std::string solid = repeated("x", 70);
    // The ellipsis counts towards the limit: 59 + 1 = 60.
    EXPECT_EQ(RemoteControlName::make(solid, std::nullopt, std::nullopt), repeated("x", 59) + "…");

    // A space in the second half is where the cut goes, with trailing punctuation removed.
    std::string spaced = repeated("a", 40) + " -:, · b" + repeated("c", 30);
    // The text has 78 characters, and the last space before the cut is at index 46. Cutting there
    // leaves a tail of spaces and punctuation after the 40 letters, all of which must go before
    // the ellipsis is added.
    EXPECT_EQ(RemoteControlName::make(spaced, std::nullopt, std::nullopt), repeated("a", 40) + "…");

    // Characters, not bytes: each flag is one character of eight bytes.
    std::string flags = repeated("\U0001F1EB\U0001F1F7", 61);
    // 61 flags are one character too many, so 59 remain with the ellipsis. A flag is a pair of
    // code points, and a cut by bytes or code points could split it.
    auto name = RemoteControlName::make(flags, std::nullopt, std::nullopt);
    // Stops the test when there is no name, since the lines below dereference it.
    ASSERT_TRUE(name);
    EXPECT_EQ(unicode::graphemeCount(*name), 60u);
    EXPECT_EQ(*name, repeated("\U0001F1EB\U0001F1F7", 59) + "…");

    // Exactly 60 characters is still within the limit, so nothing is cut.
    EXPECT_EQ(RemoteControlName::make(repeated("y", 60), std::nullopt, std::nullopt),
              repeated("y", 60));
}

TEST(RemoteControlNameTest, ReadsTheTitleBackOutOfAName) {
    struct Case {
        const char *name;
        std::vector<std::string> places;
        Text title;
    };
    // The place must end the name after a separator, compared without regard to case or extra
    // spaces. One further part such as "a1b2c3" may follow it and is passed over, but "abc" and
    // "Abcd" do not qualify, so those names give no title. Blank places match nothing, and neither
    // does a title without letters or digits.
    for (const Case &c : {
             Case{"Fix the build · app", {"app"}, "Fix the build"},
             Case{"Fix the build · APP", {"app"}, "Fix the build"},
             Case{"Fix · a · b", {"b", "a · b"}, "Fix"}, // the longest place wins
             Case{"Fix · a · b", {"b"}, "Fix · a"},
             Case{"Fix · app on studio", {"app", "app on studio"}, "Fix"},
             Case{"Fix the build · app · a1b2c3", {"app"}, "Fix the build"},
             Case{"Fix the build · app · abc", {"app"}, std::nullopt},
             Case{"Fix the build · app · Abcd", {"app"}, std::nullopt},
             Case{"  Fix   the build ·  app ", {" app"}, "Fix the build"},
             Case{" · app", {"app"}, std::nullopt},
             Case{"-- · app", {"app"}, std::nullopt},
             Case{"Fix the build · app", {}, std::nullopt},
             Case{"Fix the build · app", {"", "  "}, std::nullopt},
             Case{"Fix the build", {"build"}, std::nullopt},
         }) {
        EXPECT_EQ(RemoteControlName::title(c.name, c.places), c.title) << c.name;
    }
}

TEST(RemoteControlNameTest, TakesTheTitleLineOfAPrompt) {
    struct Case {
        const char *prompt;
        Text line;
    };
    // Lines of bare punctuation and lines holding nothing but attachment placeholders are skipped,
    // and U+2028 ends a line just as a newline does. A placeholder followed by words on its own
    // line is kept with them. A prompt that opens with a tag or a slash command gives nothing,
    // even when ordinary text follows.
    for (const Case &c : {
             Case{"Fix the build\nthen run tests", "Fix the build"},
             Case{"\n\n  ---\n[Pasted text #1 +20 lines]\r\n  Fix   it \n", "Fix it"},
             Case{"[Image #1] [Pasted text #2]\u2028Describe this", "Describe this"},
             Case{"[Image #1] what is this", "[Image #1] what is this"},
             Case{"[Pasted text #1 +3 lines][Image #2]", std::nullopt},
             Case{"...\n???", std::nullopt},
             Case{"<system-reminder>x</system-reminder>\nReal text", std::nullopt},
             Case{"/clear", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(RemoteControlName::line(c.prompt), c.line) << c.prompt;
    }
}

TEST(RemoteControlNameTest, NamesFromAFirstPromptOnlyWhenTheTitleSurvives) {
    // The machine stands directly after the separator here, without the "on" that make() puts
    // before it.
    EXPECT_EQ(RemoteControlName::forFirstPrompt("Fix the build\nplease", "studio"),
              "Fix the build · studio");
    EXPECT_EQ(RemoteControlName::forFirstPrompt("Fix the build", "   "), std::nullopt);
    // A place of 50 characters pushes the title out, and in the next check the title equals the
    // place. A name without the title is of no use here, so the result is empty rather than the
    // place alone.
    EXPECT_EQ(RemoteControlName::forFirstPrompt("Fix the build", repeated("s", 50)), std::nullopt);
    EXPECT_EQ(RemoteControlName::forFirstPrompt("Studio", "studio"), std::nullopt);
    EXPECT_EQ(RemoteControlName::forFirstPrompt("<bash-input>ls</bash-input>", "studio"),
              std::nullopt);
}

TEST(RemoteControlNameTest, NamesASessionRowFromItsProjectOrFolder) {
    corvane::testing::SummaryFields fields;
    fields.displayName = "Fix the build";
    // The trailing slash must not produce an empty folder name; the last real component, "app", is
    // used.
    fields.workingDirectory = "/home/me/app/";
    EXPECT_EQ(RemoteControlName::make(fields.make(), "studio"), "Fix the build · app on studio");

    ProjectRef project;
    project.path = "/home/me/project";
    // The project's path takes precedence over the working directory, which is still set.
    fields.project = project;
    EXPECT_EQ(RemoteControlName::make(fields.make(), std::nullopt), "Fix the build · project");

    // A display name made from project and date does not count as a title, so only the folder
    // remains.
    fields.displayNameSource = SessionSummary::DisplayNameSource::projectAndDate;
    fields.displayName = "project · 3 March";
    EXPECT_EQ(RemoteControlName::make(fields.make(), std::nullopt), "project");

    fields.project.reset();
    // With project, directory and machine all gone there is no place, and the display name still
    // does not count as a title.
    fields.workingDirectory.reset();
    EXPECT_EQ(RemoteControlName::make(fields.make(), std::nullopt), std::nullopt);
}

TEST(RemoteControlNameTest, NamesTheConsoleAfterTheComputer) {
    EXPECT_EQ(RemoteControlName::console("studio"), "Corvane · studio");
    EXPECT_EQ(RemoteControlName::console(""), "Corvane");
    // A computer already called by the console's own name, ignoring case, is not joined to it a
    // second time, and its spelling is kept.
    EXPECT_EQ(RemoteControlName::console("CORVANE"), "CORVANE");
}
