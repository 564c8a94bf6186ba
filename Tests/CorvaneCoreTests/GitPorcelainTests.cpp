/*
 * Checks the parser for git's status output in porcelain v2 form, made of records that end in NUL.
 * Header records give the commit, branch and upstream, and entry records are counted by kind. The
 * second argument of `parse` says that the output was cut, which marks the counts incomplete and
 * drops an unfinished last record. The last test compares a parsed answer with a separately read
 * head through `agrees`.
 */
#include "CorvaneCore/Git/GitPorcelain.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::core;

namespace {

// With `lastTerminated` false the final NUL is taken off again, which leaves the last record
// looking cut. The NUL is added as a character because a string literal `"\0"` would append
// nothing. The check for empty text matters, as `pop_back` on an empty string is undefined.
Bytes records(std::initializer_list<std::string> items, bool lastTerminated = true) {
    std::string text;
    for (const std::string &item : items)
        text += item + '\0';
    if (!lastTerminated && !text.empty())
        text.pop_back();
    return Bytes(text.begin(), text.end());
}

// A full id of 40 digits; its first seven, `0123456`, are the short form used for detached heads
// below.
const std::string commit = "0123456789abcdef0123456789abcdef01234567";

} // namespace

TEST(GitPorcelain, ReadsHeadersAndUpstream) {
    // No records at all is valid input: nothing is known and every count is 0. The final `false`
    // comes from the cut flag, not from the missing records.
    GitPorcelain empty = GitPorcelain::parse({}, true);
    EXPECT_FALSE(empty.commit || empty.branch || empty.upstream);
    EXPECT_EQ(empty.counts, (GitChangeCounts{0, 0, 0, 0, false}));

    // The signs only mark which number is ahead and which is behind, so `+3 -0` gives 3 and 0. The
    // `# stash 2` header is unknown to the parser and passes without effect.
    GitPorcelain full = GitPorcelain::parse(
        records({"# branch.oid " + commit, "# branch.head main", "# branch.upstream origin/main",
                 "# branch.ab +3 -0", "# stash 2"}),
        false);
    EXPECT_EQ(full.commit, commit);
    EXPECT_EQ(full.branch, "main");
    EXPECT_EQ(full.upstream, (GitUpstream{"origin/main", 3, 0}));
    EXPECT_TRUE(full.counts.isComplete);

    struct Case {
        std::vector<std::string> headers;
        std::optional<GitUpstream> upstream;
    };
    // Distances without an upstream are dropped. A `branch.ab` record needs exactly two numbers,
    // and a malformed one leaves an earlier good pair alone, as with 4 and 5. A number that is no
    // number or overflows, like the one with twenty nines, is unknown rather than 0. Of two
    // upstreams the last one wins, and extra spaces do not matter.
    const Case cases[] = {
        {{"# branch.ab +1 -2"}, std::nullopt},
        {{"# branch.upstream o/m"}, GitUpstream{"o/m", std::nullopt, std::nullopt}},
        {{"# branch.upstream o/m", "# branch.ab +1"},
         GitUpstream{"o/m", std::nullopt, std::nullopt}},
        {{"# branch.upstream o/m", "# branch.ab +1 -2 -3"},
         GitUpstream{"o/m", std::nullopt, std::nullopt}},
        {{"# branch.upstream o/m", "# branch.ab +4 -5", "# branch.ab +1"},
         GitUpstream{"o/m", 4, 5}},
        {{"# branch.upstream o/m", "# branch.ab +x -99999999999999999999"},
         GitUpstream{"o/m", std::nullopt, std::nullopt}},
        {{"# branch.upstream a", "# branch.upstream b", "# branch.ab  +7   -1 "},
         GitUpstream{"b", 7, 1}},
        // A distance is a count: a second sign after git's own is refused, not read as negative.
        {{"# branch.upstream o/m", "# branch.ab ++-5 -0"}, GitUpstream{"o/m", std::nullopt, 0}},
        {{"# branch.upstream o/m", "# branch.ab +2 --3"}, GitUpstream{"o/m", 2, std::nullopt}},
        {{"# branch.upstream o/m", "# branch.ab ++6 -+1"}, GitUpstream{"o/m", 6, 1}},
    };
    for (const Case &test : cases) {
        std::string text;
        for (const auto &header : test.headers)
            text += header + '\0';
        EXPECT_EQ(GitPorcelain::parse(Bytes(text.begin(), text.end()), false).upstream,
                  test.upstream)
            << text;
    }
}

TEST(GitPorcelain, CountsEntriesByKind) {
    // An entry's two-letter code counts the index side and the worktree side separately, so `MM`
    // adds to both. Codes of one or three letters and the bare `1` are skipped. The record after a
    // `2` entry is the old name of the renamed file and must be consumed with it: here it looks
    // like an `MM` entry and would otherwise be counted.
    GitPorcelain answer = GitPorcelain::parse(
        records({"1 M. N... 100644 100644 100644 a b staged.c",
                 "1 .M N... 100644 100644 100644 a b unstaged.c",
                 "1 MM N... 100644 100644 100644 a b both.c",
                 "1 .. N... 100644 100644 100644 a b nothing.c", "1 M N... bad-xy.c",
                 "1 MMM N... bad-xy.c", "1", "2 R. N... 100644 100644 100644 a b R100 new.c",
                 "1 MM this-is-the-rename-source-not-an-entry",
                 "u UU N... 100644 100644 100644 100644 a b c conflict.c", "? new file.txt",
                 "? other", "! ignored", "x unknown"}),
        false);
    // Staged are `M.`, `MM` and `R.`, which makes 3; unstaged are `.M` and `MM`, which makes 2.
    // Then come two untracked files and one conflict. Ignored and unknown records add nothing.
    EXPECT_EQ(answer.counts, (GitChangeCounts{3, 2, 2, 1, true}));
}

TEST(GitPorcelain, CutAnswerKeepsOnlyCompleteRecords) {
    auto input = {std::string("? a"), std::string("? b"), std::string("? partial")};
    // `? partial` has no NUL behind it, so its name may be incomplete and it is not counted. The
    // same record with its NUL counts below, but the answer stays incomplete because more could
    // have followed.
    EXPECT_EQ(GitPorcelain::parse(records(input, false), true).counts,
              (GitChangeCounts{0, 0, 2, 0, false}));
    EXPECT_EQ(GitPorcelain::parse(records(input, true), true).counts,
              (GitChangeCounts{0, 0, 3, 0, false}));

    // File and branch names may hold bytes that are not UTF-8. Such a record must still be counted
    // and the branch still be present; how the bad bytes are shown is left open.
    std::string broken = std::string("? caf\xff\xfe") + '\0' + "# branch.head ma\xffin" + '\0';
    GitPorcelain repaired = GitPorcelain::parse(Bytes(broken.begin(), broken.end()), false);
    EXPECT_EQ(repaired.counts.untracked, 1);
    ASSERT_TRUE(repaired.branch);
}

TEST(GitPorcelain, AgreesOnlyWithTheHeadItSaw) {
    // `(initial)` is git's word for a branch without a commit and `(detached)` for a HEAD without
    // a branch. Neither may be taken for a real id or name.
    GitPorcelain unborn =
        GitPorcelain::parse(records({"# branch.oid (initial)", "# branch.head main"}), false);
    GitPorcelain detached =
        GitPorcelain::parse(records({"# branch.oid " + commit, "# branch.head (detached)"}), false);
    GitPorcelain onMain =
        GitPorcelain::parse(records({"# branch.oid " + commit, "# branch.head main"}), false);

    struct Case {
        const GitPorcelain &answer;
        GitHeadAnswer head;
        bool agrees;
    };
    // Kind, branch and commit all have to match. A detached head with the same short id but
    // another full commit disagrees, and so does a branch head at the very commit where the status
    // saw a detached one. A branch head without a commit does not pass either.
    const Case cases[] = {
        {unborn, {GitHead::unborn("main"), std::nullopt}, true},
        {unborn, {GitHead::unborn("other"), std::nullopt}, false},
        {unborn, {GitHead::branch("main"), commit}, false},
        {detached, {GitHead::detached("0123456"), commit}, true},
        {detached, {GitHead::detached("0123456"), "ffff"}, false},
        {detached, {GitHead::branch("main"), commit}, false},
        {onMain, {GitHead::branch("main"), commit}, true},
        {onMain, {GitHead::branch("main"), std::nullopt}, false},
        {onMain, {GitHead::branch("feature"), commit}, false},
        {onMain, {GitHead::detached("0123456"), commit}, false},
        {onMain, {GitHead::unborn("main"), std::nullopt}, false},
    };
    // Several rows share the same answer, so a failure is told by its index in the table.
    for (std::size_t index = 0; index < std::size(cases); ++index)
        EXPECT_EQ(cases[index].answer.agrees(cases[index].head), cases[index].agrees) << index;
}
