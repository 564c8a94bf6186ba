/*
 * Feeds changed paths to a classifier and checks what each one asks to be looked at again: head,
 * changes, watched folders or upstream. The answer is a bit set, so one path can ask for several,
 * and 0 means that the event is ignored. The tables cover a main worktree, a linked one whose git
 * directories lie elsewhere, and a worktree at the file system's root.
 */
#include "CorvaneCore/Git/GitEventClassifier.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::core;

namespace {

using Targets = GitEventClassifier::Targets;
// Plain integers rather than Targets values, so the tables can join them with `|` and compare them
// with `rawValue`.
constexpr std::uint8_t head = Targets::head;
constexpr std::uint8_t changes = Targets::changes;
constexpr std::uint8_t folders = Targets::watchedFolders;
constexpr std::uint8_t upstream = Targets::upstream;

struct Case {
    const char *path;
    std::uint8_t targets;
};

void expectTargets(const GitEventClassifier &classifier, std::initializer_list<Case> cases) {
    for (const Case &test : cases)
        EXPECT_EQ(classifier.classify(test.path).rawValue, test.targets) << test.path;
}

} // namespace

TEST(GitEventClassifier, MainWorktreePaths) {
    // The name `origin/main` does not tell whether the upstream is a remote branch or a local one.
    // Its references are therefore looked for under both `refs/remotes` and `refs/heads`.
    GitEventClassifier classifier{
        "/w", "/w/.git", "/w/.git",
        GitEventClassifier::upstreamReferencesFor(GitUpstream{"origin/main", 1, 0})};
    // Lock files are ignored only inside the git directory; `/w/notes.lock` is an ordinary work
    // file. `packed-refs` and `reftable` hold many references together, so a change there may
    // concern HEAD's branch and the upstream alike. Only the root's `.gitignore` affects the
    // watched folders. `/w2/file` shows that paths are compared by whole components, not by text
    // prefix.
    expectTargets(classifier, {
                                  {"/w/.git/HEAD", head},
                                  {"/w/.git/index", changes},
                                  {"/w/.git/index.lock", 0},
                                  {"/w/.git/HEAD.lock", 0},
                                  {"/w/.git/refs/heads/main", head},
                                  {"/w/.git/refs", head},
                                  {"/w/.git/refs/remotes/origin/main", head | upstream},
                                  {"/w/.git/refs/heads/origin/main", head | upstream},
                                  {"/w/.git/packed-refs", head | upstream},
                                  {"/w/.git/reftable/tables.list", head | upstream},
                                  {"/w/.git/objects/ab/cdef", 0},
                                  {"/w/.git", 0},
                                  {"/w", changes},
                                  {"/w/src/a.c", changes},
                                  {"/w/.gitignore", changes | folders},
                                  {"/w/src/.gitignore", changes},
                                  {"/w/vendor/lib/.git/HEAD", 0},
                                  {"/w/notes.lock", changes},
                                  {"/w2/file", 0},
                              });
}

TEST(GitEventClassifier, LinkedWorktreePaths) {
    // HEAD and index count only in the worktree's own git directory, since those in `/w/.git`
    // belong to the main worktree. Branches are shared and are followed in the common directory.
    // `packed-refs` asks for the upstream even though the reference list is empty here.
    GitEventClassifier classifier{"/l", "/w/.git/worktrees/l", "/w/.git", {}};
    expectTargets(classifier, {
                                  {"/w/.git/worktrees/l/HEAD", head},
                                  {"/w/.git/worktrees/l/index", changes},
                                  {"/w/.git/worktrees/l/index.lock", 0},
                                  {"/w/.git/worktrees/l/reftable/x", head},
                                  {"/w/.git/worktrees/l/ORIG_HEAD", 0},
                                  {"/w/.git/HEAD", 0},
                                  {"/w/.git/index", 0},
                                  {"/w/.git/refs/heads/feature", head},
                                  {"/w/.git/refs/remotes/origin/main", head},
                                  {"/w/.git/packed-refs", head | upstream},
                                  {"/w/.git/worktrees/other/HEAD", 0},
                                  {"/l/src/x", changes},
                                  {"/l/.git", 0},
                              });
}

TEST(GitEventClassifier, RootAtSlash) {
    GitEventClassifier classifier{"/", "/.git", "/.git", {}};
    // The root already ends in a slash, so a prefix made by adding another would match nothing.
    // The git directory still has to win over the root, which contains every path.
    expectTargets(classifier, {{"/", changes}, {"/etc/x", changes}, {"/.git/HEAD", head}});
    EXPECT_TRUE(GitEventClassifier::upstreamReferencesFor(std::nullopt).empty());
}
