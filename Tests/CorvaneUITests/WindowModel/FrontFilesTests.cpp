/*
 * Checks what a window's files side takes from the front session: the folder of the panel, the
 * editor's theme, the run that file mentions go to, the meaning of the close shortcut and the
 * handling of links clicked in a terminal. Most tests set an open session on the tabs and then
 * read the workspace files or the front files. Work such as a project search finishes later, so
 * the tests settle the fixture before they check its result. Tests that need the file tree or the
 * editor's services build their own window with a FileServicesFixture.
 */
#include "Files/FileServicesFixture.h"
#include "WindowModel/ActionsFixture.h"

#include "Support/FakeProjectFileSystem.h"

#include "CorvaneUI/Files/Editor/KeyboardWatch.h"
#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/WindowModel/FrontFiles.h"
#include "CorvaneUI/WindowModel/MenuShortcuts.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Files/ProjectFileLister.h"
#include "CorvaneUI/Runner/RunViews.h"

#include <QDir>
#include <QFile>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::FileServicesFixture;
using testing::SessionRow;
using Destination = WorkspaceFiles::Destination;

// The helper returns void because ASSERT_TRUE leaves the function with a plain return. A failure
// therefore ends only this helper; the calling test is marked as failed but goes on.
void writeFile(const std::string &path) {
    QDir().mkpath(QString::fromStdString(std::filesystem::path(path).parent_path().string()));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path;
    file.write("int main() {}\n");
}

// A window whose project is a real folder: "src/app/main.c" once, "util.h" twice, and a
// working folder "sub" inside it that holds none of them. The window's side of links and the
// alert sound are recorded.
struct FilesWindow {
    // Member order matters: project is built from the fixture's folder, and the window gets the
    // address of the lister and callbacks that write to carried and beeps. The fixture is
    // therefore the first member and the window the last.
    ActionsFixture f;
    std::string project = f.fixture.folder.path().toStdString() + "/project";
    std::string sub = project + "/sub";
    // No command runner: the project is walked, never asked of git.
    core::ProjectFileLister lister{nullptr, core::GitCommands{}, "/nonexistent-home"};
    std::vector<Destination> carried;
    int beeps = 0;
    std::unique_ptr<AppModel> window;

    explicit FilesWindow(bool withRunner = true) {
        writeFile(project + "/src/app/main.c");
        writeFile(project + "/lib/util.h");
        writeFile(project + "/include/util.h");
        writeFile(sub + "/readme.txt");
        WindowContext context = f.context(withRunner);
        context.projectFiles = &lister;
        // Records the destination instead of leaving the app, and answers true, meaning that it
        // was taken care of.
        context.carryOutside = [this](const Destination &destination) {
            carried.push_back(destination);
            return true;
        };
        context.beep = [this] { ++beeps; };
        window = std::make_unique<AppModel>(WindowID::primary(), context);
        window->setWindows(&f.fixture.peers);
    }
    // The window goes first, and settling then lets work it had started run out while the lister,
    // the counters and the fixture still exist.
    ~FilesWindow() {
        window.reset();
        f.settle();
    }
    WorkspaceFiles &files() { return window->files(); }
    FrontFiles &front() { return window->frontFiles(); }
    void show(const std::optional<SessionSummary> &session) {
        window->tabs().setOpenSession(session);
    }
    // The project and the working folder differ on purpose: a test can then tell which of the two
    // was used, and a link such as app/main.c is not found from the working folder.
    SessionSummary inProject(const std::string &key = "claude:a") const {
        return SessionRow{.key = key, .projectPath = project, .workingDirectory = sub}.summary();
    }
    std::optional<std::string> root() const {
        const auto &location = window->files().root().location();
        return location ? std::optional(location->path) : std::nullopt;
    }
};

TEST(FrontFiles, ThePanelFollowsTheFrontSessionsProjectOrFolderOrSaysWhyNot) {
    FilesWindow w;
    const std::string elsewhere = w.f.fixture.folder.path().toStdString();
    struct Case {
        std::string name;
        std::optional<SessionSummary> front;
        std::optional<std::string> root;
        std::optional<std::string> problem;
    } cases[] = {
        {"no session", std::nullopt, std::nullopt, std::nullopt},
        {"the project wins over the working folder",
         SessionRow{.projectPath = w.project, .workingDirectory = w.sub}.summary(), w.project,
         std::nullopt},
        {"a moved project, although the working folder exists",
         SessionRow{.projectPath = w.project, .projectMissing = true, .workingDirectory = w.sub}
             .summary(),
         std::nullopt, "The project folder has moved."},
        {"no project: the working folder",
         SessionRow{.projectPath = std::nullopt, .workingDirectory = w.sub}.summary(), w.sub,
         std::nullopt},
        {"neither project nor folder",
         SessionRow{.projectPath = std::nullopt, .workingDirectory = std::nullopt}.summary(),
         std::nullopt, "This session has no folder yet."},
        {"a session on another computer shows its folder there, none of this one",
         SessionRow{.key = "claude:r@" + testing::studio().rawValue(),
                    .projectPath = std::nullopt,
                    .workingDirectory = "/srv/site"}
             .summary(),
         "/srv/site", std::nullopt},
    };
    for (const Case &c : cases) {
        // From a session that shows a folder, so that every case has something to change.
        w.show(SessionRow{.key = "claude:before", .projectPath = elsewhere}.summary());
        ASSERT_EQ(w.root(), elsewhere);
        w.show(c.front);
        EXPECT_EQ(w.root(), c.root) << c.name;
        EXPECT_EQ(w.files().root().problem(), c.problem) << c.name;
        // Only a folder of this computer has a file URL. For claude:r the root is /srv/site, but
        // its session names another machine, so the URL must be empty although the location is
        // set.
        const bool here = c.root && !(c.front && c.front->machine());
        EXPECT_EQ(w.files().root().url(),
                  here ? std::optional<std::filesystem::path>(*c.root) : std::nullopt)
            << c.name;
    }
}

// Open File…, New File… and New Folder… need a folder that can be listed and written: another
// computer's folder only once that computer's file system answers, this computer's at once.
TEST(FrontFiles, TheMenuHasAFolderOnlyWhileTheRootsFileSystemIsThere) {
    FilesWindow w;
    // Settles before each reading, so the menu state is taken after the change of session or the
    // machine's answer has been worked through.
    const auto hasFolder = [&] {
        w.f.settle();
        return w.window->menuState().files.hasFolder;
    };
    w.show(w.inProject());
    EXPECT_TRUE(hasFolder()) << "this computer's folder";

    w.show(SessionRow{.key = "claude:r@" + testing::studio().rawValue(),
                      .projectPath = std::nullopt,
                      .workingDirectory = "/srv/site"}
               .summary());
    ASSERT_EQ(w.root(), "/srv/site");
    EXPECT_FALSE(hasFolder()) << "the computer has not answered";

    // Plays the other computer's reply by handing the root a file system for it. The root is still
    // /srv/site; having the file system is the one thing that changes the menu's answer.
    w.files().root().machineAnswered(
        testing::studio(),
        std::make_shared<corvane::testing::FakeProjectFileSystem>(testing::studio(), "/home/ada"));
    ASSERT_TRUE(w.files().root().hasFileSystem());
    EXPECT_TRUE(hasFolder()) << "the computer answered";

    w.show(std::nullopt);
    EXPECT_FALSE(hasFolder()) << "no folder at all";
}

// The front session's project folder removed while the panel shows it: the index is asked to
// check that session's folder, and once its answer marks the project missing the panel says
// the folder has moved.
TEST(FrontFiles, AShownProjectFolderThatGoesIsCheckedAgainAndThenSaidToHaveMoved) {
    ActionsFixture f;
    FileServicesFixture files;
    const std::string project = (files.root / "project").string();
    writeFile(project + "/main.c");
    std::vector<SessionKey> rechecked;
    WindowContext context = f.context();
    context.fileServices = &files.services;
    context.background = &files.background;
    // Only records which session was to be checked. The index's answer is given by hand further
    // down, so the request and the answer are tested apart.
    context.recheckFolder = [&](const SessionSummary &session) {
        rechecked.push_back(session.key());
    };
    AppModel window(WindowID::primary(), context);
    window.setWindows(&f.fixture.peers);
    // The panel is made visible before the session is set, and the test then waits for the tree,
    // since the removal is noticed through the tree's listing of its root.
    window.files().setPanelVisible(true);
    const SessionSummary session =
        SessionRow{.key = "claude:a", .projectPath = project, .workingDirectory = project}
            .summary();
    window.tabs().setOpenSession(session);
    ASSERT_TRUE(FileServicesFixture::until([&] { return window.files().tree() != nullptr; }));
    files.settle();
    EXPECT_TRUE(rechecked.empty()) << "a folder that lists is not checked";

    // The tree lists its root again, as after the watch's events of the removal.
    std::filesystem::remove_all(project);
    window.files().tree()->refreshEverything();
    ASSERT_TRUE(FileServicesFixture::until([&] { return !rechecked.empty(); }));
    EXPECT_EQ(rechecked.front(), session.key());

    // The index's answer reaches the window as the session marked so.
    window.tabs().setOpenSession(SessionRow{.key = "claude:a",
                                            .projectPath = project,
                                            .projectMissing = true,
                                            .workingDirectory = project}
                                     .summary());
    // The folder is gone from the root altogether and not replaced by the working folder, which
    // here has the same path. What remains to show is the problem text.
    EXPECT_FALSE(window.files().root().location());
    EXPECT_EQ(window.files().root().problem(),
              std::optional<std::string>("The project folder has moved."));
    // Settles while the services, which are locals of the test, are still alive, because the
    // window works with them through plain pointers.
    files.settle();
}

// The project gets Nord and the folder inside it Dracula, so the theme found tells which folder
// was asked. The table tries the static rule with its inputs given directly; the rest goes through
// the window, where session, root and runner supply them.
TEST(FrontFiles, TheEditorWearsTheFrontTerminalsColoursElseThoseOfThePanelsFolder) {
    FilesWindow w;
    ThemeLibrary library({}, ThemeChoice::systemDefault(), {}, {}, {});
    library.setTheme(TerminalTheme::nord().id, ProjectKey(std::nullopt, w.project));
    library.setTheme(TerminalTheme::dracula().id, ProjectKey(std::nullopt, w.sub));
    ThemeModel themes(nullptr, library, false, w.f.fixture.background, w.f.fixture.sleeper);

    // The resolution itself: the front theme first, then the theme of the root's folder, then
    // the built-in light theme.
    struct Case {
        std::string name;
        std::optional<TerminalTheme> front;
        std::optional<std::filesystem::path> root;
        const ThemeModel *themes;
        TerminalTheme expected;
    } cases[] = {
        {"front theme", TerminalTheme::gruvboxDark(), w.project, &themes,
         TerminalTheme::gruvboxDark()},
        {"the root's folder", std::nullopt, w.project, &themes, TerminalTheme::nord()},
        {"the root in another spelling", std::nullopt, w.project + "/src/..", &themes,
         TerminalTheme::nord()},
        {"no root: the app's choice", std::nullopt, std::nullopt, &themes, themes.appTheme()},
        {"no theme model", std::nullopt, w.project, nullptr, TerminalTheme::corvaneLight()},
    };
    // Themes are compared by id. The project path followed by /src/.. must find Nord, the theme
    // stored for the project, so the lookup cannot rest on comparing the bare strings.
    for (const Case &c : cases)
        EXPECT_EQ(FrontFiles::editorTheme(c.front, c.root, c.themes).id, c.expected.id) << c.name;

    // Without a theme model the runner gives the built-in light theme, session or not.
    w.show(w.inProject());
    // The library has Nord for this project, but the runner has not been given the theme model
    // yet, so the library is not reached.
    EXPECT_EQ(w.front().editorTheme().id, TerminalTheme::corvaneLight().id);

    w.f.runner.parts().views->setThemes(&themes);
    // No session: the panel's folder decides.
    w.show(std::nullopt);
    EXPECT_EQ(w.front().editorTheme().id, themes.appTheme().id) << "no folder either";
    // Moves the panel to the subfolder with no session open. No front theme exists, so the root
    // decides and its Dracula is used.
    w.files().root().follow(w.sub, std::nullopt);
    EXPECT_EQ(w.front().editorTheme().id, TerminalTheme::dracula().id);
    // A session that does not run wears its own theme (its project's), not the panel's.
    w.show(SessionRow{.projectPath = w.project, .workingDirectory = w.sub}.summary());
    EXPECT_EQ(w.front().editorTheme().id, TerminalTheme::nord().id);
    // A running one wears its terminal's, which the runner gives for the run.
    w.f.recordRun("claude:a", 1);
    EXPECT_EQ(w.front().editorTheme().id,
              w.f.runner.parts().views->theme(testing::key("claude:a")).id);
    // The theme model was declared after the window fixture and is destroyed before it, so the
    // runner's views must let go of the pointer here.
    w.f.runner.parts().views->setThemes(nullptr);
}

TEST(FrontFiles, MentionsGoToTheFrontSessionsLiveRunOnly) {
    FilesWindow w;
    const std::filesystem::path readme = w.sub + "/readme.txt";
    struct Case {
        std::string name;
        std::function<void(FilesWindow &)> arrange;
    } none[] = {
        {"no session", [](FilesWindow &) {}},
        {"a session that does not run", [](FilesWindow &w) { w.show(w.inProject()); }},
        {"a run that has ended, although it is still listed",
         [](FilesWindow &w) {
             w.f.recordRun("claude:a", 1, 0, std::nullopt, std::nullopt, ExitStatus::exited(0));
             w.show(w.inProject());
         }},
    };
    // Each case starts with a window of its own, so a run recorded for one case cannot give the
    // next one a target. Without a target the mention must also report false, as no text was
    // delivered.
    for (const Case &c : none) {
        FilesWindow fresh;
        c.arrange(fresh);
        EXPECT_FALSE(fresh.front().mentionTarget()) << c.name;
        EXPECT_FALSE(testing::FileServicesFixture::run(fresh.files().mention({readme}))) << c.name;
    }
    {
        FilesWindow runnerless(false);
        runnerless.show(runnerless.inProject());
        EXPECT_FALSE(runnerless.front().mentionTarget()) << "no runner";
    }

    // The session's key begins with claude while the run names codex, so the check below shows
    // that the provider is taken from the run. The working folder comes from the run as well and
    // decides how paths are shortened.
    RunTable::Running run{testing::key("claude:a"),
                          testing::execution(1, ExecutionHost::tmux("/tmp/s", "cv-x"), 0,
                                             std::nullopt, ProviderID::codex, w.sub)};
    w.f.runner.runner->record(run, run.session);
    w.show(w.inProject());
    auto target = w.front().mentionTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->provider, ProviderID::codex);
    EXPECT_EQ(target->workingDirectory, w.sub);
    EXPECT_EQ(target->machine, std::nullopt);
    // The workspace asks the window model for the target; the text reaches the run's terminal.
    EXPECT_TRUE(testing::FileServicesFixture::run(
        w.files().mention({readme, w.project + "/my notes.txt"})));
    // The readme lies in the run's working folder and is written relative to it. The notes lie
    // outside it, so they keep the full path, and the space in the name calls for quotes. Each
    // mention ends in a space, the last one too.
    EXPECT_EQ(w.f.runner.terminals->pasted,
              (std::vector<std::string>{"readme.txt \"" + w.project + "/my notes.txt\" "}));
    EXPECT_FALSE(testing::FileServicesFixture::run(w.files().mention({}))) << "nothing to mention";

    // A run on another computer names it.
    RunTable::Running remote{
        testing::key("claude:a"),
        testing::execution(2, ExecutionHost::remoteTmux(testing::studio(), "/s", "cv-y"))};
    // The new run belongs to the same session, so the front session is not set again; the target
    // is read anew and now names the other machine.
    w.f.runner.runner->record(remote, remote.session);
    target = w.front().mentionTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->machine, testing::studio());
}

// The rule in the table is: an editor, and with it either the keyboard or an open go-to-line.
// Without an editor the answer is no even when the other two are true, as in the second case.
TEST(FrontFiles, CloseClosesTheFileOnlyWithAnEditorThatHoldsTheKeyboardOrItsGoToLine) {
    struct Case {
        bool hasEditor, holdsKeyboard, goToLine, closesFile;
    } cases[] = {
        {false, false, false, false}, {false, true, true, false}, {true, false, false, false},
        {true, true, false, true},    {true, false, true, true},  {true, true, true, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FrontFiles::closeClosesFile(c.hasEditor, c.holdsKeyboard, c.goToLine),
                  c.closesFile)
            << c.hasEditor << c.holdsKeyboard << c.goToLine;
}

TEST(FrontFiles, OnlyTheWindowInFrontPlacesTheCloseShortcutAndOnlyWhenItsPlaceChanges) {
    FilesWindow w;
    std::vector<bool> claims;
    w.front().claimCloseShortcut = [&claims](bool closesFile) { claims.push_back(closesFile); };
    // Another window left the shortcut on "Close File".
    MenuShortcuts::setClosesFile(true);

    w.front().placeCloseShortcut();
    EXPECT_TRUE(claims.empty()) << "a window that knows no platform window is not in front";

    QWindow platform;
    w.front().watchKeyboard(&platform);
    w.front().placeCloseShortcut();
    EXPECT_TRUE(claims.empty()) << "not in front";

    platform.show();
    platform.requestActivate();
    // Activation is granted by the window system some time after the request, so the test waits
    // for it. Placing the shortcut earlier would still find the window not in front.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&platform));
    w.front().placeCloseShortcut();
    // The first call finds true and turns it to false, which makes one claim. The second finds the
    // place already right and makes none, hence a single false in the list.
    w.front().placeCloseShortcut();
    EXPECT_EQ(claims, std::vector<bool>{false}) << "no file tab: the session view, once";
    EXPECT_FALSE(MenuShortcuts::closesFile());
    EXPECT_FALSE(w.window->menuState().files.editorHasKeyboard);

    // The same window again changes nothing; a closed one leaves the watch without a window.
    w.front().watchKeyboard(&platform);
    EXPECT_EQ(w.files().keyboard().window(), &platform);
    // Leaves the shared flag on the session view, so that a later test in the same process does
    // not begin with a leftover true.
    MenuShortcuts::setClosesFile(false);
}

TEST(FrontFiles, TheKeyboardWatchFollowsOneWindowAtATime) {
    FilesWindow w;
    QObject editor, terminal;
    KeyboardWatch &watch = w.files().keyboard();
    // Decides which focus object counts as the editor. Plain QObjects are enough here, as the
    // predicate compares addresses only.
    watch.isEditors = [&editor](QObject *focus) { return focus == &editor; };
    QWindow first, second;
    w.front().watchKeyboard(&first);
    EXPECT_FALSE(w.files().editorHoldsKeyboard()) << "starting the watch reports nothing";
    // Emitting the window's own signal drives the watch directly, so neither window has to be
    // shown or active.
    Q_EMIT first.focusObjectChanged(&editor);
    EXPECT_TRUE(w.files().editorHoldsKeyboard());
    Q_EMIT first.focusObjectChanged(&terminal);
    EXPECT_FALSE(w.files().editorHoldsKeyboard());

    w.front().watchKeyboard(&second);
    // Had the first window stayed connected, this signal would turn the answer to true.
    Q_EMIT first.focusObjectChanged(&editor);
    EXPECT_FALSE(w.files().editorHoldsKeyboard()) << "the first window is no longer watched";
    Q_EMIT second.focusObjectChanged(&editor);
    EXPECT_TRUE(w.files().editorHoldsKeyboard());
    // Without a selected editor tab the shortcut stays with the session view all the same.
    EXPECT_FALSE(w.front().closeClosesFile());
}

TEST(FrontFiles, OpenFileAndTheKeyboardMovesActOnTheFrontSession) {
    FilesWindow w;
    w.front().focusTerminal();
    EXPECT_EQ(w.window->tabs().terminalToFocus(), std::nullopt) << "no session, nothing asked";
    w.show(w.inProject());
    // Clears any request that showing the session may have left, so that the key read below can
    // only come from focusTerminal.
    w.window->tabs().setTerminalToFocus(std::nullopt);
    w.front().focusTerminal();
    EXPECT_EQ(w.window->tabs().terminalToFocus(), testing::key("claude:a"));
    w.window->tabs().setTerminalToFocus(std::nullopt);
    w.files().focusTerminal();
    EXPECT_EQ(w.window->tabs().terminalToFocus(), testing::key("claude:a"))
        << "the workspace's request reaches the front session's terminal";

    // No editor tab shows text: the switch has nowhere to put the keyboard.
    w.front().switchFocusBetweenEditorAndTerminal();
    EXPECT_FALSE(w.files().wantsEditorFocus());

    int stops = 0;
    w.window->tabs().onSwitcherStopped = [&stops] { ++stops; };
    w.window->tabs().setSwitcherVisible(true);
    // Open File takes the place of the session switcher: the switcher is hidden, its stop is
    // reported exactly once, and the finder is asked for with an empty request, that is, with no
    // text or position filled in.
    w.front().showOpenFile();
    EXPECT_FALSE(w.window->tabs().switcherVisible());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(w.files().finders().finderRequest(), WorkspaceFinders::FinderRequest{});
}

// A file opened in the editor counts among the features used, in the counters the runner was
// given; one of another computer also counts as remote use, and a tab only brought forward
// counts nothing.
TEST(FrontFiles, FilesOpenedInTheEditorAreCountedAsUsed) {
    ActionsFixture f;
    FileServicesFixture files;
    auto usage = std::make_shared<testing::CountingUsage>();
    f.runner.runner->setUsage(usage);
    WindowContext context = f.context();
    context.fileServices = &files.services;
    context.background = &files.background;
    AppModel window(WindowID::primary(), context);
    window.setWindows(&f.fixture.peers);
    EditorTabs &tabs = window.files().editorTabs();
    window.files().root().follow(files.root, std::nullopt);
    const FileLocation here{std::nullopt, files.write("notes.txt", "notes\n").string()};
    // Three opens give three events, but not one each. The first counts as editor use, the second
    // only brings the same tab forward and adds nothing, and the third, on another computer, adds
    // both editor and remote.
    tabs.open(here, std::nullopt, true);
    tabs.open(here, std::nullopt, true);
    tabs.open(FileLocation{testing::studio(), "/srv/notes.txt"}, std::nullopt, true);
    using Used = UsageWeek::Used;
    using Feature = UsageWeek::Feature;
    EXPECT_EQ(usage->events,
              (std::vector<UsageWeek::Event>{Used{Feature::editor}, Used{Feature::editor},
                                             Used{Feature::remote}}));
    files.settle();
}

// Showing the file panel is its use: each showing counts once, a show of a panel already
// shown and a hide count nothing.
TEST(FrontFiles, ShowingTheFilePanelCountsAsItsUse) {
    ActionsFixture f;
    FileServicesFixture files;
    auto usage = std::make_shared<testing::CountingUsage>();
    f.runner.runner->setUsage(usage);
    WindowContext context = f.context();
    context.fileServices = &files.services;
    context.background = &files.background;
    AppModel window(WindowID::primary(), context);
    window.setWindows(&f.fixture.peers);
    window.files().root().follow(files.root, std::nullopt);
    // Counts the panel events alone, so another feature being counted by mistake would not blur
    // the steps; the total is checked separately at the end.
    auto panelUses = [&usage] {
        return std::count(usage->events.begin(), usage->events.end(),
                          UsageWeek::Event(UsageWeek::Used{UsageWeek::Feature::files}));
    };
    const struct {
        bool visible;
        // The expected count is the running total after the step, not the step's own addition:
        // shown 1, shown again 1, hidden 1, shown anew 2.
        long uses;
    } steps[] = {{true, 1}, {true, 1}, {false, 1}, {true, 2}};
    for (const auto &step : steps) {
        window.files().setPanelVisible(step.visible);
        EXPECT_EQ(panelUses(), step.uses) << "after setting the panel " << step.visible;
    }
    EXPECT_EQ(usage->events.size(), 2u) << "nothing else is counted";
    files.settle();
}

// The working folder holds none of these names, so opening the path directly fails and the project
// is searched for paths that end in the text. The number of matches decides: one opens the file,
// several open the finder, none beeps. An absolute path cannot be matched that way and beeps as
// well.
TEST(FrontFiles, ALinkToAFileThatIsNotThereIsLookedForInTheProject) {
    using core::TextLocation;
    struct Case {
        std::string name;
        std::string text;
        // Relative to the project.
        std::optional<std::string> opened;
        std::optional<WorkspaceFinders::FinderRequest> finder;
        int beeps;
    };
    const Case cases[] = {
        {"one match opens at the line and column", "app/main.c:12:5", "src/app/main.c",
         std::nullopt, 0},
        {"two matches open Open File with the path typed", "util.h:3", std::nullopt,
         WorkspaceFinders::FinderRequest{"util.h", TextLocation{3}}, 0},
        {"no match sounds the alert", "gone.c:1", std::nullopt, std::nullopt, 1},
        {"an absolute path has nothing to look for", "/nowhere/at/all.c:2", std::nullopt,
         std::nullopt, 1},
    };
    for (const Case &c : cases) {
        FilesWindow w;
        w.show(w.inProject());
        w.window->tabs().setSwitcherVisible(true);
        // The opener answers true in all four cases, even where nothing is found in the end: it
        // has taken the click, and the result comes only after the settle.
        EXPECT_TRUE(w.front().linkOpener(testing::key("claude:a"))(c.text)) << c.name;
        w.f.settle();
        std::optional<EditorTabs::OpenRequest> opened;
        if (c.opened)
            opened = EditorTabs::OpenRequest{
                {std::nullopt, w.project + "/" + *c.opened}, TextLocation{12, 5}, true};
        EXPECT_EQ(w.files().editorTabs().openRequest(), opened) << c.name;
        EXPECT_EQ(w.files().finders().finderRequest(), c.finder) << c.name;
        EXPECT_EQ(w.beeps, c.beeps) << c.name;
        // The switcher closes only when the finder opens. In the other cases it must stay as it
        // was, visible.
        EXPECT_EQ(w.window->tabs().switcherVisible(), !c.finder) << c.name;
        EXPECT_TRUE(w.carried.empty()) << c.name;
    }

    FilesWindow w;
    w.show(w.inProject());
    auto open = w.front().linkOpener(testing::key("claude:a"));
    // A file that is where the link points opens in the editor at once; a web page goes out.
    EXPECT_TRUE(open("readme.txt:2"));
    ASSERT_TRUE(w.files().editorTabs().openRequest());
    EXPECT_EQ(w.files().editorTabs().openRequest()->file.path, w.sub + "/readme.txt");
    EXPECT_EQ(w.files().editorTabs().openRequest()->location, core::TextLocation(2));
    EXPECT_TRUE(open("https://example.com/page"));
    EXPECT_EQ(w.carried.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Destination::Browser>(w.carried.back().value));
    // A text that is no link is left to the terminal.
    EXPECT_FALSE(open("ssh://example.com/x"));
    EXPECT_EQ(w.carried.size(), 1u);
}

TEST(FrontFiles, ANewerClickOrAnotherFolderOrAClosedWindowDropsAPendingSearch) {
    {
        FilesWindow w;
        w.show(w.inProject());
        auto open = w.front().linkOpener(testing::key("claude:a"));
        EXPECT_TRUE(open("util.h:3"));
        // No settle lies between the two clicks, so the first search is still pending when the
        // second begins. Its two matches for util.h would otherwise have opened the finder.
        EXPECT_TRUE(open("app/main.c:7"));
        w.f.settle();
        EXPECT_EQ(w.files().finders().finderRequest(), std::nullopt)
            << "the first search was cancelled";
        ASSERT_TRUE(w.files().editorTabs().openRequest());
        EXPECT_EQ(w.files().editorTabs().openRequest()->file.path, w.project + "/src/app/main.c");
    }
    {
        FilesWindow w;
        w.show(w.inProject());
        EXPECT_TRUE(w.front().openTerminalLink("app/main.c:7", testing::key("claude:a")));
        // The new front session has the subfolder as its project, so the root changes while the
        // search is under way. Its one match must then neither open a tab nor sound the alert.
        w.show(SessionRow{.key = "claude:b", .projectPath = w.sub}.summary());
        w.f.settle();
        EXPECT_EQ(w.files().editorTabs().openRequest(), std::nullopt)
            << "the panel shows another folder";
        EXPECT_EQ(w.beeps, 0);
    }
    {
        FilesWindow w;
        w.show(w.inProject());
        auto open = w.front().linkOpener(testing::key("claude:a"));
        EXPECT_TRUE(open("gone.c:1"));
        // Closes the window with the search still pending. The opener outlives the window it came
        // from, so it must notice that the window is gone; the fixture's destructor later resets a
        // pointer that is already empty, which does nothing.
        w.window.reset();
        w.f.settle();
        EXPECT_EQ(w.beeps, 0) << "a closed window's search ends silently";
        EXPECT_FALSE(open("gone.c:1")) << "a closed window handles nothing";
    }
}

} // namespace
} // namespace corvane::ui
