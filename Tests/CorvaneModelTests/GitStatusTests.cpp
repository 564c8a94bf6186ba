/*
 * Checks the value types that describe a Git repository's state: the full status, its head,
 * changes and upstream, and the observation that may wrap a status. The reading helper supplies
 * one baseline status, and tests change copies of it to show which differences count. Accessors
 * for a payload give nullopt when the current case has none, so the tests check the case and the
 * accessor together.
 */
#include "ValueChecks.h"
#include "model/GitStatus.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace corvane;

namespace {

// The baseline leaves the last upstream count absent and sets the flag in the change counts. The
// equality test depends on both, since its variants turn them into 0 and false.
GitStatus reading() {
    return GitStatus{"app",
                     "/r",
                     "/r/.git",
                     "/r/.git",
                     GitHead::branch("main"),
                     3,
                     ChangeState::dirty({1, 2, 3, 0, true}),
                     GitUpstream{"origin/main", 1, std::nullopt},
                     true};
}

using corvane::modeltest::expectAllDistinct;

} // namespace

TEST(GitStatusTest, EveryFieldTakesPartInEquality) {
    // Variant 0 stays as the baseline and each of the other nine changes one field. A new field
    // needs one more variant and a larger count here.
    std::vector<GitStatus> variants(10, reading());
    variants[1].repositoryName = "other";
    // Equality compares paths as written: "/r/" differs from "/r", and "/r/./.git" from "/r/.git",
    // although they name the same places. Only the linked worktree check standardises them.
    variants[2].worktreeRoot = "/r/";
    variants[3].gitDirectory = "/r/./.git";
    variants[4].commonGitDirectory = "/s/.git";
    variants[5].head = GitHead::unborn("main");
    variants[6].generation = 4;
    variants[7].changes = ChangeState::dirty({1, 2, 3, 0, false});
    // A count of 0 must differ from the baseline's absent count.
    variants[8].upstream = GitUpstream{"origin/main", 1, 0};
    variants[9].watchesWorkingTree = false;
    expectAllDistinct(variants);

    GitStatus decomposed = reading();
    decomposed.repositoryName = "cafe\u0301";
    GitStatus composed = reading();
    composed.repositoryName = "caf\u00e9";
    EXPECT_EQ(decomposed, composed);
    EXPECT_EQ(std::hash<GitStatus>{}(decomposed), std::hash<GitStatus>{}(composed));
}

TEST(GitStatusTest, ChangeStatesCompareCaseAndPayload) {
    // The case decides, not the numbers: a dirty state stays dirty and keeps its counts even when
    // they are all zero.
    ChangeState zeroDirty = ChangeState::dirty({0, 0, 0, 0, true});
    EXPECT_TRUE(zeroDirty.isDirty());
    EXPECT_EQ(zeroDirty.counts(), (GitChangeCounts{0, 0, 0, 0, true}));
    // These states carry no counts, and nullopt keeps them from being read as zero changes.
    for (const ChangeState &other : {ChangeState::clean(), ChangeState::checking(),
                                     ChangeState::notChecked(GitNotCheckedReason::tooSlow())}) {
        EXPECT_FALSE(other.isDirty());
        EXPECT_EQ(other.counts(), std::nullopt);
    }
    expectAllDistinct(std::vector<ChangeState>{
        ChangeState::clean(),
        zeroDirty,
        ChangeState::dirty({0, 0, 0, 0, false}),
        ChangeState::dirty({0, 1, 0, 0, true}),
        ChangeState::checking(),
        ChangeState::notChecked(GitNotCheckedReason::timedOut()),
        ChangeState::notChecked(GitNotCheckedReason::tooSlow()),
        ChangeState::notChecked(GitNotCheckedReason::failed("a")),
        ChangeState::notChecked(GitNotCheckedReason::failed("b")),
    });
    EXPECT_EQ(ChangeState::notChecked(GitNotCheckedReason::failed("a")).reason()->failure(), "a");
}

TEST(GitStatusTest, HeadGivesTheBranchUnlessDetached) {
    GitStatus status = reading();
    EXPECT_EQ(status.branch(), "main");
    EXPECT_FALSE(status.isUnborn() || status.isDetachedHead());

    // An unborn head still names its branch, so branch() alone can't tell whether it is unborn.
    status.head = GitHead::unborn("feature/x");
    EXPECT_EQ(status.branch(), "feature/x");
    EXPECT_TRUE(status.isUnborn());
    EXPECT_FALSE(status.isDetachedHead());

    // The text of a detached head must not come out of branch() as if it were a branch name.
    status.head = GitHead::detached("abc1234");
    EXPECT_EQ(status.branch(), std::nullopt);
    EXPECT_TRUE(status.isDetachedHead());
    EXPECT_FALSE(status.isUnborn());

    // The same text under three kinds of head gives three values, and branch names differ by
    // letter case.
    expectAllDistinct(std::vector<GitHead>{GitHead::branch("main"), GitHead::unborn("main"),
                                           GitHead::detached("main"), GitHead::branch("Main")});
}

TEST(GitStatusTest, LinkedWorktreeComparesStandardisedGitDirectories) {
    struct Case {
        const char *gitDirectory;
        const char *commonGitDirectory;
        bool linked;
    };
    // Both paths are standardised before they are compared. "/r/x/../.git" becomes "/r/.git",
    // which equals the git directory, so that worktree isn't linked. "/r/.git/worktrees/w" still
    // differs from "/r/.git" afterwards, so that one is.
    for (const Case &c : {
             Case{"/r/.git", "/r/x/../.git", false},
             Case{"/r/./.git", "/r/.git", false},
             Case{"/r/.git/worktrees/w", "/r/.git", true},
         }) {
        GitStatus status = reading();
        status.gitDirectory = c.gitDirectory;
        status.commonGitDirectory = c.commonGitDirectory;
        EXPECT_EQ(status.isLinkedWorktree(), c.linked) << c.gitDirectory;
    }
}

TEST(GitStatusTest, UpstreamCountsDistinguishAbsentFromZero) {
    // Each count can be absent on its own, and swapping which one is absent gives a different
    // upstream.
    expectAllDistinct(std::vector<GitUpstream>{
        {"origin/main", std::nullopt, std::nullopt},
        {"origin/main", 0, std::nullopt},
        {"origin/main", std::nullopt, 0},
        {"origin/main", 0, 0},
        {"origin/dev", 0, 0},
    });
}

TEST(GitObservationTest, OnlyARepositoryHasAStatus) {
    EXPECT_EQ(GitObservation::repository(reading()).status(), reading());
    for (const GitObservation &observation :
         {GitObservation::notARepository(), GitObservation::gitNotFound(),
          GitObservation::refused("dubious ownership"), GitObservation::unavailable("timed out")}) {
        EXPECT_EQ(observation.status(), std::nullopt);
    }
    // A case that carries text returns it unchanged, while one without text gives nullopt, not an
    // empty message.
    EXPECT_EQ(GitObservation::refused("dubious ownership").message(), "dubious ownership");
    EXPECT_EQ(GitObservation::gitNotFound().message(), std::nullopt);

    // Only the generation differs, and that alone must make the two repository observations
    // unequal.
    GitStatus later = reading();
    later.generation = 4;
    expectAllDistinct(std::vector<GitObservation>{
        GitObservation::notARepository(),
        GitObservation::gitNotFound(),
        GitObservation::refused("x"),
        GitObservation::unavailable("x"),
        GitObservation::unavailable("y"),
        GitObservation::repository(reading()),
        GitObservation::repository(later),
    });
    // The lookup uses a separately built observation, so it succeeds only if hash and equality
    // both go by content.
    std::unordered_set<GitObservation> published{GitObservation::repository(reading())};
    EXPECT_TRUE(published.contains(GitObservation::repository(reading())));
}
