/*
 * Checks the wording and visibility rules of the switcher by calling its presentation functions
 * with plain inputs and comparing what they return, with no window or event loop involved.
 * Empty-area texts and footer hints are checked as tables, since there the interplay of the flags
 * matters, while folder and artifact rows are checked field by field. Rows take the current time
 * as an argument, so the tests pass fixed times and do not depend on the clock.
 */
#include "CorvaneUI/Switcher/SwitcherPresentation.h"

#include "Browser/SummaryFixture.h"

#include "model/StringWarnings.h"
#include "model/Url.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using namespace SwitcherPresentation;
using Selected = FooterInputs::Selected;
using testing::folder;
using testing::summary;
using testing::SummarySpec;

// Joins each hint into one string, so key "Esc" with label "Close" becomes "Esc Close". A single
// vector comparison then covers the keys, the labels and their order.
std::vector<std::string> keysAndLabels(const std::vector<Hint> &hints) {
    std::vector<std::string> out;
    for (const Hint &h : hints)
        out.push_back(h.key + " " + h.label);
    return out;
}

CORVANE_STRING_TABLE_WARNINGS_OFF
TEST(SwitcherPresentation, EmptyAreaTextsFirstMatchWins) {
    struct Case {
        EmptyInputs inputs;
        std::string text;
    };
    // Rows run from the strongest condition to the weakest. The first sets an error text and both
    // later flags and still expects the single blank, and the third shows an error winning over
    // "Nothing matches." With no error, the fourth value picks between the "matches" and
    // "sessions" wording and the fifth narrows it to the folder.
    const Case cases[] = {
        {{true, false, "broken", true, true}, " "},
        {{false, true, std::nullopt, true, false}, " "},
        {{false, false, "The index is not available.", true, false}, "The index is not available."},
        {{false, false, std::nullopt, true, false}, "Nothing matches."},
        {{false, false, std::nullopt, true, true}, "Nothing in this folder matches."},
        {{false, false, std::nullopt, false, false}, "No sessions yet."},
        {{false, false, std::nullopt, false, true}, "No sessions in this folder."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(emptyText(c.inputs), c.text);
    EXPECT_EQ(placeholder(false), "Search folders, sessions, projects and prompts");
    // The apostrophe is the typographic one, so a straight quote in the source text would fail
    // here.
    EXPECT_EQ(placeholder(true), "Search this folder’s sessions");
}
CORVANE_STRING_TABLE_WARNINGS_ON

TEST(SwitcherPresentation, FooterHintsComeFromTheShortcutTable) {
    struct Case {
        FooterInputs inputs;
        std::vector<std::string> hints;
    };
    // Values left out of a row keep the defaults of FooterInputs. For a session, the second value
    // swaps "Resume" for "Go to Session". Extra hints go between the Return hint and "Esc Close",
    // which ends each list. The last two rows differ in the final flag alone, and setting it takes
    // the Backspace hint away.
    const Case cases[] = {
        {{Selected::folderWithSessions}, {"Return Show Sessions", "Esc Close"}},
        {{Selected::folderWithout}, {"Return New Session Here", "Esc Close"}},
        {{Selected::folderToMake}, {"Return Make Folder and New Session", "Esc Close"}},
        {{Selected::page}, {"Return Open in Browser", "Alt+Return Show Session", "Esc Close"}},
        {{Selected::session, true}, {"Return Go to Session", "Alt+Return Show Only", "Esc Close"}},
        {{Selected::session, false}, {"Return Resume", "Alt+Return Show Only", "Esc Close"}},
        {{Selected::folderWithSessions, false, true, true, false, false},
         {"Return Show Sessions", "Tab Complete", "Ctrl+Shift+N New Session Here", "Esc Close"}},
        {{Selected::nothing, false, false, false, true, false},
         {"Backspace All Folders", "Esc Close"}},
        {{Selected::nothing, false, false, false, true, true}, {"Esc Close"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keysAndLabels(footer(c.inputs)), c.hints);
    EXPECT_FALSE(showsFooter(false, false));
    EXPECT_TRUE(showsFooter(false, true));
    EXPECT_EQ(chipCloseHelp(), "Back to every folder (Backspace)");
}

TEST(SwitcherPresentation, SessionsHeadingOnlyBelowOtherSections) {
    // Either of the first two flags is enough for the heading, but the third is required: with it
    // false, even both of the others give no heading.
    EXPECT_FALSE(showsSessionSection(false, false, true));
    EXPECT_TRUE(showsSessionSection(true, false, true));
    EXPECT_TRUE(showsSessionSection(false, true, true));
    EXPECT_FALSE(showsSessionSection(true, true, false));
}

TEST(SwitcherPresentation, FolderRowsSayWhatKindOfFolderTheyAre) {
    const Date now = testing::at(1000);
    // Last used at 999 against a now of 1000, so the row has an age to word.
    core::FolderHit hit{folder("/home/u/src/parser"), testing::at(999)};
    const auto sessions = folderRow(core::FolderChoice::sessions(hit, std::nullopt), "~/src/parser",
                                    std::nullopt, "/home/u/src/parser", now);
    EXPECT_EQ(sessions.icon, "folder");
    EXPECT_EQ(sessions.title, "parser");
    EXPECT_EQ(sessions.help, "/home/u/src/parser");
    EXPECT_EQ(sessions.subtitle, "~/src/parser");
    // rfind with position 0 tests for a prefix. The wording of the age that follows is left open,
    // so changing it does not break this test.
    EXPECT_EQ(sessions.accessibilityLabel.rfind("Folder parser, ~/src/parser, last used ", 0), 0u);

    const auto none = folderRow(core::FolderChoice::noSessions("/tmp/empty"), "/tmp/empty",
                                std::nullopt, std::nullopt, now);
    EXPECT_EQ(none.trailing, "No sessions");
    EXPECT_EQ(none.help, "/tmp/empty");
    EXPECT_EQ(none.accessibilityLabel, "Folder empty, /tmp/empty, no sessions");

    // The ID is dereferenced without a check, so the literal must stay one that fromRawValue
    // accepts.
    const MachineBadge badge(*MachineID::fromRawValue("0123456789ab"), "Build box", "server.rack",
                             MachineBadge::Look::plain, "Build box", std::nullopt);
    const auto make =
        folderRow(core::FolderChoice::create("/srv/new"), "/srv/new", badge, std::nullopt, now);
    EXPECT_EQ(make.icon, "folder.badge.plus");
    EXPECT_EQ(make.trailing, "New folder");
    // The badge adds "on Build box" to the spoken label, and the title "new" is the last component
    // of the path.
    EXPECT_EQ(make.accessibilityLabel, "New folder new, /srv/new, on Build box");
}

TEST(SwitcherPresentation, ArtifactRowsNameTheirSessionAndProjectWhenAsked) {
    const Date now = testing::at(1000);
    const SessionSummary inProject =
        summary(SummarySpec("claude:a").named("Chart work").in(folder("/home/u/dash")));
    // Has no folder, unlike the summary above, so there is no project name to put before the
    // session's.
    const SessionSummary loose = summary(SummarySpec("claude:b").named("Loose"));
    ArtifactHit hit{SessionArtifact{*Url::parse("https://claude.ai/public/artifacts/x"),
                                    "Sales chart", std::nullopt},
                    inProject};
    EXPECT_EQ(artifactRow(hit, true, std::nullopt, now).subtitle, "dash · Chart work");
    EXPECT_EQ(artifactRow(hit, false, std::nullopt, now).subtitle, "Chart work");
    EXPECT_EQ(artifactRow(hit, true, std::nullopt, now).accessibilityLabel,
              "Artifact Sales chart, from dash · Chart work");
    // The artifact has no publication time yet, so there is nothing to show at the trailing edge.
    EXPECT_FALSE(artifactRow(hit, true, std::nullopt, now).trailing);
    EXPECT_EQ(artifactRow(hit, true, std::nullopt, now).help,
              "https://claude.ai/public/artifacts/x");
    // From here the same hit is reused with another session, an empty title and a publication
    // time. The project is still asked for, but the subtitle is just "Loose" because this session
    // has none.
    hit.session = loose;
    hit.artifact.title = "";
    hit.artifact.publishedAt = testing::at(999);
    const auto row = artifactRow(hit, true, std::nullopt, now);
    EXPECT_EQ(row.subtitle, "Loose");
    // Must be an ASSERT, because the label check below dereferences the value. That check builds
    // on the trailing text itself, so the label and the row have to agree on the age whatever its
    // wording.
    ASSERT_TRUE(row.trailing);
    EXPECT_EQ(row.accessibilityLabel, "Artifact , from Loose, published " + *row.trailing);
}

} // namespace
} // namespace corvane::ui
