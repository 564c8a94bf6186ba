/*
 * Pins the exact texts GitPresentation makes from git state: changes and upstream in words, the
 * one-line and multi-line summaries, the line for a transcript, and the label for a folder without
 * live state. Two small builders fill the counts and the status, so a case names just the values
 * it is about. The expected strings are written out in full, so a change to separators, line order
 * or punctuation shows up here as well as a change of words.
 */
#include "Browser/SummaryFixture.h"

#include "CorvaneUI/Presentation/GitPresentation.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using namespace GitPresentation;
// MainTask.h's detail namespace would make the name ambiguous.
using GitPresentation::detail;
using testing::summary;
using testing::SummarySpec;

// With complete set to false the counts are a lower bound, which the wording marks with "At
// least".
GitChangeCounts counts(std::int64_t staged, std::int64_t unstaged, std::int64_t untracked,
                       std::int64_t conflicted, bool complete = true) {
    return {staged, unstaged, untracked, conflicted, complete};
}

// The worktree flag changes only the git directory. Once /r/.git/worktrees/wt differs from the
// common directory /r/.git, the texts are expected to mention a linked worktree.
GitStatus status(GitHead head, ChangeState changes, bool worktree = false) {
    GitStatus s{"corvane",
                "/r",
                worktree ? "/r/.git/worktrees/wt" : "/r/.git",
                "/r/.git",
                std::move(head),
                0,
                std::move(changes),
                std::nullopt,
                true};
    return s;
}

TEST(GitPresentation, ChangesInWords) {
    // Counts of zero or below are left out: (0, -1, 4, 0) leaves "4 untracked". When no count is
    // left, the text falls back to "Uncommitted changes", because the state is dirty even without
    // numbers.
    const std::vector<std::pair<ChangeState, std::string>> cases{
        {ChangeState::clean(), "No uncommitted changes"},
        {ChangeState::checking(), "Checking for changes…"},
        {ChangeState::notChecked(GitNotCheckedReason::tooSlow()),
         "Changes not checked: git status is too slow here, so it runs when you come back to "
         "this window."},
        {ChangeState::notChecked(GitNotCheckedReason::timedOut()),
         "Changes not checked: git status took too long and was stopped."},
        {ChangeState::notChecked(GitNotCheckedReason::failed("index.lock exists")),
         "Changes not checked: index.lock exists"},
        {ChangeState::dirty(counts(3, 1, 0, 2)), "3 staged, 1 not staged, 2 conflicted"},
        {ChangeState::dirty(counts(0, -1, 4, 0)), "4 untracked"},
        {ChangeState::dirty(counts(0, 0, 0, 0)), "Uncommitted changes"},
        {ChangeState::dirty(counts(0, 0, 0, 0, false)),
         "At least Uncommitted changes — git listed more than Corvane reads"},
        {ChangeState::dirty(counts(1, 0, 0, 0, false)),
         "At least 1 staged — git listed more than Corvane reads"},
    };
    for (const auto &[state, text] : cases)
        EXPECT_EQ(changes(state), text);
}

TEST(GitPresentation, UpstreamInWords) {
    // The first number is ahead, the second behind. An unknown ahead count hides a known behind
    // count of 3 too, two zeros read as up to date, and a single zero just drops its own side.
    const std::vector<std::pair<GitUpstream, std::string>> cases{
        {{"origin/main", std::nullopt, std::nullopt}, "Tracking origin/main"},
        {{"origin/main", std::nullopt, 3}, "Tracking origin/main"},
        {{"origin/main", 0, 0}, "Up to date with origin/main"},
        {{"origin/main", 2, 5}, "2 ahead of and 5 behind origin/main"},
        {{"origin/main", 0, 5}, "5 behind origin/main"},
        {{"origin/main", 2, 0}, "2 ahead of origin/main"},
    };
    for (const auto &[up, text] : cases)
        EXPECT_EQ(upstream(up), text);
}

TEST(GitPresentation, OneLineSummary) {
    // All counts are zero, so the star in the next line has to come from the dirty state itself,
    // not from the numbers.
    const auto dirty = ChangeState::dirty(counts(0, 0, 0, 0));
    EXPECT_EQ(line(status(GitHead::branch("main"), dirty), true), "corvane · main*");
    EXPECT_EQ(line(status(GitHead::branch("main"), dirty), false), "corvane · main");
    // A check that is still running or was stopped knows of no changes, so it must not show a
    // star.
    for (const ChangeState &state : {ChangeState::clean(), ChangeState::checking(),
                                     ChangeState::notChecked(GitNotCheckedReason::timedOut())})
        EXPECT_EQ(line(status(GitHead::branch("main"), state), true), "corvane · main");
    EXPECT_EQ(line(status(GitHead::unborn("new"), ChangeState::clean()), true), "corvane · new");
    // The star belongs to the head and comes before the worktree mark.
    EXPECT_EQ(line(status(GitHead::detached("1a2b3c4"), dirty, true), true),
              "corvane · detached at 1a2b3c4* · worktree");
}

TEST(GitPresentation, DetailLines) {
    EXPECT_EQ(detail(status(GitHead::branch("main"), ChangeState::clean())),
              "On branch main\nNo uncommitted changes");

    // Sets the upstream, worktree and watching parts together, so the expected text also fixes
    // their order: head, changes, upstream, worktree, then the note on when changes are checked.
    GitStatus everything = status(GitHead::unborn("new"), ChangeState::checking(), true);
    everything.upstream = GitUpstream{"origin/new", 1, 0};
    everything.watchesWorkingTree = false;
    EXPECT_EQ(detail(everything),
              "On branch new, with no commits yet\nChecking for changes…\n1 ahead of origin/new\n"
              "A linked worktree of corvane\nChanges to this folder are checked when you come "
              "back to this window.");
    EXPECT_EQ(detail(status(GitHead::detached("1a2b3c4"), ChangeState::clean())),
              "HEAD detached at 1a2b3c4\nNo uncommitted changes");
}

TEST(GitPresentation, TranscriptLine) {
    ProjectRef repository = testing::folder("/code/app", true);
    ProjectRef worktree = testing::folder("/wt/feature", true);
    // The folder is /wt/feature, so the expected name "app" can come only from these git
    // directories: a worktree goes by its repository's name.
    worktree.gitDirectory = "/code/app/.git/worktrees/feature";
    worktree.commonGitDirectory = "/code/app/.git";
    // The trailing slash must not leave an empty name; "notes" is expected.
    ProjectRef plain = testing::folder("/notes/");

    // A missing or empty branch gives no line at all, while a branch without a folder stands
    // alone.
    const std::vector<std::pair<SummarySpec, std::optional<std::string>>> cases{
        {SummarySpec("claude:a").in(repository), std::nullopt},
        {SummarySpec("claude:a").in(repository).branch(""), std::nullopt},
        {SummarySpec("claude:a").in(repository).branch("main"), "app · main"},
        {SummarySpec("claude:a").in(worktree).branch("feature"), "app · feature · worktree"},
        {SummarySpec("claude:a").in(plain).branch("main"), "notes · main"},
        {SummarySpec("claude:a").workingIn("/tmp/scratch").branch("main"), "scratch · main"},
        {SummarySpec("claude:a").branch("main"), "main"},
    };
    for (const auto &[spec, expected] : cases)
        EXPECT_EQ(transcriptLine(summary(spec)), expected);
}

TEST(GitPresentation, LabelsForFoldersWithoutLiveState) {
    using L = std::optional<Label>;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(label(GitObservation::refused("dubious ownership"), false),
              (L{{"Git refused this repository", "dubious ownership"}}));
    EXPECT_EQ(label(GitObservation::unavailable("timed out"), false),
              (L{{"Git unavailable", "timed out"}}));
    EXPECT_EQ(label(GitObservation::repository(status(GitHead::branch("m"), ChangeState::clean())),
                    false),
              std::nullopt);
    EXPECT_EQ(label(GitObservation::notARepository(), false),
              (L{{"No Git repository", std::nullopt}}));
    // With the flag set, a folder without a repository gets no label, but a missing git is still
    // reported.
    EXPECT_EQ(label(GitObservation::notARepository(), true), std::nullopt);
    EXPECT_EQ(label(GitObservation::gitNotFound(), true),
              (L{{"Git not found", "No git was found on your login shell's PATH."}}));
}

} // namespace
} // namespace corvane::ui
