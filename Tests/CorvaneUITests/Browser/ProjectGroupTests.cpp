/*
 * Checks how sessions are gathered into groups by folder and computer, in which order the groups
 * come, and how a saved identity is read back. Small helpers build the sessions, and most tests
 * pass them through ProjectGroup::group and compare the result as lines of text from layout, so
 * one comparison covers identity, parent, group order and session order. Input order matters:
 * sessions keep it inside their group, and the first one supplies the group's project.
 */
#include "Browser/SummaryFixture.h"

#include "CorvaneUI/Browser/ProjectGroup.h"

#include "model/MachineID.h"
#include "model/StringWarnings.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::folder;
using testing::summary;
using testing::SummarySpec;

// The expected strings spell this value out, as the prefix in "0123456789ab:/a" and after the "@"
// in a session key, so they must change together with it.
const MachineID groupMachine = MachineID::fromRawValue("0123456789ab").value();

Date day(int n) {
    return Date(std::chrono::hours(24 * n));
}

// Differs from folder(path) only in its machine, which is enough to put the same path in a group
// of its own.
ProjectRef remote(const std::string &path) {
    ProjectRef ref = folder(path);
    ref.machine = groupMachine;
    return ref;
}

// The parent comes from the common git directory: "/r/.git" makes "/r" the main folder. The last
// part of gitDirectory is "x" for every worktree made here, so only their paths keep two worktrees
// of one folder apart.
ProjectRef worktreeOf(const std::string &main, const std::string &path) {
    ProjectRef ref = folder(path, true);
    ref.gitDirectory = main + "/.git/worktrees/x";
    ref.commonGitDirectory = main + "/.git";
    return ref;
}

// Without a created date the spec's own is left alone; the cases about undated groups rely on
// this.
SessionSummary session(const std::string &k, std::optional<ProjectRef> project,
                       std::optional<Date> created = std::nullopt) {
    SummarySpec spec(k);
    spec.in(std::move(project));
    if (created)
        spec.created(*created);
    return summary(spec);
}

// Each group as "<id>[<worktreeOf>]: <session keys>".
CORVANE_STRING_WARNINGS_OFF
std::vector<std::string> layout(const std::vector<ProjectGroup> &groups) {
    std::vector<std::string> lines;
    for (const ProjectGroup &g : groups) {
        // A linked worktree reads "/wt/b[/r]: claude:w2", and a group without a parent "/r:
        // claude:main".
        std::string line = g.id.rawValue();
        if (g.worktreeOf)
            line += "[" + g.worktreeOf->rawValue() + "]";
        line += ":";
        for (const SessionSummary &s : g.sessions)
            line += " " + s.key().rawValue();
        lines.push_back(line);
    }
    return lines;
}
CORVANE_STRING_WARNINGS_ON

TEST(ProjectGroup, GroupsByFolderAndComputerWithNoFolderLast) {
    EXPECT_TRUE(ProjectGroup::group({}).empty());

    // The paths "/a/" and "/a" are one folder, and "/a/./x/..//" also reduces to "/a". Both groups
    // for "/a" have day 2 as their newest creation, so the tie goes down to the computer, this one
    // first. The group without a folder comes last although n1, from day 9, is the newest session
    // of all, and it takes in sessions of both computers.
    const auto groups = ProjectGroup::group({
        session("claude:n1", std::nullopt, day(9)),
        session("claude:a1", folder("/a/"), day(1)),
        session("claude:n2@0123456789ab", std::nullopt),
        session("claude:a2", folder("/a"), day(2)),
        session("claude:r1", remote("/a"), day(2)),
        session("claude:r2", remote("/a/./x/..//"), day(1)),
        session("claude:b1", folder("/b")),
    });
    EXPECT_EQ(layout(groups), (std::vector<std::string>{
                                  "/a: claude:a1 claude:a2",
                                  "0123456789ab:/a: claude:r1 claude:r2",
                                  "/b: claude:b1",
                                  "corvane:no-project: claude:n1 claude:n2@0123456789ab",
                              }));
    EXPECT_EQ(groups[0].project, folder("/a/")); // the first session's, not a later one's
    EXPECT_EQ(groups.back().displayName(), "No folder");
    EXPECT_FALSE(groups.back().project);
    EXPECT_EQ(groups.back().id, ProjectGroup::noProjectID());
    EXPECT_EQ(ProjectGroup::noProjectID().rawValue(), "corvane:no-project");
}

TEST(ProjectGroup, OrdersByNewestCreationThenByNameThenByPath) {
    struct Case {
        const char *name;
        std::vector<SessionSummary> sessions;
        std::vector<std::string> expected;
    };
    // A group's date is the newest creation among its sessions: "/old" counts as day 3, not day 1,
    // and still follows "/new" with day 5. Names are compared without regard to case and with
    // digits read as numbers, giving app1, App2, app10; a plain byte order would put App2 first.
    // In the last two cases the input is in the opposite order to the expected one, so keeping the
    // input order would fail.
    const std::vector<Case> cases{
        {"newest creation first",
         {session("claude:1", folder("/old"), day(1)), session("claude:2", folder("/new"), day(5)),
          session("claude:3", folder("/old"), day(3))},
         {"/new: claude:2", "/old: claude:1 claude:3"}},
        {"no dates after dated, before no folder",
         {session("claude:1", std::nullopt), session("claude:2", folder("/undated")),
          session("claude:3", folder("/dated"), day(1))},
         {"/dated: claude:3", "/undated: claude:2", "corvane:no-project: claude:1"}},
        {"case and numbers as a file browser orders them",
         {session("claude:1", folder("/x/app10")), session("claude:2", folder("/x/App2")),
          session("claude:3", folder("/x/app1"))},
         {"/x/app1: claude:3", "/x/App2: claude:2", "/x/app10: claude:1"}},
        {"same name falls back to the path",
         {session("claude:1", folder("/z/app")), session("claude:2", folder("/y/app"))},
         {"/y/app: claude:2", "/z/app: claude:1"}},
        {"same path: this computer first",
         {session("claude:1", remote("/p")), session("claude:2", folder("/p"))},
         {"/p: claude:2", "0123456789ab:/p: claude:1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layout(ProjectGroup::group(c.sessions)), c.expected);
    }
}

TEST(ProjectGroup, WorktreesFollowTheirMainFolder) {
    // "/r" is placed by its own day 3, after "/other" with day 5, although its worktree has day 9.
    // Below it the worktrees follow their own dates, so "/wt/b" with day 9 precedes "/wt/a" with
    // day 4. No session lies in "/gone", so the orphan has no group to follow and is ordered like
    // a main folder.
    const auto groups = ProjectGroup::group({
        session("claude:other", folder("/other"), day(5)),
        session("claude:w2", worktreeOf("/r", "/wt/b"), day(9)),
        session("claude:main", folder("/r", true), day(3)),
        session("claude:w1", worktreeOf("/r", "/wt/a"), day(4)),
        session("claude:orphan", worktreeOf("/gone", "/wt/orphan"), day(1)),
    });
    // A newer worktree session does not move the main folder up.
    EXPECT_EQ(layout(groups), (std::vector<std::string>{
                                  "/other: claude:other",
                                  "/r: claude:main",
                                  "/wt/b[/r]: claude:w2",
                                  "/wt/a[/r]: claude:w1",
                                  "/wt/orphan: claude:orphan",
                              }));
    EXPECT_TRUE(groups[2].isLinkedWorktree());
    EXPECT_EQ(groups[2].displayName(), "b");
    EXPECT_FALSE(groups[4].isLinkedWorktree());
    // With no main folder listed above it, the name has to tell which one the worktree belongs to.
    EXPECT_EQ(groups[4].displayName(), "gone \u00b7 orphan");
}

TEST(ProjectGroup, ParentLoopsAndSelfParentsAreStillListed) {
    // Each folder's common git directory lies in the other: a loop no key of which is top-level.
    const auto loop = ProjectGroup::group({
        session("claude:a", worktreeOf("/l/b", "/l/a"), day(2)),
        session("claude:b", worktreeOf("/l/a", "/l/b"), day(1)),
        session("claude:n", std::nullopt),
        session("claude:top", folder("/top")),
    });
    // The looped groups come after even the group without a folder, although "/l/a" is dated and
    // "/top" is not. They are ordered by date among themselves and keep their parents.
    EXPECT_EQ(layout(loop), (std::vector<std::string>{
                                "/top: claude:top",
                                "corvane:no-project: claude:n",
                                "/l/a[/l/b]: claude:a",
                                "/l/b[/l/a]: claude:b",
                            }));

    // The common git directory "/s/.git" lies in the worktree's own folder, so the group is its
    // own parent. It must be listed exactly once, neither lost nor repeated.
    const auto self = ProjectGroup::group({session("claude:s", worktreeOf("/s", "/s"))});
    ASSERT_EQ(self.size(), 1u);
    EXPECT_EQ(self[0].worktreeOf, self[0].id);
}

TEST(ProjectGroup, ReadsSavedIdentities) {
    const auto local = [](const std::string &path) { return ProjectKey::local(path); };
    // A file URL loses its trailing slash and has "%20" decoded to a space, so it equals the key
    // of the plain path. A machine prefix gives that computer's key. A relative name or a URL of
    // another scheme gives no key.
    const std::vector<std::pair<std::string, std::optional<ProjectKey>>> cases{
        {"corvane:no-project", ProjectGroup::noProjectID()},
        {"file:///work/app/", local("/work/app")},
        {"file:///work/app", local("/work/app")},
        {"file:///work/my%20app/", local("/work/my app")},
        {"/work/app", local("/work/app")},
        {"0123456789ab:/srv/app", ProjectKey::withCanonicalPath(groupMachine, "/srv/app")},
        {"app", std::nullopt},
        {"https://example.invalid/app", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(ProjectGroup::savedID(text), expected) << text;
}

} // namespace
} // namespace corvane::ui
