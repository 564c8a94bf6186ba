/*
 * Checks how requests about projects become stored changes, notices and sheets. Each request works
 * out what would really change and how to word it, then hands the change on, so its result shows
 * in the store, in f.changes().projectNotice() and on the undo stack after f.settle(). Requests
 * that would change nothing post no notice. The message, mark and name rules are static functions
 * and are tested without a window, as are the sheet identities and folder candidates. The later
 * tests cover the sheets, the folder a user chooses, and which sessions a dropped tab stands for,
 * which depends on the lists and the selection in the window.
 */
#include "Projects/ProjectsFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::folderRule;
using testing::MemberRow;
using testing::ProjectsFixture;

using testing::key;

// Reads the store and not the window's list. A snapshot can carry rows whose isMember is false, so
// those are left out. The keys keep the order of the snapshot, and callers compare them with lists
// in that order; a project that does not exist gives an empty list.
std::vector<std::string> memberKeys(ProjectsFixture &f, const UserProjectID &id) {
    std::vector<std::string> keys;
    if (auto snapshot = f.fixture.store.snapshot(id))
        for (const UserProjectMember &member : snapshot->members)
            if (member.isMember)
                keys.push_back(member.session.rawValue());
    return keys;
}

// The key carries the path used for matching, while the separate name is what appears in notices.
const ProjectFolderCandidate appFolder{ProjectKey(std::nullopt, "/work/app"), "app", std::nullopt};

// Three sessions started in /work/app before any project existed.
void addAppSessions(ProjectsFixture &f) {
    // The start time is fixed, and the unarchiving test relies on it being later than its archive
    // date, a year before the fixture's clock. The loop variable is a copy because the list holds
    // string literals, and each has to become a string.
    for (const std::string k : {"claude:a", "claude:b", "claude:c"})
        f.fixture.addSession(k, "2026-01-01 10:00:00.000");
}

TEST(ProjectOperations, MadeMessagesNameTheFolderOrTheSessions) {
    // With a folder, only the number of sessions it brought counts: 3 brought and 2 chosen reads
    // "3 sessions". Without one, that number is ignored: 5 and 2 reads "2 sessions". Zero or a
    // negative number brought gives the wording for new sessions only, and exactly one gives the
    // singular.
    const std::vector<std::tuple<std::optional<std::string>, int, int, std::string>> cases{
        {std::nullopt, 0, 0, "Made Tools"},
        {std::nullopt, 0, 1, "Made Tools with 1 session"},
        {std::nullopt, 5, 2, "Made Tools with 2 sessions"},
        {"app", 0, 4, "Made Tools. New sessions started in app will join it"},
        {"app", -1, 0, "Made Tools. New sessions started in app will join it"},
        {"app", 1, 0, "Made Tools: 1 session, and new ones started in app"},
        {"app", 3, 2, "Made Tools: 3 sessions, and new ones started in app"},
    };
    for (const auto &[folder, brought, sessions, text] : cases)
        EXPECT_EQ(ProjectOperations::madeMessage("Tools", folder, brought, sessions), text);
    // A slash at the end does not hide the last part of the path. The root has no last part, so
    // its name is the path itself.
    EXPECT_EQ(ProjectOperations::folderName(ProjectKey(std::nullopt, "/work/app/")), "app");
    EXPECT_EQ(ProjectOperations::folderName(ProjectKey(std::nullopt, "/")), "/");
}

TEST(ProjectOperations, CreatingCountsTheFoldersSessionsBeforeSaving) {
    struct Case {
        std::string what;
        std::string name;
        std::optional<ProjectFolderCandidate> folder;
        bool includeExisting;
        std::vector<std::string> sessions;
        std::string notice;
        std::vector<std::string> members;
    };
    // A folder in which no session was started. Asking for its existing sessions finds none, so
    // the notice has to read the same as for a folder that counts from now on.
    const ProjectFolderCandidate empty{ProjectKey(std::nullopt, "/work/none"), "none",
                                       std::nullopt};
    const std::vector<Case> cases{
        {"blank name", " \n ", std::nullopt, false, {}, "<none>", {}},
        {"folder with earlier sessions",
         " Tools ",
         appFolder,
         true,
         {},
         "Made Tools: 3 sessions, and new ones started in app",
         {"claude:a", "claude:b", "claude:c"}},
        {"folder from now on",
         "Tools",
         appFolder,
         false,
         {},
         "Made Tools. New sessions started in app will join it",
         {}},
        {"folder without sessions",
         "Tools",
         empty,
         true,
         {},
         "Made Tools. New sessions started in none will join it",
         {}},
        {"chosen sessions",
         "Tools",
         std::nullopt,
         false,
         {"claude:a", "claude:c"},
         "Made Tools with 2 sessions",
         {"claude:a", "claude:c"}},
    };
    for (const Case &c : cases) {
        // A new fixture for each case: the name "Tools" is free again, and the single project in
        // the list must be the one just made.
        ProjectsFixture f;
        addAppSessions(f);
        std::vector<SessionKey> keys;
        for (const std::string &k : c.sessions)
            keys.push_back(key(k));
        f.operations().createProject(c.name, c.folder, c.includeExisting, keys, &f.undo);
        f.settle();
        EXPECT_EQ(f.noticeText(), c.notice) << c.what;
        // A case that expects no notice also expects no project. A name of nothing but spaces and
        // line breaks is dropped before anything is stored.
        if (c.notice == "<none>") {
            EXPECT_TRUE(f.projects.all().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(f.projects.all().size(), 1u) << c.what;
        const UserProject made = f.projects.all()[0];
        EXPECT_EQ(made.name, "Tools") << c.what;
        EXPECT_TRUE(made.foldsOlderSessions) << c.what;
        EXPECT_EQ(made.id().rawValue().size(), 36u) << c.what;
        EXPECT_EQ(made.folders.size(), c.folder ? 1u : 0u) << c.what;
        if (c.folder) {
            // A rule holds either the date from which sessions count or the special value
            // includesExisting. The choice made in the sheet must decide between the two.
            EXPECT_EQ(made.folders[0].includedAt == ProjectFolderRule::includesExisting,
                      c.includeExisting)
                << c.what;
        }
        EXPECT_EQ(memberKeys(f, made.id()), c.members) << c.what;
        const auto &show = f.changes().projectNotice()->show;
        ASSERT_TRUE(show) << c.what;
        // std::get throws if the target is of another kind, so this also checks that the notice
        // leads to a project.
        EXPECT_EQ(std::get<ProjectNotice::ShowProject>(*show).project, made.id()) << c.what;
    }
}

TEST(ProjectOperations, RenamingToTheSameNameDoesNothingButACaseChangeIsStored) {
    ProjectsFixture f;
    const UserProjectID id = f.addProject("p", "Tools");
    // The same name, the same name with space around it, and a blank one. Each must be dropped
    // before it reaches the undo stack, which is checked once after all three.
    for (const std::string same : {"Tools", "  Tools\n", "   "})
        f.operations().renameProject(id, same, &f.undo);
    f.settle();
    EXPECT_FALSE(f.undo.canUndo());
    // Only the case differs. The comparison with the current name is exact, so this counts as a
    // change, and the store's check for taken names, which ignores case, must not hold the
    // project's own name against it.
    f.operations().renameProject(id, "tools", &f.undo);
    f.settle();
    EXPECT_EQ(f.project("p")->name, "tools");
    EXPECT_TRUE(f.undo.canUndo());
}

TEST(ProjectOperations, FoldersAreReplacedAtTheEndOrRemovedWithTheirNotices) {
    ProjectsFixture f;
    addAppSessions(f);
    const Date then = f.fixture.clock->now();
    const UserProjectID id =
        f.addProject("p", "Tools", {folderRule("/work/app", then), folderRule("/work/web", then)});

    f.operations().includeFolder(appFolder, id, false, &f.undo);
    f.settle();
    EXPECT_EQ(f.noticeText(), "New sessions started in app will join Tools");
    // The folder's rule is replaced, not added twice (the store keeps rules in folder order).
    auto appRule = [&] {
        std::vector<ProjectFolderRule> rules;
        // Held by name: a loop over a member of the returned copy would outlive the copy.
        const std::optional<UserProject> project = f.project("p");
        // Collects each matching rule instead of stopping at the first, so that a rule added twice
        // shows up in the size.
        for (const ProjectFolderRule &rule : project->folders)
            if (rule.folder.path() == "/work/app")
                rules.push_back(rule);
        return rules;
    };
    // Still two rules: app was replaced and web was left alone.
    EXPECT_EQ(f.project("p")->folders.size(), 2u);
    ASSERT_EQ(appRule().size(), 1u);
    EXPECT_EQ(appRule()[0].includedAt, f.fixture.clock->now());

    // The same folder again, now with its earlier sessions. The date in the rule gives way to
    // includesExisting, and the notice counts the three sessions from addAppSessions.
    f.operations().includeFolder(appFolder, id, true, &f.undo);
    f.settle();
    EXPECT_EQ(f.noticeText(), "app is now in Tools: 3 sessions, and new ones started there");
    ASSERT_EQ(appRule().size(), 1u);
    EXPECT_EQ(appRule()[0].includedAt, ProjectFolderRule::includesExisting);

    // The notice from the step above has to go first; otherwise the check below could not tell
    // whether removing a folder the project does not have posts one.
    f.changes().dismissProjectNotice();
    f.operations().removeFolder(ProjectKey(std::nullopt, "/work/none"), id, &f.undo);
    f.settle();
    EXPECT_EQ(f.noticeText(), "<none>");
    f.operations().removeFolder(ProjectKey(std::nullopt, "/work/web"), id, &f.undo);
    f.settle();
    EXPECT_EQ(f.noticeText(),
              "New sessions started in web no longer join Tools. Those already in it stay");
    ASSERT_EQ(f.project("p")->folders.size(), 1u);
    EXPECT_EQ(f.project("p")->folders[0].folder.path(), "/work/app");
}

TEST(ProjectOperations, MembershipChangesCountOnlyTheSessionsThatChange) {
    struct Case {
        std::string what;
        bool isMember;
        std::vector<MemberRow> sessions;
        std::string notice;
        std::string actionName;
        // The key of the session the notice leads to, if any. Together with showsProject it
        // describes the target: adding leads to the project, removing one session leads to that
        // session, and removing several leads nowhere.
        std::optional<std::string> shownSession;
        bool showsProject;
    };
    // Which sessions change is decided by the projects listed in each row. In "one of two in",
    // claude:a already lists "p", so only claude:b changes and the notice gives its title instead
    // of a number. The store holds no members at the start of a case, so "already in" stays silent
    // because of its row alone.
    const std::vector<Case> cases{
        {"two in",
         true,
         {{"claude:a", {}}, {"claude:b", {}}},
         "2 sessions are now in Tools",
         "Add to Project",
         std::nullopt,
         true},
        {"one of two in",
         true,
         {{"claude:a", {"p"}}, {"claude:b", {}, "/work/app", std::nullopt, false, "Fix it"}},
         "\u201cFix it\u201d is now in Tools",
         "Add to Project",
         std::nullopt,
         true},
        {"already in", true, {{"claude:a", {"p"}}}, "<none>", "", std::nullopt, false},
        {"one out",
         false,
         {{"claude:a", {"p"}, "/work/app", std::nullopt, false, "Fix it"}, {"claude:b", {}}},
         "\u201cFix it\u201d is no longer in Tools",
         "Remove from Project",
         "claude:a",
         false},
        {"two out",
         false,
         {{"claude:a", {"p"}}, {"claude:b", {"p"}}},
         "2 sessions are no longer in Tools",
         "Remove from Project",
         std::nullopt,
         false},
    };
    for (const Case &c : cases) {
        ProjectsFixture f;
        addAppSessions(f);
        const UserProjectID id = f.addProject("p", "Tools");
        std::vector<SessionSummary> sessions;
        for (const MemberRow &row : c.sessions)
            sessions.push_back(row.summary());
        f.operations().setMembership(c.isMember, sessions, id, &f.undo);
        f.settle();
        EXPECT_EQ(f.noticeText(), c.notice) << c.what;
        // An empty name stands for an empty undo stack: when no session changes, no step is
        // registered either.
        EXPECT_EQ(f.undo.undoActionName(), c.actionName) << c.what;
        if (!f.changes().projectNotice())
            continue;
        const auto &show = f.changes().projectNotice()->show;
        EXPECT_EQ(show && std::holds_alternative<ProjectNotice::ShowProject>(*show), c.showsProject)
            << c.what;
        // std::get_if gives null for a target of another kind, so one comparison covers "no
        // session" as well as "this session".
        const auto *session = show ? std::get_if<ProjectNotice::ShowSession>(&*show) : nullptr;
        EXPECT_EQ(session ? std::optional(session->session.key().rawValue()) : std::nullopt,
                  c.shownSession)
            << c.what;
    }
}

TEST(ProjectOperations, MarksAndTheToggleFollowHowManyChosenSessionsAProjectHolds) {
    const UserProjectID id("p");
    const SessionSummary in = MemberRow{"claude:a", {"p"}}.summary();
    const SessionSummary out = MemberRow{"claude:b", {"q"}}.summary();
    // An empty choice counts as none, although every one of its zero sessions is in the project.
    EXPECT_EQ(ProjectOperations::membership({}, id), MembershipMark::none);
    EXPECT_EQ(ProjectOperations::membership({out}, id), MembershipMark::none);
    EXPECT_EQ(ProjectOperations::membership({in, out}, id), MembershipMark::some);
    EXPECT_EQ(ProjectOperations::membership({in}, id), MembershipMark::all);

    ProjectsFixture f;
    addAppSessions(f);
    f.addProject("p", "Tools");
    // A mixed choice adds. Of the two only "out" is new to the project, so the notice speaks of
    // one session by its title. When all chosen sessions are in already, as in the next call, the
    // toggle removes them.
    f.operations().toggleMembership({in, out}, id, &f.undo);
    f.settle();
    EXPECT_EQ(f.noticeText(), "\u201cA session\u201d is now in Tools");
    f.operations().toggleMembership({in}, id, &f.undo);
    f.settle();
    EXPECT_EQ(f.noticeText(), "\u201cA session\u201d is no longer in Tools");
}

TEST(ProjectOperations, UnarchivingAsksOnlyWhenSessionsWereStartedMeanwhile) {
    ProjectsFixture f;
    // Archived and without folders, so no session can have been started for it meanwhile. The
    // request goes straight through and leaves no question behind.
    const UserProjectID bare = f.addProject("bare", "Bare", {}, true);
    f.operations().requestUnarchive(bare, &f.undo);
    f.settle();
    EXPECT_FALSE(f.project("bare")->isArchived());
    EXPECT_EQ(f.noticeText(), "Unarchived Bare");
    EXPECT_FALSE(f.operations().projectUnarchive());

    addAppSessions(f);
    // A year back, so that the three sessions fall after the date in the folder's rule and count
    // as started while the project was archived.
    const Date archivedAt = f.fixture.clock->now() - std::chrono::hours(24 * 365);
    const UserProjectID id =
        f.addProject("p", "Tools", {folderRule("/work/app", archivedAt)}, true);
    f.operations().requestUnarchive(id, &f.undo);
    f.settle();
    // The request only raises the question, with the number of sessions to be named in it. The
    // project stays archived until unarchiveProject is called with the answer.
    EXPECT_EQ(f.operations().projectUnarchive(), (ProjectUnarchive{id, "Tools", 3}));
    EXPECT_TRUE(f.project("p")->isArchived());

    // "Don't Add": the rules start from now, so the sessions started meanwhile stay out.
    f.operations().setProjectUnarchive(std::nullopt);
    f.operations().unarchiveProject(id, false, &f.undo);
    f.settle();
    EXPECT_FALSE(f.project("p")->isArchived());
    // The rule's date has moved from a year ago to now, which is what keeps the three older
    // sessions out.
    EXPECT_EQ(f.project("p")->folders[0].includedAt, f.fixture.clock->now());
    EXPECT_EQ(f.noticeText(), "Unarchived Tools");
    EXPECT_TRUE(memberKeys(f, id).empty());

    // Undone, and brought back with them.
    f.undo.undo();
    f.settle();
    ASSERT_TRUE(f.project("p")->isArchived());
    // The undo also put back the old date of the rule, so the three sessions count as started
    // meanwhile once more. Had the date stayed at the later time, there would be none to bring in.
    f.operations().unarchiveProject(id, true, &f.undo);
    f.settle();
    EXPECT_EQ(f.noticeText(), "Unarchived Tools, with 3 sessions started meanwhile");
    EXPECT_EQ(memberKeys(f, id).size(), 3u);
}

TEST(ProjectOperations, DeletingCollapsesTheBlockAtOnce) {
    ProjectsFixture f;
    const UserProjectID id = f.addProject("p", "Tools");
    f.sections().setExpanded(id, true);
    f.operations().deleteProject(id, &f.undo);
    // Checked before f.settle(), so the block must close without waiting for the store; the
    // deletion itself is only checked afterwards.
    EXPECT_FALSE(f.sections().isExpanded(id));
    f.settle();
    EXPECT_FALSE(f.project("p"));
}

TEST(ProjectSheets, IdentitiesTellSheetsApart) {
    const ProjectFolderCandidate web{ProjectKey(std::nullopt, "/work/web"), "web", std::nullopt};
    const UserProjectID p("p"), q("q");
    // The sheet for a new project has one fixed identity, whatever sessions and name it carries.
    // The others include what they act on, and Include needs both the project and the folder: the
    // same folder offered to "p" and to "q" is two different sheets.
    EXPECT_EQ((ProjectSheet{ProjectSheet::New{{key("claude:a")}, "app"}}).id(), "new");
    EXPECT_EQ((ProjectSheet{ProjectSheet::Make{web}}).id(), "make:/work/web");
    EXPECT_EQ((ProjectSheet{ProjectSheet::Rename{p}}).id(), "rename:p");
    EXPECT_EQ((ProjectSheet{ProjectSheet::Include{web, p}}).id(), "include:p:/work/web");
    EXPECT_NE((ProjectSheet{ProjectSheet::Include{web, p}}).id(),
              (ProjectSheet{ProjectSheet::Include{web, q}}).id());
}

TEST(ProjectSheets, OfferedNamesAndFolderNamesComeFromTheSessionsFolders) {
    const MemberRow app{"claude:a", {}, "/work/app"};
    const MemberRow app2{"claude:b", {}, "/work/app"};
    // The only row with a path in its fourth field and none in its third. That path has to serve
    // as well, and its slash at the end must not leave the name empty.
    const MemberRow web{"claude:c", {}, std::nullopt, "/work/web/"};
    const MemberRow none{"claude:d", {}, std::nullopt};
    EXPECT_EQ(ProjectOperations::knownFolderName(web.summary()), "web");
    EXPECT_EQ(ProjectOperations::knownFolderName(none.summary()), std::nullopt);
    // A name is offered only when all sessions agree on one folder name. Two different folders
    // give an empty text, and so do sessions without a folder, which agree only in having no name.
    const std::vector<std::pair<std::vector<MemberRow>, std::string>> cases{
        {{}, ""},
        {{app, app2}, "app"},
        {{app, web}, ""},
        {{none, none}, ""},
    };
    for (const auto &[rows, offered] : cases) {
        std::vector<SessionSummary> sessions;
        for (const MemberRow &row : rows)
            sessions.push_back(row.summary());
        EXPECT_EQ(ProjectOperations::offeredProjectName(sessions), offered);
    }

    ProjectsFixture f;
    f.operations().showNewProject({app.summary(), app2.summary()});
    // The sheet keeps the keys in the order of the sessions passed in, next to the name they
    // share.
    EXPECT_EQ(f.operations().projectSheet(),
              (ProjectSheet{ProjectSheet::New{{key("claude:a"), key("claude:b")}, "app"}}));
}

TEST(ProjectSheets, GroupCandidatesCarryTheRepositoryOnlyForItsOwnFolder) {
    ProjectRef own{"/work/app",      "/work/app", "/work/app/.git",
                   "/work/app/.git", false,       std::nullopt};
    // A linked worktree: its own git directory lies below the repository's, which is spelled here
    // with a slash at the end. It shares the repository but is not the repository's own folder, so
    // its candidate carries no common git directory.
    ProjectRef linked{"/work/app-fix",   "/work/app-fix", "/work/app/.git/worktrees/fix",
                      "/work/app/.git/", false,           std::nullopt};
    const SessionSummary session = MemberRow{}.summary();
    const auto fromOwn =
        ProjectFolderCandidate::fromGroup(ProjectGroup(own.key(), own, {session}, std::nullopt));
    const auto fromLinked =
        ProjectFolderCandidate::fromGroup(ProjectGroup(linked.key(), linked, {session}, own.key()));
    ASSERT_TRUE(fromOwn && fromLinked);
    EXPECT_EQ(fromOwn->commonGitDirectory, "/work/app/.git");
    EXPECT_EQ(fromOwn->key.rawValue(), "/work/app");
    EXPECT_EQ(fromLinked->commonGitDirectory, std::nullopt);
    // The group for sessions without a project has no folder behind it, so there is nothing to
    // offer.
    EXPECT_FALSE(ProjectFolderCandidate::fromGroup(
        ProjectGroup(ProjectGroup::noProjectID(), std::nullopt, {session}, std::nullopt)));
    // Slashes at the end are dropped, all of them, but the root keeps its single one instead of
    // becoming empty.
    EXPECT_EQ(ProjectFolderCandidate::spelled("/work/app//"), "/work/app");
    EXPECT_EQ(ProjectFolderCandidate::spelled("/"), "/");
}

TEST(ProjectSheets, AChosenFolderTakesItsListGroupsNameElseItsOwn) {
    ProjectsFixture f;
    QTemporaryDir folder;
    const std::filesystem::path listed = std::filesystem::path(folder.path().toStdString()) / "api";
    const std::filesystem::path other = std::filesystem::path(folder.path().toStdString()) / "ui";
    // The folders are made on disk, so the chosen paths lead to real directories.
    std::filesystem::create_directories(listed);
    std::filesystem::create_directories(other);
    const UserProjectID id = f.addProject("p", "Tools");
    // The canonical spelling resolves symbolic links, which the path of a temporary folder can
    // contain, so the session's path does not depend on how the folder was reached.
    ProjectRef ref{ProjectKey::canonical(listed),
                   std::nullopt,
                   std::nullopt,
                   "/repo/.git",
                   false,
                   std::nullopt};
    MemberRow row{"claude:a", {}, ref.path.string()};
    SessionSummary session(row.summary());
    // The list gets one session, started in "api". That folder therefore has a group in the list,
    // while "ui" has none.
    f.window->browser().apply(GroupedSessionList::next(GroupedSessionList::empty(), {session}));

    EXPECT_EQ(ProjectOperations::folderPanel(*f.project("p")).message,
              "Sessions started in this folder, or inside it, will join \u201cTools\u201d.");
    f.operations().folderChosen(*f.project("p"), listed);
    auto *include = std::get_if<ProjectSheet::Include>(&f.operations().projectSheet()->which);
    ASSERT_TRUE(include);
    EXPECT_EQ(include->into, id);
    EXPECT_EQ(include->folder.name, "api");

    f.operations().folderChosen(*f.project("p"), other);
    // Fetched again, because the second choice puts a new sheet in place and the earlier pointer
    // belonged to the old one.
    include = std::get_if<ProjectSheet::Include>(&f.operations().projectSheet()->which);
    ASSERT_TRUE(include);
    EXPECT_EQ(include->folder.name, "ui");
    // No group in the list stands for this folder, so the name comes from its path and there is no
    // repository to carry along.
    EXPECT_EQ(include->folder.commonGitDirectory, std::nullopt);
}

TEST(ProjectSheets, ADroppedTabStandsForItsSelectionOrItself) {
    ProjectsFixture f;
    std::vector<SessionSummary> rows;
    for (const std::string k : {"claude:a", "claude:b", "claude:c", "claude:d"})
        rows.push_back(MemberRow{k}.summary());
    // The sessions are spread over three places: the main list, the list of project members and
    // the open sessions. A dropped key has to be found in each of them.
    f.window->browser().apply(GroupedSessionList::next(GroupedSessionList::empty(), rows));
    f.window->projectMembers().apply(GroupedSessionList::next(
        GroupedSessionList::empty(), {MemberRow{"claude:m", {"p"}}.summary()}));
    f.window->tabs().setListSelection({key("claude:a"), key("claude:b"), key("claude:c")});
    f.fixture.openSessions.list({MemberRow{"claude:open"}.summary()});

    auto keys = [&](const std::string &k) {
        std::vector<std::string> found;
        for (const SessionSummary &s : f.operations().sessionsForDrop(key(k)))
            found.push_back(s.key().rawValue());
        return found;
    };
    // This tab is one of the three selected, so it stands for the whole selection. The next one,
    // claude:d, is in the same list but not selected, and so stands for itself.
    EXPECT_EQ(keys("claude:b").size(), 3u);
    EXPECT_EQ(keys("claude:d"), std::vector<std::string>{"claude:d"});
    EXPECT_EQ(keys("claude:m"), std::vector<std::string>{"claude:m"});
    EXPECT_EQ(keys("claude:open"), std::vector<std::string>{"claude:open"}) << "an open tab";
    // A key found in none of the three places gives nothing, so a drop of it has no sessions to
    // act on.
    EXPECT_TRUE(keys("claude:zz").empty());
    // With only the dropped session selected, both rules lead to the same single session, and it
    // must not be listed twice.
    f.window->tabs().setListSelection({key("claude:a")});
    EXPECT_EQ(keys("claude:a"), std::vector<std::string>{"claude:a"});
}

} // namespace
} // namespace corvane::ui
