/*
 * Checks what the sidebar's projects part says and does: row texts, drag payloads, menus, sheets,
 * questions, notices and the click handling of session rows. Tests of plain wording pass
 * hand-built projects straight to static functions. Tests of commands build a ProjectsFixture, act
 * through its operations or window model, call settle() and then read back the notice text, the
 * project or the widgets. One fixture serves one test, and the undo object it holds is handed to
 * the commands, so a test can take back what it has just done.
 */
#include "Projects/ProjectsFixture.h"

#include "CorvaneUI/Views/Projects/ProjectDialogs.h"
#include "CorvaneUI/Views/Projects/ProjectDrop.h"
#include "CorvaneUI/Views/Projects/ProjectMenus.h"
#include "CorvaneUI/Views/Projects/ProjectNoticeBar.h"
#include "CorvaneUI/Views/Projects/ProjectSheetDialog.h"
#include "CorvaneUI/Views/Projects/ProjectsPresentation.h"
#include "CorvaneUI/Views/Projects/ProjectsSectionView.h"
#include "CorvaneUI/Views/Sidebar/CompactSessionRow.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/ProjectSheetForm.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <unicode/locid.h>

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::folderRule;
using testing::MemberRow;
using testing::ProjectsFixture;

// Builds a project without storing it anywhere. Each one gets the ID "p", so two of them can't be
// told apart by ID. An archive date, even a default one, is what makes the project archived;
// without the flag that date is nullopt.
UserProject project(const std::string &name, std::vector<ProjectFolderRule> folders = {},
                    bool archived = false) {
    return UserProject(UserProjectID("p"), name, Date{},
                       archived ? std::optional(Date{}) : std::nullopt, true, std::move(folders),
                       std::nullopt);
}

// Flattens one menu level to its titles, with "---" for a separator, so a single comparison covers
// wording, order and grouping. Children aren't followed; a submenu needs its own call.
std::vector<std::string> titles(const std::vector<ProjectMenuEntry> &entries) {
    std::vector<std::string> result;
    for (const ProjectMenuEntry &entry : entries)
        result.push_back(entry.kind == ProjectMenuEntry::Kind::separator ? "---" : entry.title);
    return result;
}

TEST(ProjectsPresentation, RowsSayWhereTheirSessionsComeFrom) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU's default locale is process-wide, so the setting outlives this test.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    ProjectFolderRule worktrees = folderRule("/work/app/");
    // The shared git directory is what adds "and its worktrees" to this folder. The second rule
    // below sets none and reads just "web". The trailing slash in "/work/app/" doesn't keep the
    // name from coming out as "app".
    worktrees.commonGitDirectory = "/work/app/.git";
    EXPECT_EQ(ProjectsPresentation::rowHelp(project("Tools")),
              "Tools. Sessions are added by hand.");
    EXPECT_EQ(ProjectsPresentation::rowHelp(project("Tools", {worktrees, folderRule("/work/web")})),
              "Tools. Sessions started in app and its worktrees and web join it.");
    EXPECT_EQ(ProjectsPresentation::rowAccessibleName(project("Tools")), "Tools, project");
    EXPECT_EQ(ProjectsPresentation::rowAccessibleName(project("Tools", {}, true)),
              "Tools, project, archived");
    EXPECT_EQ(ProjectsPresentation::rowOpacity(project("Tools", {}, true)), 0.6);
    EXPECT_EQ(ProjectsPresentation::favoritesTitle(1), "Your favorite project is now a project");
    EXPECT_EQ(ProjectsPresentation::favoritesTitle(2), "Your favorite projects are now projects");
    EXPECT_EQ(ProjectsPresentation::deletionTitle(project("Tools")), "Delete \u201cTools\u201d?");
    // Without a project there is no name to quote, so the question falls back to general words.
    EXPECT_EQ(ProjectsPresentation::deletionTitle(std::nullopt), "Delete this project?");
    // A count of 1 gives a singular sentence without a number, while 12 puts the number in.
    EXPECT_EQ(ProjectsPresentation::unarchiveTitle(1, "Tools"),
              "Add the session started while \u201cTools\u201d was archived?");
    EXPECT_EQ(ProjectsPresentation::unarchiveTitle(12, "Tools"),
              "Add the 12 sessions started while \u201cTools\u201d was archived?");
}

TEST(ProjectsPresentation, AnEmptyBlockOffersANewSessionOnlyWhereOneCanStart) {
    using Empty = ProjectsPresentation::EmptyRow;
    // The flag in the expected row says whether a new session is offered. It is true only in the
    // first case: nothing hidden, not archived and a runner present. Each later case changes one
    // of these and loses the offer, and only hidden sessions change the words too.
    const struct {
        bool hidesSome, archived, hasRunner;
        Empty expected;
    } cases[] = {
        {false, false, true, {"No sessions yet.", true}},
        {false, false, false, {"No sessions yet.", false}},
        {false, true, true, {"No sessions yet.", false}},
        {true, false, true, {"No visible sessions.", false}},
    };
    for (const auto &c : cases) {
        // The last two members say whether some sessions are hidden and whether the section's
        // sessions span several folders.
        const ProjectSection section{project("Tools", {}, c.archived), {}, c.hidesSome, false};
        EXPECT_EQ(ProjectsPresentation::emptyRow(section, c.hasRunner), c.expected);
    }
    // The explicit nullopt takes the folder away. The next row leaves that argument out and gets
    // MemberRow's default folder, which shows as "app".
    const SessionSummary none = MemberRow{"claude:a", {}, std::nullopt}.summary();
    const SessionSummary app = MemberRow{"claude:b", {}}.summary();
    const ProjectSection spanning{project("Tools"), {none, app}, false, true};
    EXPECT_EQ(ProjectsPresentation::sessionFolder(spanning, none), "No folder");
    EXPECT_EQ(ProjectsPresentation::sessionFolder(spanning, app), "app");
    // With the spanning flag off, the same session gets no folder label at all, which is nullopt
    // and not "No folder".
    const ProjectSection single{project("Tools"), {app}, false, false};
    EXPECT_EQ(ProjectsPresentation::sessionFolder(single, app), std::nullopt);
}

TEST(ProjectDrop, APayloadGivesItsKeyOnlyWhenItParses) {
    // A payload is a JSON object whose "key" must be a string that parses as a session key. A
    // malformed key, a number or text that isn't JSON gives an empty list.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {R"({"key":"claude:a"})", {"claude:a"}},
        {R"({"key":"codex:b@0123456789ab"})", {"codex:b@0123456789ab"}},
        {R"({"key":"nope"})", {}},
        {R"({"key":7})", {}},
        {"not json", {}},
    };
    for (const auto &[payload, expected] : cases) {
        std::vector<std::string> found;
        for (const SessionKey &key : ProjectDrop::keys(payload))
            found.push_back(key.rawValue());
        EXPECT_EQ(found, expected) << payload;
    }
}

TEST(ProjectMenus, TheProjectMenuFollowsTheProjectsState) {
    ProjectsFixture f; // no session runner: no "New Session in …"
    // projectActions works from the project value it is given, so this one needn't be stored in
    // the fixture first.
    const std::vector<ProjectMenuEntry> active =
        ProjectMenus::projectActions(ViewServices::projectMenus(*f.window), f.operations(),
                                     project("Tools", {folderRule("/work/app")}), &f.undo);
    EXPECT_EQ(titles(active),
              (std::vector<std::string>{"Rename\u2026", "---", "Folders", "Add Folder\u2026",
                                        "Fold Older Sessions", "---", "Archive", "Delete\u2026"}));
    // Index 2 is "Folders" in the list just compared. Its last child is a sentence that explains
    // what stopping does, not a command on a folder.
    EXPECT_EQ(titles(active[2].children),
              (std::vector<std::string>{"Stop Adding from \u201capp\u201d",
                                        "Sessions already in Tools stay in it."}));
    // Index 4 is "Fold Older Sessions", which starts out checked.
    EXPECT_TRUE(active[4].checked);
    const std::vector<ProjectMenuEntry> archived = ProjectMenus::projectActions(
        ViewServices::projectMenus(*f.window), f.operations(), project("Old", {}, true), &f.undo);
    // This project is archived and has no folder rules: "Unarchive" stands where "Archive" was,
    // and there is no "Folders" submenu.
    EXPECT_EQ(titles(archived), (std::vector<std::string>{"Rename\u2026", "---", "Add Folder\u2026",
                                                          "Fold Older Sessions", "---", "Unarchive",
                                                          "Delete\u2026"}));
    // The last entry is "Delete…". Running it only records the project as the one to ask about;
    // the deletion itself waits for the answer to that question.
    archived.back().run();
    ASSERT_TRUE(f.operations().projectDeletion());
    EXPECT_EQ(f.operations().projectDeletion()->name, "Old");
}

TEST(ProjectMenus, TheProjectsSubmenuMarksAndTogglesMembership) {
    ProjectsFixture f;
    // With no projects loaded and no sessions chosen, only the entry for a new project is left,
    // without a separator above it.
    EXPECT_EQ(titles(ProjectMenus::projectsMenu(f.window->context().userProjects, f.operations(),
                                                {}, &f.undo)),
              std::vector<std::string>{"New Project\u2026"});
    for (const std::string k : {"claude:a", "claude:b"})
        f.fixture.addSession(k, "2026-01-01 10:00:00.000");
    f.addProject("p", "Tools");
    f.addProject("x", "Kept", {}, true);
    f.addProject("y", "Gone", {}, true);
    // Session a is in Tools and in the archived "Kept", and b is in neither. That makes Tools a
    // partial match, lists "Kept" because a chosen session is in it, and leaves out the archived
    // "Gone", which holds none of them.
    const std::vector<SessionSummary> chosen{MemberRow{"claude:a", {"p", "x"}}.summary(),
                                             MemberRow{"claude:b"}.summary()};
    const std::vector<ProjectMenuEntry> menu = ProjectMenus::projectsMenu(
        f.window->context().userProjects, f.operations(), chosen, &f.undo);
    EXPECT_EQ(titles(menu),
              (std::vector<std::string>{"Tools", "Kept (Archived)", "---", "New Project\u2026"}));
    // One of two chosen sessions is in Tools, so the entry is an action with a minus symbol; a
    // toggle could only say on or off.
    EXPECT_EQ(menu[0].kind, ProjectMenuEntry::Kind::action);
    EXPECT_EQ(menu[0].symbol, "minus");
    menu[0].run(); // a partial mark adds the missing one
    // The notice is read after settle(), once the command has been carried through. It speaks of
    // one session because only b was missing from Tools.
    f.settle();
    EXPECT_EQ(f.noticeText(), "\u201cA session\u201d is now in Tools");

    // Summaries are plain values and don't follow the store, so the state with both sessions in
    // Tools is built anew, and the menu with it.
    const std::vector<SessionSummary> both{MemberRow{"claude:a", {"p"}}.summary(),
                                           MemberRow{"claude:b", {"p"}}.summary()};
    const std::vector<ProjectMenuEntry> again =
        ProjectMenus::projectsMenu(f.window->context().userProjects, f.operations(), both, &f.undo);
    // Now that every chosen session is in Tools the entry is a checked toggle, and running it
    // takes both out.
    EXPECT_EQ(again[0].kind, ProjectMenuEntry::Kind::toggle);
    EXPECT_TRUE(again[0].checked);
    again[0].run();
    f.settle();
    EXPECT_EQ(f.noticeText(), "2 sessions are no longer in Tools");
}

TEST(ProjectSheetForm, NamesAreCheckedAgainstEveryLoadedProject) {
    ProjectsFixture f;
    f.addProject("p", "Tools", {folderRule("/work/app")});
    f.addProject("z", "Old", {}, true);
    // Tools already lists the folder of "app" but not that of "web". The two Make cases below
    // differ only in this.
    const ProjectFolderCandidate web{ProjectKey(std::nullopt, "/work/web"), "web", "/work/.git"};
    const ProjectFolderCandidate app{ProjectKey(std::nullopt, "/work/app"), "app", std::nullopt};

    struct Case {
        std::string what;
        ProjectSheet sheet;
        std::string name;
        bool canCommit;
        std::optional<std::string> warning;
        // True when the sheet can offer to add its folder to the project that already has the
        // name, instead of making a second one.
        bool offersAddFolder;
    };
    // Names are compared without regard to case or surrounding spaces, so " tools " collides with
    // "Tools", and archived projects count too. A blank name blocks the commit without a warning.
    // Rename leaves the project's own name out of the check, so "TOOLS" passes for "p", and
    // Include takes no name, so an empty one doesn't block it.
    const std::vector<Case> cases{
        {"blank", {ProjectSheet::New{{}, ""}}, "   ", false, std::nullopt, false},
        {"taken in other case",
         {ProjectSheet::New{{}, ""}},
         " tools ",
         false,
         "There is already a project called \u201cTools\u201d.",
         false},
        {"archived counts",
         {ProjectSheet::New{{}, ""}},
         "OLD",
         false,
         "There is already a project called \u201cOld\u201d.",
         false},
        {"own name on rename",
         {ProjectSheet::Rename{UserProjectID("p")}},
         "TOOLS",
         true,
         std::nullopt,
         false},
        {"make, taken without the folder",
         {ProjectSheet::Make{web}},
         "Tools",
         false,
         "There is already a project called \u201cTools\u201d.",
         true},
        {"make, taken with the folder",
         {ProjectSheet::Make{app}},
         "Tools",
         false,
         "There is already a project called \u201cTools\u201d.",
         false},
        {"include has no name",
         {ProjectSheet::Include{web, UserProjectID("p")}},
         "",
         true,
         std::nullopt,
         false},
    };
    for (const Case &c : cases) {
        // prepare() isn't called here, so the name under test is the one set on the next line and
        // not a preset.
        ProjectSheetForm form(c.sheet, &f.projects);
        form.name = c.name;
        EXPECT_EQ(form.canCommit(), c.canCommit) << c.what;
        EXPECT_EQ(form.takenWarning(), c.warning) << c.what;
        // The form returns an optional, and only whether it holds a value matters for the offer.
        EXPECT_EQ(form.canAddFolderToTaken().has_value(), c.offersAddFolder) << c.what;
    }
}

TEST(ProjectSheetForm, EachCaseHasItsWordsAndPresets) {
    ProjectsFixture f;
    f.addProject("p", "Tools");
    const ProjectFolderCandidate web{ProjectKey(std::nullopt, "/work/web"), "web", "/work/.git"};
    const SessionKey a = *SessionKey::fromRawValue("claude:a");
    const SessionKey b = *SessionKey::fromRawValue("claude:b");
    const SessionKey c = *SessionKey::fromRawValue("claude:c");
    struct Case {
        ProjectSheet sheet;
        std::string title;
        std::optional<std::string> explanation;
        std::string name;
        bool include;
        std::string commit;
    };
    // For a new project the explanation depends on the number of chosen sessions: none gives the
    // general sentence, one gives "The session you chose", three gives the count. The "gone" cases
    // name a project that isn't loaded: the rename then starts with an empty name, and the folder
    // sheet says "Project" in place of the name.
    const std::vector<Case> cases{
        {{ProjectSheet::New{{}, ""}},
         "New Project",
         "A project groups sessions from any folder. Sessions stay under their folders too.",
         "",
         false,
         "Make Project"},
        {{ProjectSheet::New{{a}, "app"}},
         "New Project",
         "The session you chose will be in it. Sessions stay under their folders too.",
         "app",
         false,
         "Make Project"},
        {{ProjectSheet::New{{a, b, c}, "app"}},
         "New Project",
         "The 3 sessions you chose will be in it. Sessions stay under their folders too.",
         "app",
         false,
         "Make Project"},
        {{ProjectSheet::Make{web}},
         "Make Project",
         "New sessions started in web or its worktrees will join it. Sessions stay under their "
         "folders too.",
         "web",
         true,
         "Make Project"},
        {{ProjectSheet::Rename{UserProjectID("p")}},
         "Rename Project",
         std::nullopt,
         "Tools",
         false,
         "Rename"},
        {{ProjectSheet::Rename{UserProjectID("gone")}},
         "Rename Project",
         std::nullopt,
         "",
         false,
         "Rename"},
        {{ProjectSheet::Include{web, UserProjectID("p")}},
         "Add Folder to Tools",
         "New sessions started in web or its worktrees will join it.",
         "",
         false,
         "Add Folder"},
        {{ProjectSheet::Include{web, UserProjectID("gone")}},
         "Add Folder to Project",
         "New sessions started in web or its worktrees will join it.",
         "",
         false,
         "Add Folder"},
    };
    for (const Case &k : cases) {
        ProjectSheetForm form(k.sheet, &f.projects);
        // prepare() fills in the presets, so it must run before name and includeExisting are read.
        // Make takes the folder's name and ticks the box for existing sessions; the other cases
        // leave it unticked.
        form.prepare();
        EXPECT_EQ(form.title(), k.title);
        EXPECT_EQ(form.explanation(), k.explanation) << k.title;
        EXPECT_EQ(form.name, k.name) << k.title;
        EXPECT_EQ(form.includeExisting, k.include) << k.title;
        EXPECT_EQ(form.commitLabel(), k.commit) << k.title;
    }

    ProjectSheetForm counted({ProjectSheet::Make{web}}, &f.projects);
    // nullopt means the sessions haven't been counted yet, which is different from a count of 0.
    const std::vector<std::pair<std::optional<int>, std::string>> titlesByCount{
        {std::nullopt, "Also add the sessions already started there"},
        {0, "No sessions were started there yet"},
        {1, "Also add the 1 session already started there"},
        {12, "Also add the 12 sessions already started there"},
    };
    for (const auto &[count, title] : titlesByCount) {
        counted.existing = count;
        EXPECT_EQ(counted.existingTitle(), title);
        // Comparing an empty optional with 0 gives unequal, so the toggle stays enabled while the
        // count is unknown and is disabled only at exactly 0.
        EXPECT_EQ(counted.includeToggleEnabled(), count != 0);
    }
}

TEST(ProjectSheetForm, AFolderWithoutSessionsMakesTheProjectWithoutTakingAnyIn) {
    ProjectsFixture f;
    const ProjectFolderCandidate web{ProjectKey(std::nullopt, "/work/web"), "web", std::nullopt};
    ProjectSheetForm form({ProjectSheet::Make{web}}, &f.projects);
    form.prepare();
    ASSERT_TRUE(form.includeExisting);
    bool counted = false;
    // The lambda is a coroutine and captures nothing on purpose: its closure is a temporary that
    // is gone after this statement, while parameters are kept in the coroutine's own frame. The
    // pointers refer to locals of the test, which must outlive the task.
    auto count = [](ProjectOperations *ops, ProjectFolderCandidate folder, ProjectSheetForm *into,
                    bool *done) -> QCoro::Task<> {
        into->existing = co_await ops->existingSessionCount(folder, std::nullopt);
        *done = true;
    }(&f.operations(), web, &form, &counted);
    // Runs the event loop for up to ten seconds until the count is in. The flag is set after
    // form.existing, so the value is there once the wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted; }, 10000));
    EXPECT_EQ(form.existing, 0);
    EXPECT_TRUE(form.commit(f.operations(), &f.undo));
    f.settle();
    ASSERT_EQ(f.projects.all().size(), 1u);
    // includeExisting is still ticked, but with a count of 0 the rule doesn't get the mark that
    // takes in existing sessions. Only sessions started from now on join, and the notice says just
    // that.
    EXPECT_NE(f.projects.all()[0].folders[0].includedAt, ProjectFolderRule::includesExisting);
    EXPECT_EQ(f.noticeText(), "Made web. New sessions started in web will join it");
}

// The sheet's smaller words: the explanation in the callout size, whole at the sheet's fixed
// width however long the folder's name; the warning about a taken name in the caption size, with
// its link-like button just after it rather than at the far edge.
TEST(ProjectSheetDialog, SetsItsWordsInTheirStylesAndTheWarningBesideItsButton) {
    ProjectsFixture f;
    f.addProject("p", "Tools");
    // 120 letters without a space, which gives word wrapping no place to break inside the name.
    const std::string longName(120, 'w');
    const ProjectFolderCandidate folder{ProjectKey(std::nullopt, "/work/" + longName), longName,
                                        "/work/.git"};
    ProjectSheetDialog sheet(&f.projects, f.operations(), {ProjectSheet::Make{folder}}, &f.undo);
    sheet.show();
    // "tools" collides with "Tools", and that project doesn't list this folder, so both the
    // warning and its button appear.
    sheet.nameField()->setText("tools");
    // Geometry is only worth reading after the layout has run and pending events are handled. The
    // sheet is shown first because isVisible() is false for children of a hidden window.
    sheet.layout()->activate();
    QApplication::processEvents();

    // Sizes are checked as ratios to the sheet's own font, so the test doesn't depend on the
    // system's font size.
    const double body = sheet.font().pointSizeF();
    EXPECT_EQ(sheet.width(), 420);
    QLabel *explanation = sheet.findChild<QLabel *>("projectSheetExplanation");
    EXPECT_NEAR(explanation->font().pointSizeF(), body * 0.92, 0.01) << "the callout size";
    EXPECT_EQ(explanation->geometry().left(), 20);
    // The margin of 20 on both sides leaves 420 - 40 = 380 for the text.
    EXPECT_EQ(explanation->width(), 420 - 2 * 20);
    EXPECT_GE(explanation->height(), explanation->heightForWidth(explanation->width()))
        << "every line of the explanation shows";

    QLabel *warning = sheet.findChild<QLabel *>("projectSheetTaken");
    QPushButton *button = sheet.findChild<QPushButton *>("projectSheetAddFolderToTaken");
    ASSERT_TRUE(warning->isVisible());
    ASSERT_TRUE(button->isVisible());
    EXPECT_NEAR(warning->font().pointSizeF(), body * 0.85, 0.01) << "the caption size";
    EXPECT_NEAR(button->font().pointSizeF(), body * 0.85, 0.01) << "the caption size";
    EXPECT_EQ(warning->x(), 20);
    // Two pixels of slack are allowed over the measured width of the text.
    EXPECT_LE(warning->width(),
              QFontMetrics(warning->font()).horizontalAdvance(warning->text()) + 2)
        << "the warning takes its words' width, not the row's";
    EXPECT_EQ(button->x() - (warning->x() + warning->width()), 6);
    EXPECT_GE(warning->height(), warning->heightForWidth(warning->width()));
    // QRect::bottom() is the last row inside the field, so + 1 gives the first row below it and +
    // 4 the gap. The warning and the button may start at different heights, so the higher one
    // marks the top of their row.
    EXPECT_EQ(sheet.nameField()->geometry().bottom() + 1 + 4, std::min(warning->y(), button->y()))
        << "the warning's row stands 4 under the field";
}

TEST(ProjectDialogs, AnswersDeleteUnarchiveOrLeaveTheProjectAsItIs) {
    ProjectsFixture f;
    const UserProjectID id = f.addProject("p", "Tools", {}, true);
    const auto deletion = ProjectDialogs::deletionAlert(f.project("p"));
    EXPECT_EQ(deletion.title, "Delete \u201cTools\u201d?");
    EXPECT_EQ(deletion.buttons, (std::vector<std::string>{"Delete Project", "Cancel"}));
    EXPECT_EQ(deletion.buttons[deletion.defaultButton()], "Cancel") << "Return never deletes";

    // Dismissed: nothing goes, the question is cleared.
    f.operations().setProjectDeletion(f.project("p"));
    // nullopt stands for a question closed without pressing a button.
    ProjectDialogs::answerDeletion(f.window->projectOperations(), std::nullopt, &f.undo);
    f.settle();
    EXPECT_TRUE(f.project("p"));
    EXPECT_FALSE(f.operations().projectDeletion());

    // Cancel and Don't Add on the unarchive question.
    f.operations().setProjectUnarchive(ProjectUnarchive{id, "Tools", 2});
    // Answers are button indexes. Index 2 cancels and leaves the project archived; index 1 below
    // unarchives it without adding the sessions.
    ProjectDialogs::answerUnarchive(f.window->projectOperations(), 2, &f.undo);
    f.settle();
    EXPECT_TRUE(f.project("p")->isArchived());
    EXPECT_FALSE(f.operations().projectUnarchive());
    // Each answer clears the pending question, so it has to be set again before the next one.
    f.operations().setProjectUnarchive(ProjectUnarchive{id, "Tools", 2});
    ProjectDialogs::answerUnarchive(f.window->projectOperations(), 1, &f.undo);
    f.settle();
    EXPECT_FALSE(f.project("p")->isArchived());
    EXPECT_FALSE(f.operations().projectUnarchive());

    // Delete, then Undo in the same window brings it back.
    f.operations().setProjectDeletion(f.project("p"));
    // Index 0 is "Delete Project" in the button list checked above.
    ProjectDialogs::answerDeletion(f.window->projectOperations(), 0, &f.undo);
    f.settle();
    EXPECT_FALSE(f.project("p"));
    f.undo.undo();
    f.settle();
    EXPECT_TRUE(f.project("p"));
}

TEST(ProjectsSectionView, DrawsTheBlocksTheModelHoldsAndFoldsWithIt) {
    ProjectsFixture f;
    f.addProject("p", "Tools");
    f.addProject("z", "Old", {}, true);
    f.showMembers({{"claude:a", {"p"}, "/work/app", std::nullopt, false, "Fix it"}});
    ProjectsSectionView view(
        ViewServices::projectsSection(
            *f.window, CompactSessionRow::maker(ViewServices::compactSessionRow(*f.window))),
        {.projects = f.window->context().userProjects}, &f.undo);
    f.settle();
    // Names each row by its widget type, in display order. Any other widget becomes "row", so an
    // unexpected one breaks the comparison instead of being passed over. The rows are fetched from
    // the view on each call, so the helper follows later changes.
    auto texts = [&] {
        std::vector<std::string> found;
        for (QWidget *row : view.rows()) {
            if (auto *project = dynamic_cast<ProjectRowWidget *>(row))
                found.push_back("project " + project->section().project.name);
            else if (auto *button = qobject_cast<QToolButton *>(row))
                found.push_back(button->text().toStdString());
            else if (auto *session = dynamic_cast<CompactSessionRow *>(row))
                found.push_back(session->presentation().title);
            else if (auto *label = qobject_cast<QLabel *>(row))
                found.push_back(label->text().toStdString());
            else
                found.push_back("row");
        }
        return found;
    };
    // Both the project's block and the archived part start closed, so neither the session nor
    // "Old" has a row yet.
    EXPECT_EQ(texts(), (std::vector<std::string>{"project Tools", "Archived Projects"}));
    f.sections().toggleExpansion(UserProjectID("p"));
    f.sections().setArchivedProjectsOpen(true);
    f.settle();
    EXPECT_EQ(texts(), (std::vector<std::string>{"project Tools", "Fix it", "Archived Projects",
                                                 "project Old"}));
    // The tooltip names what a click would do next, so it says "Hide" while the section is open.
    EXPECT_EQ(view.header()->toolTip().toStdString(), "Hide your projects");

    f.sections().setProjectsExpanded(false);
    f.settle();
    EXPECT_EQ(view.header()->toolTip().toStdString(), "Show your projects");
    // The view is never shown, so isVisible() would be false for everything. isVisibleTo() asks
    // whether the widget would show if the view did.
    EXPECT_FALSE(view.rowsArea()->isVisibleTo(&view));
    EXPECT_TRUE(view.header()->isVisibleTo(&view));
}

TEST(ProjectNoticeBar, ShowsShowOnlyWithATargetAndHandsTheNoticeOn) {
    ProjectNoticeBar bar;
    ProjectNotice notice{Uuid::random(),
                         "Made Tools",
                         std::nullopt,
                         {UserProjectID("p"), std::nullopt, std::nullopt, "New Project"}};
    bar.present(notice);
    // The notice has no show target yet. isHidden() reports the button's own state, so the bar
    // needn't be on screen.
    EXPECT_TRUE(bar.showButton()->isHidden());
    EXPECT_EQ(bar.accessibleName().toStdString(), "Made Tools");
    std::optional<ProjectNotice> undone;
    bar.onUndo = [&](const ProjectNotice &n) { undone = n; };
    // click() calls the handler before it returns, so the result can be checked at once. The whole
    // notice is handed over, not just its ID.
    bar.undoButton()->click();
    EXPECT_EQ(undone, notice);

    // The second notice gets an ID of its own, so it counts as a new one and not as the first
    // again.
    notice.id = Uuid::random();
    notice.show = ProjectNotice::ShowArchived{};
    bar.present(notice);
    EXPECT_FALSE(bar.showButton()->isHidden());
}

// A long notice takes three lines at the sidebar's width, the third cut at its end, and the bar
// is as tall as the three: a height cap on the wrapped label cut its lines through their letters.
TEST(ProjectNoticeBar, ALongNoticeTakesThreeWholeLinesTheLastCutAtItsEnd) {
    QWidget column;
    auto *stack = new QVBoxLayout(&column);
    stack->setContentsMargins(0, 0, 0, 0);
    // The layout gives the bar to column as its parent, and column deletes it when the test ends.
    auto *bar = new ProjectNoticeBar;
    stack->addWidget(bar);
    // The stretch takes the spare height of the 600-pixel column, so the bar gets only the height
    // it asks for.
    stack->addStretch(1);
    std::string text;
    // The sentence is 62 characters with its space, so eight of them make 496, far more than three
    // lines at a width of 300 can hold.
    for (int i = 0; i < 8; ++i)
        text += "Added the folder to Tools and to every project that lists it. ";
    bar->present(ProjectNotice{Uuid::random(),
                               text,
                               std::nullopt,
                               {UserProjectID("p"), std::nullopt, std::nullopt, "Add to Project"}});
    column.resize(300, 600);
    column.show();
    QApplication::processEvents();
    const QLabel &lines = *bar->findChild<QLabel *>();
    // The bar puts its own line breaks into the label's text, so the lines can be counted by
    // splitting it.
    const QStringList shown = lines.text().split('\n');
    ASSERT_EQ(shown.size(), ProjectNoticeBar::maxLines) << lines.text().toStdString();
    EXPECT_TRUE(shown.back().endsWith(QChar(0x2026)));
    EXPECT_GE(lines.height(), lines.sizeHint().height()) << "the three lines whole";
    EXPECT_TRUE(bar->rect().contains(lines.geometry()));
    // The cut is for the eye only: the accessible name keeps the full text.
    EXPECT_EQ(bar->accessibleName().toStdString(), text);
}

// A project's session row reveals on a click and resumes on a double click; the third click of a
// triple click and a click with Ctrl or Shift held run nothing.
TEST(CompactSessionRow, AClickRevealsADoubleClickResumesAndATripleClicksThirdRunsNothing) {
    ProjectsFixture f;
    const SessionSummary session = MemberRow("claude:a").summary();
    CompactSessionRow row(ViewServices::compactSessionRow(*f.window), session, std::nullopt,
                          std::nullopt, {});
    row.resize(240, 24);
    int resumed = 0;
    // Resuming is replaced by a counter, so the test sees each request and no session is started.
    f.window->opening().resume = [&](const SessionSummary &, std::optional<std::filesystem::path>) {
        ++resumed;
    };
    // Sends one left-button event to the middle of the row. A release reports no buttons held,
    // because the left one is already up by then.
    auto send = [&](QEvent::Type type, ulong at, Qt::KeyboardModifiers modifiers = {}) {
        const QPoint centre = row.rect().center();
        QMouseEvent event(type, centre, row.mapToGlobal(centre), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          modifiers);
        // The time is set by hand, so the gaps between clicks are exact and the test needn't wait.
        event.setTimestamp(at);
        QApplication::sendEvent(&row, &event);
    };
    auto click = [&](ulong at, Qt::KeyboardModifiers modifiers = {}) {
        send(QEvent::MouseButtonPress, at, modifiers);
        send(QEvent::MouseButtonRelease, at + 1, modifiers);
    };
    // Reading also clears the open session, so each check covers only the clicks since the one
    // before.
    auto revealed = [&] {
        const bool shown = f.window->tabs().openSession().has_value();
        f.window->tabs().setOpenSession(std::nullopt);
        return shown;
    };

    click(1000);
    EXPECT_TRUE(revealed());
    click(2000);
    // Qt delivers the second press of a double click as a MouseButtonDblClick in place of a press,
    // so the sequence is press, release, double click, release.
    send(QEvent::MouseButtonDblClick, 2050);
    send(QEvent::MouseButtonRelease, 2051);
    EXPECT_TRUE(revealed()) << "the first click of the double click";
    EXPECT_EQ(resumed, 1);
    // This press comes 50 ms after the double click at 2050, close enough to count as the third of
    // a triple click.
    click(2100);
    EXPECT_FALSE(revealed()) << "the third click";
    EXPECT_EQ(resumed, 1);
    // These clicks are seconds apart from the others, so only the held key can be the reason that
    // nothing runs.
    click(9000, Qt::ControlModifier);
    click(12000, Qt::ShiftModifier);
    EXPECT_FALSE(revealed());
    click(15000);
    EXPECT_TRUE(revealed()) << "a click long after is a click again";
}

} // namespace
} // namespace corvane::ui
