/*
 * Checks what the welcome page tells the user. The first tests read the stage, counts and agent
 * phrases that a WelcomePresentation derives from rows, folders and agent states; the later ones
 * read the title, rows, buttons and notes that WelcomeContent::make builds from that presentation
 * and a set of Inputs. Presentations are built through welcomeOf, so a case spells out only the
 * rows, settled flag, agents and groups it depends on. Cases that expect a thousands separator
 * first call inUsEnglish, which sets the default locale for the whole process.
 */
#include "Views/Workspace/WorkspaceFixtures.h"

#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Settings/WelcomeContent.h"
#include "CorvaneUI/Settings/WelcomePresentation.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace corvane::ui {
namespace {

using Agent = WelcomePresentation::Agent;
using Stage = WelcomePresentation::Stage;
using fixtures::keyed;

// Makes a group for a folder under /work with one Claude session in it. With worktree set, the
// last argument names /work/main as the folder it belongs to, and that is what keeps it out of the
// folder count.
ProjectGroup welcomeGroup(const std::string &folder, bool worktree = false) {
    const ProjectKey id = ProjectKey::local("/work/" + folder);
    return ProjectGroup(id, std::nullopt, {keyed("claude:" + folder, folder)},
                        worktree ? std::optional(ProjectKey::local("/work/main")) : std::nullopt);
}

// Rows and groups go through WelcomeRows::of, as keeping only what is on this computer is its
// task. Groups are not worked out from the rows, so a case that passes sessions but no groups
// reads "1 session in 0 folders". An agent missing from the map counts as still being checked, not
// as missing.
WelcomePresentation welcomeOf(std::vector<SessionSummary> rows, bool settled,
                              std::map<ProviderID, Agent> agents = {},
                              std::vector<ProjectGroup> groups = {}) {
    WelcomePresentation p;
    p.here = WelcomeRows::of(std::make_shared<const std::vector<SessionSummary>>(std::move(rows)),
                             std::make_shared<const std::vector<ProjectGroup>>(std::move(groups)));
    p.hasSettled = settled;
    p.agents = std::move(agents);
    return p;
}

// Counts are grouped as the user's locale does; these tests read them in US English.
void inUsEnglish() {
    // ICU functions do nothing when handed a status that already holds a failure, so it must start
    // as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
}

std::vector<std::string> rowTitles(const WelcomeContent &content) {
    std::vector<std::string> shown;
    for (const auto &row : content.rows)
        shown.push_back(row.title);
    return shown;
}

TEST(WelcomePresentationTest, TheStageFollowsTheRowsTheFoldersAndTheIndex) {
    inUsEnglish();
    // Without rows, the settled flag alone decides between reading and empty: no rows yet is not
    // the same as no rows at all.
    EXPECT_EQ(welcomeOf({}, false).stage(), Stage{Stage::Kind::reading});
    EXPECT_EQ(welcomeOf({}, true).stage(), Stage{Stage::Kind::empty});
    EXPECT_EQ(welcomeOf({}, true).countPhrase(), std::nullopt);

    // A single row is enough for the found stage even though the index has not settled. The stage
    // carries the session count, the folder count and the settled flag, here 1, 0 and false.
    const auto one = welcomeOf({keyed("claude:a", "a")}, false);
    EXPECT_EQ(one.stage(), (Stage{Stage::Kind::found, 1, 0, false}));
    EXPECT_EQ(one.countPhrase(), "1 session in 0 folders");

    // These are 1200 copies of one session, so the count goes by rows and not by distinct keys. Of
    // the three groups, b is a worktree of /work/main and drops out, which leaves 2 folders.
    std::vector<SessionSummary> many(1200, keyed("codex:b", "b"));
    const auto found = welcomeOf(many, true, {},
                                 {welcomeGroup("a"), welcomeGroup("b", true),
                                  ProjectGroup(ProjectKey::local("/x"), std::nullopt,
                                               {keyed("codex:c", "c")}, std::nullopt)});
    EXPECT_EQ(found.stage(), (Stage{Stage::Kind::found, 1200, 2, true}))
        << "a worktree of another folder is not counted; a group without a folder is";
    EXPECT_EQ(found.countPhrase(), "1,200 sessions in 2 folders");
}

TEST(WelcomePresentationTest, AgentsAndTheListedKindsNameTheirProblemsInDeclaredOrder) {
    // hasNoAgent needs an answer for both agents. One not found and one unknown gives false; one
    // not found and one unusable gives true.
    EXPECT_FALSE(welcomeOf({}, true, {{ProviderID::claudeCode, Agent::notFound()}}).hasNoAgent())
        << "an agent not given is still being checked";
    EXPECT_FALSE(welcomeOf({}, true).hasNoAgent());
    EXPECT_TRUE(welcomeOf({}, true,
                          {{ProviderID::claudeCode, Agent::notFound()},
                           {ProviderID::codex, Agent::unusable("old")}})
                    .hasNoAgent());

    // With no rows to go by, the phrase names both agents; otherwise it names just the agents that
    // the rows come from.
    EXPECT_EQ(welcomeOf({}, true).sourcesPhrase(), "Claude Code and Codex");
    EXPECT_EQ(welcomeOf({keyed("codex:a", "a")}, true).sourcesPhrase(), "Codex");
    // Codex is passed first yet named second, so the phrase does not follow the order of the
    // argument.
    EXPECT_EQ(WelcomePresentation::names({ProviderID::codex, ProviderID::claudeCode}, "or"),
              "Claude Code or Codex");
    EXPECT_EQ(WelcomePresentation::names({}, "or"), "");

    // Both agents have a problem here, but a problem is reported only for an agent that has
    // sessions in the list. With just a Codex row, the Claude Code failure is left out.
    const std::map<ProviderID, Agent> broken{{ProviderID::claudeCode, Agent::unusable("too old")},
                                             {ProviderID::codex, Agent::notFound()}};
    EXPECT_TRUE(welcomeOf({keyed("codex:a", "a")}, true, broken).brokenProviders().empty())
        << "no Claude Code sessions, so no broken row for it";
    const auto both = welcomeOf({keyed("codex:a", "a"), keyed("claude:b", "b")}, true, broken);
    // The two kinds of problem go to separate lists: an unusable agent is listed with its reason,
    // one that was not found with its identifier alone.
    EXPECT_EQ(both.brokenProviders(),
              (std::vector<WelcomePresentation::BrokenAgent>{{ProviderID::claudeCode, "too old"}}));
    EXPECT_EQ(both.unfoundProviders(), std::vector<ProviderID>{ProviderID::codex});
    EXPECT_NE(WelcomePresentation::installPage(ProviderID::codex),
              WelcomePresentation::installPage(ProviderID::claudeCode));
}

TEST(WelcomeContentTest, TheFoundStageExplainsTheListAndOffersToGoOn) {
    WelcomeContent::Inputs pane;
    pane.continueName = "Fix the build";
    const auto codexOnly = WelcomeContent::make(
        welcomeOf({keyed("codex:a", "a")}, false, {{ProviderID::codex, Agent::notFound()}}), pane);
    EXPECT_EQ(codexOnly.title, "Your sessions are already here");
    // The index has not settled, so the subtitle ends in "so far" and the spinner shows. The
    // settled sheet further down has the plain count.
    EXPECT_EQ(codexOnly.subtitle, "1 session in 0 folders so far\u2026");
    EXPECT_TRUE(codexOnly.showsSpinner);
    // This has to stop the test on failure, since the row at index 4 is read below. The row about
    // a missing agent is at index 4 here and at index 3 in the sheet, whose inputs differ.
    ASSERT_GE(codexOnly.rows.size(), 5u);
    EXPECT_TRUE(
        codexOnly.rows[0].text.starts_with("Codex save every conversation on this computer"));
    EXPECT_TRUE(codexOnly.rows[0].text.ends_with("Resuming them in a terminal works as before."));
    EXPECT_EQ(codexOnly.rows[0].symbol, "arrow.left");
    EXPECT_EQ(codexOnly.rows[4].title, "Codex wasn't found");
    EXPECT_EQ(codexOnly.rows[4].text,
              "Its sessions can be read here, not resumed. [Install Codex](" +
                  WelcomePresentation::installPage(ProviderID::codex) +
                  "), or set where it is in Settings \u203A Agents, then reopen Corvane.");
    ASSERT_EQ(codexOnly.buttons.size(), 2u);
    EXPECT_EQ(codexOnly.buttons[0].tooltip, "The session you used last: \u201CFix the build\u201D");
    EXPECT_EQ(codexOnly.buttons[1].title, "New Session\u2026");
    EXPECT_EQ(codexOnly.buttons[1].tooltip, Shortcuts::displayText("newSession"));

    // Two missing agents share one row: the title joins their names with "and", the text turns
    // plural, and the install links are joined with "or".
    const std::map<ProviderID, Agent> none{{ProviderID::claudeCode, Agent::notFound()},
                                           {ProviderID::codex, Agent::notFound()}};
    WelcomeContent::Inputs sheet;
    sheet.isSheet = true;
    sheet.sessionsOutlive = false;
    sheet.knowsMachines = true;
    const auto both = WelcomeContent::make(
        welcomeOf({keyed("codex:a", "a"), keyed("claude:b", "b")}, true, none), sheet);
    EXPECT_EQ(both.subtitle, "2 sessions in 0 folders");
    // The closing sentence depends on the agents in the list: with Claude sessions present it
    // names the claude command, with Codex alone it stays general.
    EXPECT_TRUE(both.rows[0].text.ends_with("`claude --resume` in a terminal works as before."));
    EXPECT_EQ(both.rows[0].symbol, "sidebar.left") << "the sheet points at the sidebar";
    EXPECT_EQ(rowTitles(both), (std::vector<std::string>{
                                   "Your sessions, by folder", "Pick up where you left off",
                                   "Running elsewhere", "Claude Code and Codex weren't found"}));
    EXPECT_NE(both.rows[3].text.find("Their sessions"), std::string::npos);
    EXPECT_NE(both.rows[3].text.find(") or [Install Codex]("), std::string::npos);
    EXPECT_NE(both.rows[3].text.find("they are in Settings"), std::string::npos);
    EXPECT_TRUE(both.buttons.empty()) << "the sheet has only Done";
    EXPECT_TRUE(both.showsDone);
    ASSERT_EQ(both.notes.size(), 1u);
    EXPECT_EQ(both.notes[0].symbol, "server.rack");
    EXPECT_EQ(both.notes[0].text, "Sessions on remote computers are copied to this computer so "
                                  "that they can be listed.");
}

TEST(WelcomeContentTest, TheEmptyStageShowsFirstStepsOrHowToInstallAnAgent) {
    // While the index is being read there is nothing to act on yet, so the page has a subtitle and
    // neither rows nor buttons.
    const auto reading = WelcomeContent::make(welcomeOf({}, false), {});
    EXPECT_EQ(reading.title, "Welcome to Corvane");
    EXPECT_EQ(reading.subtitle,
              "Looking for Claude Code and Codex sessions on this computer\u2026");
    EXPECT_TRUE(reading.rows.empty());
    EXPECT_TRUE(reading.buttons.empty());
    EXPECT_TRUE(reading.notes.empty()) << "the macOS folder-access footnote has no place here";

    // One installed agent is enough for the first steps. The missing one gets no install row here
    // and appears only in the line about the agents.
    const auto ready =
        WelcomeContent::make(welcomeOf({}, true,
                                       {{ProviderID::claudeCode, Agent::installed("2.1.0")},
                                        {ProviderID::codex, Agent::notFound()}}),
                             {});
    EXPECT_EQ(ready.subtitle, "A home for your Claude Code and Codex sessions.");
    EXPECT_EQ(rowTitles(ready),
              (std::vector<std::string>{"Start in a folder", "Everything lands in the list",
                                        "Sessions outlive the window", "New to Claude Code?"}));
    ASSERT_EQ(ready.buttons.size(), 1u);
    EXPECT_EQ(ready.buttons[0].title, "Start Your First Session\u2026");
    EXPECT_EQ(ready.agentsLine, "Claude Code 2.1.0 \u00B7 Codex not found");

    // With no agent that can run, the rows explain how to get one: Claude Code first with its
    // failure reason as the detail, then Codex with its install link. The button leads to Settings
    // instead of a new session, and the line about the agents is absent.
    const auto neither =
        WelcomeContent::make(welcomeOf({}, true,
                                       {{ProviderID::claudeCode, Agent::unusable("it crashed")},
                                        {ProviderID::codex, Agent::notFound()}}),
                             {});
    EXPECT_EQ(neither.subtitle,
              "Corvane runs Claude Code or Codex, and found neither on this computer.");
    ASSERT_EQ(neither.rows.size(), 3u);
    EXPECT_EQ(neither.rows[0].detail, "it crashed");
    EXPECT_EQ(neither.rows[1].text, "[Install Codex](" +
                                        WelcomePresentation::installPage(ProviderID::codex) +
                                        "), then quit and reopen Corvane.");
    EXPECT_EQ(neither.buttons.at(0).title, "Open Settings\u2026");
    EXPECT_EQ(neither.agentsLine, std::nullopt);

    // An installed agent whose version is unknown is shown by name alone; with a version it reads
    // like "Claude Code 2.1.0" above.
    const std::pair<Agent, const char *> phrases[] = {{Agent::installed(std::nullopt), "Codex"},
                                                      {Agent::unusable("x"), "Codex doesn't start"},
                                                      {Agent::checking(), "Checking Codex\u2026"},
                                                      {Agent::updating(), "Updating Codex\u2026"},
                                                      {Agent::notFound(), "Codex not found"}};
    for (const auto &[agent, phrase] : phrases)
        EXPECT_EQ(WelcomeContent::agentPhrase(ProviderID::codex, agent), phrase);
}

TEST(WelcomeContentTest, TheListNoteCountsInTheSingularOnlyForOne) {
    inUsEnglish();
    // The number comes from the second argument and the agent names from the presentation, so the
    // second check can ask for 2000 sessions without having any rows.
    const auto codex = welcomeOf({keyed("codex:a", "a")}, true);
    EXPECT_EQ(WelcomeContent::listNoteText(codex, 1),
              "1 Codex session, read where they're saved. Nothing was copied, changed or started.");
    EXPECT_TRUE(WelcomeContent::listNoteText(welcomeOf({}, true), 2000)
                    .starts_with("2,000 Claude Code and Codex sessions,"));
}

} // namespace
} // namespace corvane::ui
