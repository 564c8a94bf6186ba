// Opens the main window in its states over fixture data and writes a picture of each, for people
// to look at: `scripts/ui-shots [folder]` runs it under a virtual X server.
#include "DropShots.h"
#include "EditorTabShots.h"
#include "FinderShots.h"
#include "FixtureMachines.h"
#include "FixtureServices.h"
#include "FixtureShells.h"
#include "PhoneShots.h"
#include "Picture.h"
#include "SettingsShots.h"

#include "Support/FakeProjectFileSystem.h"
#include "Support/ManualClock.h"
#include "Support/ManualSleeper.h"

#include "CorvaneCore/Files/LocalProjectFileSystem.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Browser/SessionListObservation.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Tree/FilePanelPresentation.h"
#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Machines/RemoteFolderModel.h"
#include "CorvaneUI/Switcher/SessionSwitcherModel.h"
#include "CorvaneUI/Views/Common/AppIcon.h"
#include "CorvaneUI/Views/Common/FloatingCard.h"
#include "CorvaneUI/Views/Common/RemoteFolderSheet.h"
#include "CorvaneUI/Views/Files/CompareSheet.h"
#include "CorvaneUI/Views/Files/EditorPaneView.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"
#include "CorvaneUI/Views/Files/FileAlertsView.h"
#include "CorvaneUI/Views/Files/FilePanelView.h"
#include "CorvaneUI/Views/Files/MarkdownPreviewView.h"
#include "CorvaneUI/Views/NewSession/NewSessionSheet.h"
#include "CorvaneUI/Views/Notices/FormatNoticeBanner.h"
#include "CorvaneUI/Views/Overview/OverviewGridView.h"
#include "CorvaneUI/Views/Projects/ProjectsSidebar.h"
#include "CorvaneUI/Views/Sidebar/CompactSessionRow.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionsSection.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/Views/Switcher/SessionSwitcherView.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/Views/Window/EditCommands.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/RootPresentation.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/Views/Window/WorkspaceBinding.h"
#include "CorvaneUI/Views/Workspace/EndedBannerView.h"
#include "CorvaneUI/Views/Workspace/RemoteOverlayView.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/NewSessionModel.h"
#include "CorvaneUI/WindowModel/ProjectChanges.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"
#include "CorvaneUI/WindowModel/ProjectSections.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowPreview.h"
#include "CorvaneUI/WindowModel/WindowSwitcher.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"
#include "model/ProjectFileError.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTextCursor>
#include <QThread>
#include <QThreadPool>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <mutex>

using namespace corvane;
using namespace corvane::ui;

namespace {

// The fixture's present moment (seconds since 1970).
constexpr double fixtureNow = 1'781'000'000;

SessionSummary fixtureSession() {
    const std::filesystem::path folder = QDir::homePath().toStdString() + "/work/inventory";
    ProjectRef project{folder, folder, folder / ".git", std::nullopt, false, std::nullopt};
    return SessionSummary(
        *SessionKey::fromRawValue("claude:7f3a"), ProviderID::claudeCode,
        "Add paging to the stock list", SessionSummary::DisplayNameSource::firstQuery, project,
        folder, folder, std::string("paging"),
        // A listed session always has its first prompt.
        std::string_view("The stock list loads every row at once. Page it by 50."), std::nullopt,
        std::nullopt, date::fromSecondsSince1970(fixtureNow - 120), std::nullopt,
        SessionOrigin::interactive, SessionAvailability::ok, false, false, {}, std::nullopt, 1, {},
        {});
}

// What an agent's screen looks like halfway through a turn.
const char *fixtureOutput =
    "\x1b[1;38;5;173m*\x1b[0m \x1b[1mAdd paging to the stock list\x1b[0m\r\n\r\n"
    "\x1b[38;5;245m> \x1b[0mThe stock list loads every row at once. Page it by 50.\r\n\r\n"
    "\x1b[38;5;173m*\x1b[0m I'll look at how the list is fetched first.\r\n\r\n"
    "  \x1b[32mRead\x1b[0m(src/stock/StockList.tsx)\r\n"
    "  \x1b[32mRead\x1b[0m(src/api/stock.ts)\r\n\r\n"
    "\x1b[38;5;173m*\x1b[0m The endpoint already takes \x1b[36moffset\x1b[0m and "
    "\x1b[36mlimit\x1b[0m. I'll add a pager below the table.\r\n\r\n"
    "  \x1b[33mUpdate\x1b[0m(src/stock/StockList.tsx)\r\n"
    "    \x1b[32m+ const [page, setPage] = useState(0);\x1b[0m\r\n"
    "    \x1b[32m+ const rows = useStock({ offset: page * 50, limit: 50 });\x1b[0m\r\n"
    "    \x1b[31m- const rows = useStock();\x1b[0m\r\n\r\n"
    "\x1b[38;5;245m╭──────────────────────────────────────────────────────────╮\x1b[0m\r\n"
    "\x1b[38;5;245m│\x1b[0m > \x1b[7m \x1b[0m"
    "                                                      \x1b[38;5;245m│\x1b[0m\r\n"
    "\x1b[38;5;245m╰──────────────────────────────────────────────────────────╯\x1b[0m\r\n";

// A login shell beside the session, after a look at the work and a test run.
const char *fixtureShell =
    "\x1b[32mdev@studio\x1b[0m:\x1b[36m~/work/inventory\x1b[0m$ git status --short\r\n"
    " M src/stock/StockList.tsx\r\n"
    "?? src/stock/Pager.tsx\r\n"
    "\x1b[32mdev@studio\x1b[0m:\x1b[36m~/work/inventory\x1b[0m$ make test-stock\r\n"
    "\x1b[32mPASS\x1b[0m stock list pages by 50 (12 ms)\r\n"
    "\x1b[32mPASS\x1b[0m pager keeps the page across reloads (8 ms)\r\n"
    "\x1b[32mdev@studio\x1b[0m:\x1b[36m~/work/inventory\x1b[0m$ ";

SessionSummary listed(const std::string &key, const std::string &name, const std::string &folder,
                      const std::string &prompt, double minutesAgo, bool pinned = false,
                      int segments = 1) {
    const std::filesystem::path path = QDir::homePath().toStdString() + "/work/" + folder;
    ProjectRef project{path, path, path / ".git", std::nullopt, false, std::nullopt};
    const auto k = *SessionKey::fromRawValue(key);
    return SessionSummary(k, k.provider().value_or(ProviderID::claudeCode), name,
                          SessionSummary::DisplayNameSource::firstQuery, project, path, path,
                          std::nullopt, prompt, prompt, std::nullopt,
                          date::fromSecondsSince1970(fixtureNow - minutesAgo * 60), std::nullopt,
                          SessionOrigin::interactive, SessionAvailability::ok, pinned, false, {},
                          std::nullopt, segments, {}, {});
}

// The sidebar over a few folders of fixture sessions, one running and one asking for an answer.
QWidget *fixtureSidebar() {
    std::vector<SessionSummary> sessions{
        fixtureSession(),
        listed("claude:b2", "Fix the login redirect", "inventory",
               "the redirect loops after sign-in", 42),
        listed("codex:c3", "Port the importer to streams", "importer",
               "stream the rows instead of loading them", 95, true, 3),
        listed("claude:d4", "Why is the build slow?", "importer", "profile the build", 60 * 26),
        listed("claude:e5", "Write release notes for 2.3", "handbook", "notes for 2.3",
               60 * 24 * 9),
    };
    SessionListPresentation::ListInputs inputs;
    inputs.groups = ProjectGroup::group(sessions);
    inputs.isCollapsed = [](const ProjectKey &key) { return key.path().ends_with("handbook"); };
    const MachineBadge studio(MachineID::fromIdentity("studio"), "studio", "desktopcomputer",
                              MachineBadge::Look::plain, "studio", std::nullopt);
    inputs.rowInputs = [](const SessionSummary &session) {
        SessionRowInputs row{session};
        // A session on another computer, one that waits for the person to sign in there.
        if (session.key().rawValue() == "claude:d4")
            row.machine =
                MachineBadge(MachineID::fromIdentity("attic"), "attic", "server.rack",
                             MachineBadge::Look::dimmedWithBadge, "attic needs you", std::nullopt);
        if (session.key().rawValue() == "claude:7f3a") {
            row.isRunning = true;
            row.activity = ReportedActivity(SessionState::running(), std::nullopt);
        } else if (session.key().rawValue() == "codex:c3") {
            row.isRunning = true;
            row.activity = ReportedActivity(SessionState::waitingForInput(),
                                            AttentionReason::waitingForInput());
        }
        return std::make_shared<const SessionRowInputs>(std::move(row));
    };
    SessionListState state;
    state.filterBar = FilterBarState{AppModel::browserFilter(), {studio}, true};
    // Two computers' sessions on their way here, the second one without a badge.
    state.copyingLines = {{"Copying studio's sessions… 1,204 of 3,518", studio},
                          {"Copying nas's sessions…", std::nullopt}};
    state.now = date::fromSecondsSince1970(fixtureNow);
    state.items = SessionListPresentation::items(inputs);
    state.selection = {"claude:7f3a"};
    auto *view = new SessionListView;
    view->present(state);
    return view;
}

// The overview's cards for the same sessions, and for one waiting whose answer was read, one
// stopped and one whose state cannot be told: the header dots as the open-session rows draw them.
std::vector<OverviewCardPresentation> fixtureCards() {
    std::vector<OverviewCardPresentation> cards;
    auto card = [&](const std::string &key, const std::string &folder, const std::string &title,
                    const std::string &prompt, const std::string &reply, const std::string &word,
                    IndicatorColor color, const LiveDot::Inputs &dot) {
        OverviewCardPresentation c;
        c.key = key;
        c.provider = SessionKey::fromRawValue(key)->provider().value_or(ProviderID::claudeCode);
        c.folder = folder;
        c.title = title;
        c.prompt = prompt;
        c.reply = reply;
        c.stateWord = word;
        c.stateColor = color;
        c.dot = LiveDot::make(dot);
        // As the window words it: the card names the moment it shows.
        c.saidAt = "Replied 10:42 AM";
        cards.push_back(c);
        return &cards.back();
    };
    card("claude:7f3a", "inventory", "Add paging to the stock list",
         "The stock list loads every row at once. Page it by 50.",
         "The endpoint already takes offset and limit. I'll add a pager below the table.\n\n"
         "Update(src/stock/StockList.tsx)\n+ const [page, setPage] = useState(0);",
         "Working", IndicatorColor::green, {true})
        ->isReturn = true;
    auto *asking = card("codex:c3", "importer", "Port the importer to streams",
                        "stream the rows instead of loading them",
                        "I can stream with a cursor or with pages. Which one do you want?",
                        "Needs an answer", IndicatorColor::orange,
                        {true, ReportedActivity(SessionState::waitingForInput(),
                                                AttentionReason::waitingForInput())});
    asking->attentionSymbol = "questionmark.circle.fill";
    asking->machine = MachineBadge(MachineID::fromIdentity("studio"), "studio", "desktopcomputer",
                                   MachineBadge::Look::plain, "studio", std::nullopt);
    asking->isPinned = true;
    card("claude:b2", "inventory", "Fix the login redirect", "the redirect loops after sign-in",
         "The loop comes from the session cookie being set on the wrong path. Fixed in "
         "auth/session.ts; the redirect now lands on the dashboard.",
         "Idle", IndicatorColor::greenHalf,
         {true, ReportedActivity(SessionState::idle(), std::nullopt)});
    const ReportedActivity waiting(SessionState::waitingForInput(), std::nullopt);
    card("claude:d4", "importer", "Why is the build slow?", "profile the build",
         "Most of the time goes to the type check of the generated client.", "Waiting for input",
         presentation::indicatorColor(waiting), {true, waiting, false});
    card("claude:e5", "handbook", "Write release notes for 2.3", "notes for 2.3",
         "The notes are in docs/releases/2.3.md.", "Exited", IndicatorColor::secondary, {false});
    card("claude:f6", "inventory", "Check the nightly import", "why did the import stop?",
         "It ran out of disk at 03:10.", "Unknown", IndicatorColor::secondary,
         {false, std::nullopt, false, true});
    return cards;
}

bool save(QWidget &widget, const QDir &folder, const QString &name) {
    return savePicture(widget, folder, name);
}

void settle(QWidget &window);

// Settles the window and what its models hand to the pool, until both are quiet.
void settleWithPool(QWidget &window, Background &background) {
    for (int turn = 0; turn < 10; ++turn) {
        background.pool().waitForDone();
        settle(window);
    }
}

// A Markdown preview builds, restyles and fills itself in over several turns: until it is done.
void settlePreviews(QWidget &window, Background &background) {
    for (int round = 0; round < 100; ++round) {
        settleWithPool(window, background);
        const auto previews = window.findChildren<MarkdownPreviewView *>();
        if (std::none_of(previews.begin(), previews.end(),
                         [](const MarkdownPreviewView *view) { return view->isRendering(); }))
            return;
        QThread::msleep(10);
    }
}

void settle(QWidget &window) {
    window.show();
    window.raise();
    for (int turn = 0; turn < 5; ++turn) {
        QApplication::processEvents();
        EventLoop::drain();
    }
}

// The window's frame around an open session of the inventory folder: toolbar, titles, sidebar.
void showOpenSessionFrame(MainWindow &window, const SessionSummary &session) {
    window.applyToolbar({.hasOpenSession = true,
                         .canToggleShells = true,
                         .hasOpenSessions = true,
                         .hasRunner = true});
    window.setTitleText(RootPresentation::titleBarText(session.displayName(), "inventory"));
    window.setSidebar(fixtureSidebar());
    window.showPanes();
}

// The session's terminal in the workspace, showing the fixture's conversation, with its status bar.
void showFixtureTerminal(MainWindow &window, const SessionSummary &session, bool running = true) {
    auto *terminal = new CorvaneTerminalView;
    window.workspace()->showSession(terminal);
    StatusBarItems status = StatusBarPresentation::present(session, QDir::homePath().toStdString());
    if (running)
        status.run = StatusBarPresentation::runningState(std::nullopt);
    window.statusView()->present(status);
    settle(window);
    terminal->feedNow(fixtureOutput);
    terminal->flushRepaint();
}

// A computer's files for the remote tree picture: a project whose folder "private" cannot be
// read and whose folder "assets" holds names that cannot be shown.
std::shared_ptr<corvane::testing::FakeProjectFileSystem> pictureMachineFiles(MachineID machine) {
    auto files = std::make_shared<corvane::testing::FakeProjectFileSystem>(std::move(machine));
    files->lay("/srv/shop", {{"assets", true},
                             {"private", true},
                             {"src", true},
                             {"package.json", false},
                             {"README.md", false}});
    files->lay("/srv/shop/assets",
               {{"logo.svg", false}, {"photo 2.jpg", false}, {"photo 10.jpg", false}}, 2,
               MachineWording::namesCantBeShown(2));
    files->lay("/srv/shop/src", {});
    files->fail("/srv/shop/private", ProjectFileError::denied("Permission denied"));
    return files;
}

// Every picture of the whole window is at this size.
constexpr QSize windowSize(1280, 800);

// The window while start-up runs, then its failure page.
bool startingShots(const QDir &folder) {
    bool ok = true;
    MainWindow window;
    window.resize(windowSize);
    settle(window);
    ok &= save(window, folder, QStringLiteral("01-starting"));
    window.showFailure("The database could not be opened.",
                       "Quit Corvane and open it again. If this keeps happening, the "
                       "database file may be damaged.");
    settle(window);
    ok &= save(window, folder, QStringLiteral("02-failure"));
    return ok;
}

// The window with its panes and no session open.
bool noSessionShot(const QDir &folder) {
    bool ok = true;
    MainWindow window;
    window.resize(windowSize);
    MenuState state;
    state.hasRunner = true;
    window.applyMenus({&state, true, false});
    window.applyToolbar({.hasRunner = true});
    window.showPanes();
    window.workspace()->showEmpty(WorkspacePresentation::emptyAdvice(false, true));
    window.setSidebar(fixtureSidebar());
    settle(window);
    ok &= save(window, folder, QStringLiteral("03-no-session"));
    return ok;
}

// A running session, the overview grid over it, and each menu of the menu bar.
bool sessionShots(const QDir &folder) {
    bool ok = true;
    MainWindow window;
    window.resize(windowSize);
    const SessionSummary session = fixtureSession();
    MenuState state;
    state.hasRunner = true;
    state.openSession = session;
    state.openSessionIsLive = true;
    state.recentNames = {session.displayName(), "Fix the login redirect"};
    window.applyMenus({&state, true, false});
    showOpenSessionFrame(window, session);
    showFixtureTerminal(window, session);
    settle(window);
    ok &= save(window, folder, QStringLiteral("04-session"));
    // Halfway out of sight: narrower and fainter together.
    window.setSidebarVisible(false);
    ok &= saveMidway(window, MainWindow::sidebarMotionMilliseconds / 2, folder,
                     QStringLiteral("04a-session-list-hiding"));
    window.setSidebarVisible(true);
    comeToRest(window);

    auto *overview = new OverviewGridView;
    window.workspace()->showOverview(overview, 120);
    overview->present(fixtureCards(), OverviewCardSize::medium);
    overview->shown();
    settle(window);
    overview->setFocus();
    settle(window);
    ok &= save(window, folder, QStringLiteral("05-overview"));

    int index = 6;
    for (QAction *action : window.menuBar()->actions()) {
        QMenu *menu = action->menu();
        if (!menu)
            continue;
        menu->adjustSize();
        menu->ensurePolished();
        ok &= save(*menu, folder,
                   QStringLiteral("%1-menu-%2")
                       .arg(index++, 2, 10, QLatin1Char('0'))
                       .arg(action->text().toLower()));
    }
    return ok;
}

// The Projects section over a store of its own: two projects, one open with sessions
// from two folders, an archived one, and the notice of a change just made.
bool projectsShot(const QDir &folder) {
    bool ok = true;
    FixtureServices services(date::fromSecondsSince1970(fixtureNow));
    core::SQLiteSessionStore &store = services.store;
    AppModel model(WindowID::primary(), services.context());
    const UserProjectID shop("shop"), tools("tools"), old("old");
    const Date made = date::fromSecondsSince1970(fixtureNow - 86400 * 30);
    const std::string home = QDir::homePath().toStdString();
    store.saveUserProject(
        UserProject(shop, "Shop", made, std::nullopt, true,
                    {{ProjectKey(std::nullopt, home + "/work/inventory"), std::nullopt, made},
                     {ProjectKey(std::nullopt, home + "/work/importer"), std::nullopt, made}},
                    std::nullopt));
    store.saveUserProject(UserProject(tools, "Tools", made, std::nullopt, true, {}, std::nullopt));
    store.saveUserProject(UserProject(old, "Spring sale", made, made, true, {}, std::nullopt));
    auto inProject = [](SessionSummary s) {
        return SessionSummary(s.key(), s.provider(), s.displayName(), s.displayNameSource(),
                              s.project(), s.workingDirectory(), s.projectDirectory(),
                              s.gitBranch(), s.firstQuery(), s.lastQuery(), s.createdAt(),
                              s.lastActivityAt(), s.lastOpenedAt(), s.origin(), s.availability(),
                              s.isPinned(), s.isArchived(), s.tags(), s.conversationID(),
                              s.segmentCount(), s.earlierTitles(), {UserProjectID("shop")});
    };
    model.projectMembers().apply(GroupedSessionList::next(
        GroupedSessionList::empty(),
        {inProject(fixtureSession()),
         inProject(listed("codex:c3", "Port the importer to streams", "importer",
                          "stream the rows instead of loading them", 95))}));
    bool loaded = false;
    auto load = [](UserProjects *p, bool *done) -> QCoro::Task<> {
        co_await p->reload();
        *done = true;
    }(&services.projects, &loaded);
    while (!loaded)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    model.projects().setExpanded(shop, true);
    model.projects().setArchivedProjectsOpen(true);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    ProjectsSidebar::attach(
        column, ViewServices::projectsSidebar(
                    model, CompactSessionRow::maker(ViewServices::compactSessionRow(model))));
    model.projectOperations().archiveProject(tools, nullptr);
    for (int turn = 0; turn < 200 && !model.projectChanges().projectNotice(); ++turn)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    column->resize(300, 480);
    settle(*column);
    ok &= save(*column, folder, QStringLiteral("20-projects"));
    delete column;
    return ok;
}

// The New Session sheet over a window model of an empty index, with a folder chosen.
bool newSessionShot(const QDir &folder) {
    bool ok = true;
    FixtureServices services(date::fromSecondsSince1970(fixtureNow));
    Background &background = services.background;
    AppModel app(WindowID::primary(), services.context());
    MainWindow window;
    window.resize(windowSize);
    window.showPanes();
    settle(window);
    auto *sheet = NewSessionSheet::forWindow(ViewServices::newSessionFacets(app),
                                             ViewServices::newSession(app), &window);
    sheet->model().setDirectory(fixtureSession().workingDirectory());
    sheet->show();
    settle(*sheet);
    background.pool().waitForDone();
    settle(*sheet);
    ok &= save(*sheet, folder, QStringLiteral("30-new-session"));
    delete sheet;
    background.pool().waitForDone();
    EventLoop::drain();
    return ok;
}

// The sidebar's menu of a running session and of two selected ones.
bool sessionMenuShots(const QDir &folder) {
    bool ok = true;
    SessionMenuFacts facts(fixtureSession());
    facts.hasRunner = true;
    facts.showsProjectMachine = true;
    facts.runsHere = [](const SessionSummary &s) { return s.key().rawValue() == "claude:7f3a"; };
    facts.canRestart = true;
    facts.canStop = true;
    facts.hasAttachCommand = true;
    facts.offersTheme = true;
    // Submenus stand as their titles: their items are other pictures' business.
    auto submenu = [](QMenu &menu, const SessionMenuEntry &entry) {
        menu.addMenu(QString::fromStdString(entry.title));
    };
    QMenu single;
    SessionActionsMenu::draw(
        single, SessionActionsPresentation::entries(facts), [](const SessionMenuEntry &) {},
        submenu);
    single.adjustSize();
    ok &= save(single, folder, QStringLiteral("90-session-menu"));
    facts.honoursSelection = true;
    facts.selectedSessions = {fixtureSession(),
                              listed("claude:b2", "Fix the login redirect", "inventory",
                                     "the redirect loops after sign-in", 42)};
    for (const SessionSummary &s : facts.selectedSessions)
        facts.listSelection.insert(s.key());
    QMenu bulk;
    SessionActionsMenu::draw(
        bulk, SessionActionsPresentation::entries(facts), [](const SessionMenuEntry &) {}, submenu);
    bulk.adjustSize();
    ok &= save(bulk, folder, QStringLiteral("91-sessions-menu"));

    // A folder group's menu, with a project that could take the folder.
    GroupMenuFacts group(ProjectGroup::group({fixtureSession()}).front());
    group.hasRunner = true;
    group.showsFolderMachine = true;
    group.offersTheme = true;
    group.candidateProjects = {
        UserProject(UserProjectID("tools"), "Tools", Date{}, std::nullopt, true, {}, std::nullopt)};
    group.archivable = 1;
    group.running = 1;
    QMenu folderMenu;
    SessionActionsMenu::draw(
        folderMenu, SessionActionsPresentation::group(group), [](const SessionMenuEntry &) {},
        submenu);
    folderMenu.adjustSize();
    ok &= save(folderMenu, folder, QStringLiteral("92-folder-menu"));
    return ok;
}

// Help › About Corvane.
bool aboutShot(const QDir &folder) {
    bool ok = true;
    const AlertSpec spec = EditCommands::about("0.1.0", "1");
    QMessageBox about(QMessageBox::Information, QString::fromStdString(spec.title),
                      QString::fromStdString(spec.body), QMessageBox::Ok);
    about.adjustSize();
    ok &= save(about, folder, QStringLiteral("93-about"));
    return ok;
}

// Holds the pictures' one pool thread until it goes, so that what is read waits in sight.
class HeldPool {
public:
    explicit HeldPool(Background &background) {
        gate_.lock();
        background.pool().start([this] { std::lock_guard held(gate_); });
    }
    ~HeldPool() { gate_.unlock(); }

private:
    std::mutex gate_;
};

// The tab strip (sidebar hidden) over a real window model on an empty in-memory index,
// with the banner of a process that ended, then a conversation without a terminal.
bool tabsShots(const QDir &folder) {
    bool ok = true;
    FixtureServices services(date::fromSecondsSince1970(fixtureNow));
    OpenSessions &openSessions = services.openSessions;
    AppModel model(WindowID::primary(), services.context());
    const SessionSummary session = fixtureSession();
    for (const SessionSummary &open :
         {session, listed("claude:b2", "Fix the login redirect", "inventory", "redirect", 42, true),
          listed("codex:c3", "Port the importer to streams", "importer", "stream", 95),
          listed("claude:d4", "Why is the build slow?", "importer", "profile", 60 * 26)})
        openSessions.add(open);
    model.layout().setSidebarVisible(false);
    model.tabs().setOpenSession(session);

    MainWindow window;
    window.resize(windowSize);
    window.applyToolbar({.hasOpenSession = true, .hasOpenSessions = true, .hasRunner = true});
    window.setTitleText(RootPresentation::titleBarText(session.displayName(), "inventory"));
    window.setSidebarVisible(false);
    window.showPanes();
    WorkspaceBinding *binding = WorkspaceBinding::attach(window, model);
    auto turn = [](std::int64_t fromEnd, ConversationTurn::Role role, std::string text,
                   std::optional<Date> at, int segment) {
        ConversationTurn made;
        made.offsetFromEnd = fromEnd;
        made.role = role;
        made.text = std::move(text);
        made.timestamp = at;
        made.segment = segment;
        return made;
    };
    // The conversation went on in a new session last week: a divider with that day stands
    // between its two segments; two prompts wait in the agent's queue, one too long for two lines.
    const Date lastWeek = date::fromSecondsSince1970(fixtureNow - 86400 * 8);
    model.preview().setPreview(
        {turn(0, ConversationTurn::Role::assistant,
              "Done: the list asks for 50 rows at a time and the pager sits under the table.",
              lastWeek, 1),
         turn(1, ConversationTurn::Role::user, "Page the stock list by 50.", lastWeek, 1),
         turn(2, ConversationTurn::Role::assistant,
              "The stock list loads every row at once: 12,000 of them on the big store.",
              std::nullopt, 0),
         turn(3, ConversationTurn::Role::user, "Why is the stock list slow?", std::nullopt, 0)});
    model.preview().setQueuedPrompts(
        {{0, "Then add a test for the last page.", std::nullopt},
         {1,
          "And once that passes, look at the export too: it builds the whole file in memory "
          "before it writes a byte, which is why the big store's export times out after a "
          "minute, and the same pager could feed it a page at a time while it streams the rows "
          "out to the file; the nightly job that mails the stock report reads the same export, "
          "so check that it still gets every row, in the same order, with the totals at the end "
          "where the accountants look for them, and that the mail still goes out before eight, "
          "since the shops open at nine and the managers read it over breakfast.",
          std::nullopt}});
    model.preview().setLoadingPreview(false);
    model.layout().showArrangementNotice("Not every window fitted on the display: 2 stay "
                                         "where they were.");
    settle(window);
    ok &= save(window, folder, QStringLiteral("12-tabs-preview"));
    // The file panel beside the conversation that does not run.
    model.files().setPanelVisible(true);
    settle(window);
    ok &= save(window, folder, QStringLiteral("12a-preview-file-panel"));
    model.files().setPanelVisible(false);
    // The stand-in while the window restarts the session.
    model.resuming().setRestarting({session.key()});
    settle(window);
    ok &= save(window, folder, QStringLiteral("12b-tabs-restarting"));
    model.resuming().setRestarting({});

    showFixtureTerminal(window, session, false);
    binding->endedBanner()->setEnded(session, ExitStatus::exited(1));
    settle(window);
    ok &= save(window, folder, QStringLiteral("13-tabs-ended"));
    // The fixture's terminal has no run behind it: the banner is told of the end again.
    model.resuming().setRestarting({session.key()});
    settle(window);
    binding->endedBanner()->setEnded(session, ExitStatus::exited(1));
    settle(window);
    ok &= save(window, folder, QStringLiteral("13a-tabs-ended-restarting"));
    model.resuming().setRestarting({});

    // The card over the last screen of a session whose computer is being reconnected.
    auto *overlay = new RemoteOverlayView(ViewServices::sessionTexts(model), model.shownRun(), true,
                                          window.workspace());
    overlay->setGeometry(window.workspace()->rect());
    overlay->present(session,
                     RemoteSessionWording::overlay(
                         "studio", core::MachineState::unreachable(Date{}, "timed out"), false));
    overlay->show();
    settle(window);
    ok &= save(window, folder, QStringLiteral("13b-tabs-reconnecting"));
    delete overlay;
    model.stop();
    return ok;
}

// A session of another computer whose transcript is still being copied to this one: the copy's
// words and the spinner stand in the transcript's place.
bool copyingShot(const QDir &folder) {
    FixtureServices services(date::fromSecondsSince1970(fixtureNow));
    FixtureMachines computers;
    MachinesModel machines(computers, services.background);
    machines.start();
    const MachineID lab = labStatus().id();
    WindowContext context = services.context();
    context.machines = &machines;
    AppModel model(WindowID::primary(), std::move(context));
    const SessionSummary session = listed("claude:e5@" + lab.rawValue(), "Rotate the backup keys",
                                          "backups", "rotate the keys before Friday", 30);
    services.openSessions.add(session);
    model.layout().setSidebarVisible(false);

    MainWindow window;
    window.resize(windowSize);
    window.applyToolbar({.hasOpenSession = true, .hasOpenSessions = true, .hasRunner = true});
    window.setTitleText(RootPresentation::titleBarText(session.displayName(), "backups"));
    window.setSidebarVisible(false);
    window.showPanes();
    WorkspaceBinding::attach(window, model);
    for (int round = 0; round < 10 && !machines.isConnected(lab); ++round)
        settleWithPool(window, services.background);
    model.opening().open(session, false);
    settleWithPool(window, services.background);
    model.preview().setPreviewAwaitingCopy(lab);
    settle(window);
    bool ok = save(window, folder, QStringLiteral("12c-preview-copying"));
    // The computer went away: the words say why nothing is copied, and nothing turns.
    core::MachineStatus away = labStatus();
    away.state = core::MachineState::unreachable(Date{}, "timed out");
    for (auto &feed : computers.feeds)
        feed.yield({away});
    for (int round = 0; round < 10 && machines.isConnected(lab); ++round)
        settleWithPool(window, services.background);
    settle(window);
    ok &= save(window, folder, QStringLiteral("12d-preview-not-copied"));
    machines.stop();
    model.stop();
    return ok;
}

// The window context of the fixture's services with the given runner.
WindowContext contextWith(FixtureServices &services, FixtureRunner &runner) {
    WindowContext context = services.context();
    context.runner = runner.runner.get();
    return context;
}

// A session open in its window with a shell opened beside it, in the session's folder, as the
// shell pictures start; the shell's terminal connects or not.
struct ShellScene {
    explicit ShellScene(bool shellConnects)
        : runner(services.background, services.clock, fixtureShell, shellConnects),
          model(WindowID::primary(), contextWith(services, runner)) {
        services.openSessions.add(session);
        // A shell starts only in a folder that is there.
        QDir().mkpath(QString::fromStdString(session.workingDirectory()->string()));
        window.resize(windowSize);
        showOpenSessionFrame(window, session);
        WorkspaceBinding::attach(window, model);
        model.opening().open(session, false);
        settleWithPool(window, services.background);
        model.shellActions().newShell(std::nullopt);
        settleWithPool(window, services.background);
        showFixtureTerminal(window, session);
        settleWithPool(window, services.background);
    }
    ~ShellScene() { model.stop(); }

    FixtureServices services{date::fromSecondsSince1970(fixtureNow)};
    FixtureRunner runner;
    AppModel model;
    const SessionSummary session = fixtureSession();
    MainWindow window;
};

// A shell whose terminal is not there yet: its pane waits on the shell's colour.
bool shellStartingShot(const QDir &folder) {
    ShellScene scene(false);
    return save(scene.window, folder, QStringLiteral("14a-shell-starting"));
}

// A session with a shell open below it, in the session's folder.
bool shellShots(const QDir &folder) {
    bool ok = true;
    ShellScene scene(true);
    auto &[services, runner, model, session, window] = scene;
    if (runner.runner->shells().shells(session.key()).empty()) {
        std::cerr << "no shell opened beside the session\n";
        ok = false;
    }
    ok &= save(window, folder, QStringLiteral("14-session-with-shell"));
    // Away to a session without terminals and back: the shell keeps its screen.
    const SessionSummary other =
        listed("claude:b2", "Fix the login redirect", "inventory", "fix the redirect", 12);
    services.openSessions.add(other);
    model.opening().open(other, false);
    settleWithPool(window, services.background);
    model.opening().open(session, false);
    settleWithPool(window, services.background);
    ok &= save(window, folder, QStringLiteral("15-shell-after-switch"));
    return ok;
}

// The source file of the editor's pictures, as the agent first wrote it.
const std::string stockListSource =
    "import { useStock } from \"../api/stock\";\n\n"
    "// The list of items in stock, newest first.\n"
    "export function StockList() {\n"
    "  const { items, loading } = useStock();\n"
    "  if (loading) return <Spinner />;\n"
    "  return (\n"
    "    <ul className=\"stock\">\n"
    "      {items.map((item) => (\n"
    "        <li key={item.id}>{item.name} \u2014 {item.count}</li>\n"
    "      ))}\n"
    "    </ul>\n"
    "  );\n"
    "}\n";

// The session's folder with a source file and a readme.
void writeEditorFixture(const std::filesystem::path &project) {
    std::filesystem::create_directories(project / "src/stock");
    std::ofstream(project / "src/stock/StockList.tsx", std::ios::binary) << stockListSource;
    std::ofstream(project / "README.md", std::ios::binary)
        << "# Inventory\n\nKeeps **stock** in order. See `src/stock`.\n";
}

// A Markdown file with a table, a picture and a code block, and a long one of 1500 weeks.
void writeMarkdownFixture(const std::filesystem::path &project) {
    QImage picture(240, 90, QImage::Format_RGB32);
    picture.fill(QColor(70, 130, 180));
    QPainter paint(&picture);
    paint.setPen(Qt::white);
    paint.drawText(picture.rect(), Qt::AlignCenter, "stock chart");
    paint.end();
    picture.save(QString::fromStdString((project / "chart.png").string()));
    std::ofstream(project / "NOTES.md", std::ios::binary)
        << "# Stock notes\n\nThe list shows **items** in stock, _newest_ first. See "
           "[the readme](README.md).\n\n"
           "| Item | Count | Shelf |\n|:-----|------:|:-----:|\n| Bolts | 1,200 | A3 |\n"
           "| Nuts | 840 | A4 |\n\n![Stock chart](chart.png)\n\n"
           "```ts\nconst { items } = useStock();\nitems.sort(byNewest);\n```\n\n"
           "- [x] Count the shelves\n- [ ] Order more nuts\n\n> Counted every Monday.\n";
    std::ofstream longNotes(project / "LOG.md", std::ios::binary);
    for (int week = 1; week <= 1500; ++week)
        longNotes << "## Week " << week << "\n\nCounted **" << week * 7 << "** bolts and `" << week
                  << "` crates.\n\n"
                  << (week % 100 == 1 ? "| Shelf | Count |\n|---|--:|\n| A3 | 12 |\n\n"
                                      : "- [x] shelves counted\n\n");
}

FileSystems localFileSystems(FixtureServices &services) {
    FileSystems systems;
    systems.local = std::make_shared<core::LocalProjectFileSystem>(
        nullptr, nullptr, std::vector<std::filesystem::path>{}, QDir::homePath().toStdString(),
        true);
    systems.background = &services.background;
    systems.sleeper = &services.sleeper;
    return systems;
}

// The window's context over those files; their documents are prepared as the editor's are.
WindowContext contextWithFiles(FixtureServices &services, FileServices &files) {
    files.buffers().prepareDocument = [](QTextDocument &document) {
        EditorTextView::prepareDocument(document);
    };
    WindowContext context = services.context();
    context.fileServices = &files;
    return context;
}

// A window over the fixture session with its terminal, and the files of this computer for
// its editors and its file panel.
struct EditorScene {
    FixtureServices services{date::fromSecondsSince1970(fixtureNow)};
    const SessionSummary session = fixtureSession();
    const std::filesystem::path project = *session.workingDirectory();
    FileServices files{localFileSystems(services), nullptr, 11};
    AppModel model{WindowID::primary(), contextWithFiles(services, files)};
    MainWindow window;
    WorkspaceBinding *binding = nullptr;

    EditorScene() {
        services.openSessions.add(session);
        window.resize(windowSize);
        showOpenSessionFrame(window, session);
        binding = WorkspaceBinding::attach(window, model);
        model.opening().open(session, false);
        settle();
        showFixtureTerminal(window, session);
    }
    ~EditorScene() { model.stop(); }

    WorkspaceFiles &workspace() { return model.files(); }
    void settle(int rounds = 1) {
        for (int round = 0; round < rounds; ++round)
            settleWithPool(window, services.background);
    }
    void open(const std::filesystem::path &file, std::optional<core::TextLocation> at = {},
              bool inFront = true) {
        workspace().editorTabs().open(FileLocation{std::nullopt, file.string()}, at, inFront);
    }
};

// The source file changed on disk under unsaved edits, with the conflict banner; the question
// when its tab closes; the comparison of the edits with the file; Go to Line.
bool editorConflictShots(EditorScene &scene, const QDir &folder) {
    bool ok = true;
    const EditorTab *front = scene.workspace().editorTabs().frontEditor();
    if (!front || !front->buffer()) {
        std::cerr << "the editor tab did not open its file\n";
        return false;
    }
    std::shared_ptr<EditorBuffer> buffer = front->buffer()->shared_from_this();
    QTextCursor(&buffer->document()).insertText("// Edited here.\n");
    std::ofstream(scene.project / "src/stock/StockList.tsx", std::ios::binary)
        << "// Changed by the agent.\n"
        << stockListSource;
    buffer->scheduleCheck(Duration::zero());
    scene.settle();
    ok &= save(scene.window, folder, QStringLiteral("16-editor-conflict"));

    scene.workspace().editorTabs().closeEditor();
    scene.settle();
    if (QMessageBox *question = scene.binding->fileAlerts()->shown()) {
        settle(*question);
        ok &= save(*question, folder, QStringLiteral("17-editor-close-question"));
        scene.binding->fileAlerts()->answer("Cancel");
    } else {
        std::cerr << "closing the edited tab asked nothing\n";
        ok = false;
    }
    scene.settle();
    scene.workspace().editorTabs().compare(buffer);
    scene.settle();
    CompareSheet *sheet = nullptr;
    for (QDialog *dialog : scene.window.findChildren<QDialog *>())
        if (auto *found = dynamic_cast<CompareSheet *>(dialog))
            sheet = found;
    if (sheet) {
        settleWithPool(*sheet, scene.services.background);
        ok &= save(*sheet, folder, QStringLiteral("17a-editor-compare"));
        sheet->reject();
    } else {
        std::cerr << "the comparison did not open\n";
        ok = false;
    }
    scene.settle();
    // Go to Line over the editor header.
    scene.workspace().finders().showGoToLine();
    scene.settle();
    ok &= save(scene.window, folder, QStringLiteral("17b-editor-go-to-line"));
    scene.workspace().finders().cancelGoToLine();
    return ok;
}

// The Markdown files previewed; the long one is filled into its preview a slice at a time.
bool markdownPreviewShots(EditorScene &scene, const QDir &folder) {
    bool ok = true;
    writeMarkdownFixture(scene.project);
    for (const auto &[file, picture] : {std::pair("NOTES.md", "17c-markdown-preview"),
                                        std::pair("LOG.md", "17c-markdown-preview-long")}) {
        scene.open(scene.project / file);
        scene.settle();
        scene.workspace().editorTabs().togglePreview();
        settlePreviews(scene.window, scene.services.background);
        ok &= save(scene.window, folder, QString::fromLatin1(picture));
    }
    scene.workspace().editorTabs().closeEditor();
    scene.settle();
    return ok;
}

// A picture opened in a tab: the card in place of the editor names its size and its type.
bool fileCardShot(EditorScene &scene, const QDir &folder) {
    scene.open(scene.project / "chart.png");
    scene.settle(3);
    const EditorTab *front = scene.workspace().editorTabs().frontEditor();
    if (!front || !std::holds_alternative<FileCard>(front->content)) {
        std::cerr << "the picture did not open as a card\n";
        return false;
    }
    const bool ok = save(scene.window, folder, QStringLiteral("17h-file-card"));
    scene.workspace().editorTabs().closeEditor();
    scene.settle();
    return ok;
}

// The readme changed outside while shown: the status bar says the editor took it.
bool updatedFromDiskShot(EditorScene &scene, const QDir &folder) {
    scene.open(scene.project / "README.md");
    scene.settle();
    std::ofstream(scene.project / "README.md", std::ios::binary)
        << "# Inventory\n\nKeeps **stock** in order, counted weekly.\n";
    const EditorTab *readme = scene.workspace().editorTabs().frontEditor();
    if (readme && readme->buffer())
        readme->buffer()->scheduleCheck(Duration::zero());
    scene.settle(3);
    // The cue fades in over a fifth of a second.
    for (int step = 0; step < 30; ++step) {
        QThread::msleep(10);
        QApplication::processEvents();
    }
    return save(scene.window, folder, QStringLiteral("17d-editor-updated-from-disk"));
}

// A folder that reads slowly in the file panel, then a file whose text is still being read.
bool waitingFilesShots(EditorScene &scene, const QDir &folder) {
    bool ok = true;
    {
        HeldPool held(scene.services.background);
        scene.workspace().tree()->expand({"docs"});
        settle(scene.window);
        scene.services.sleeper.advance(FileTreeModel::slowReadDelay);
        settle(scene.window);
        ok &= save(*scene.binding->filePanel(), folder, QStringLiteral("19a-file-panel-reading"));
        scene.open(scene.project / "LATER.md");
        settle(scene.window);
        ok &= save(scene.window, folder, QStringLiteral("17g-editor-loading"));
    }
    scene.settle(3);
    return ok;
}

// The file panel beside the terminal, its context menu and a rename in place.
bool filePanelShots(EditorScene &scene, const QDir &folder) {
    scene.workspace().setPanelVisible(true);
    scene.settle(5);
    const auto &tree = scene.workspace().tree();
    if (!tree) {
        std::cerr << "the file panel showed no tree\n";
        return false;
    }
    tree->expand({"src", "src/stock"});
    scene.settle(5);
    bool ok = save(scene.window, folder, QStringLiteral("18-file-panel"));
    FilePanelView *panel = scene.binding->filePanel();
    FileTreeModel::Node readme = tree->loadedNode((scene.project / "README.md").string());
    if (!readme) {
        std::cerr << "the file panel did not list README.md\n";
        return false;
    }
    QMenu *menu = panel->contextMenu(readme.get());
    menu->popup(panel->mapToGlobal(QPoint(40, 80)));
    settle(*menu);
    ok &= save(*menu, folder, QStringLiteral("19-file-panel-menu"));
    menu->close();
    delete menu;
    panel->beginRename(readme.get());
    settle(scene.window);
    ok &= save(*panel, folder, QStringLiteral("19-file-panel-rename"));
    panel->outline()->setFocus();
    settle(scene.window);
    return ok && waitingFilesShots(scene, folder);
}

// An editor tab beside the session's terminal, then what happens to it and the files around.
bool editorShots(const QDir &folder) {
    const std::filesystem::path project = fixtureSession().workingDirectory().value();
    writeEditorFixture(project);
    // A folder left closed, and a file left unopened, for what waits to be read.
    std::filesystem::create_directories(project / "docs");
    std::ofstream(project / "docs/plan.md", std::ios::binary) << "# Plan\n";
    std::ofstream(project / "LATER.md", std::ios::binary) << "# Later\n";
    EditorScene scene;
    scene.workspace().setPlacement(WorkspacePlacement::beside);
    scene.open(scene.project / "README.md", std::nullopt, false);
    scene.open(scene.project / "src/stock/StockList.tsx", core::TextLocation(5, 3));
    scene.settle();
    bool ok = save(scene.window, folder, QStringLiteral("15-editor-beside-terminal"));
    ok &= editorConflictShots(scene, folder);
    ok &= markdownPreviewShots(scene, folder);
    ok &= fileCardShot(scene, folder);
    ok &= updatedFromDiskShot(scene, folder);
    ok &= filePanelShots(scene, folder);
    return ok;
}

// The sidebar's open sessions: two pinned, one in front; then the banner of an agent
// whose files no longer read as expected.
bool openSessionsShot(const QDir &folder) {
    bool ok = true;
    FixtureServices services(date::fromSecondsSince1970(fixtureNow));
    OpenSessions &openSessions = services.openSessions;
    AppModel model(WindowID::primary(), services.context());
    const SessionSummary session = fixtureSession();
    openSessions.list(
        {listed("claude:b2", "Fix the login redirect", "inventory", "redirect", 42, true),
         listed("codex:c3", "Port the importer to streams", "importer", "stream", 95, true),
         session, listed("claude:d4", "Why is the build slow?", "importer", "profile", 60 * 26)});
    model.tabs().setOpenSession(session);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    OpenSessionsSection::attach(column, ViewServices::openSessions(model), {});
    const FormatNotice notice(ProviderInstance::local(ProviderID::claudeCode),
                              FormatNotice::Source::transcripts, "2.1.3", std::nullopt,
                              "a line of the transcript has no type", Date{}, std::nullopt);
    layout->addWidget(
        new FormatNoticeBanner(FormatNoticeBannerPresentation::make(notice, std::nullopt), [] {}));
    column->resize(300, 420);
    settle(*column);
    ok &= save(*column, folder, QStringLiteral("21-open-sessions"));
    delete column;
    return ok;
}

// The sidebar's list when the session query failed: the failure under the header.
bool listFailureShot(const QDir &folder) {
    bool ok = true;
    SessionListView list;
    SessionListState state;
    const CorvaneError failure = CorvaneError::databaseUnavailable("disk I/O error");
    state.failure = std::pair(failure.userMessage(), failure.recoverySuggestion());
    state.placeholder = ListPlaceholder{"No sessions yet", "tray", ""};
    list.present(state);
    list.resize(300, 240);
    settle(list);
    ok &= save(list, folder, QStringLiteral("22-list-failure"));
    return ok;
}

// The sidebar of a new installation: the welcome's note over the list it found.
bool welcomeNoteShot(const QDir &folder) {
    bool ok = true;
    SessionListView list;
    SessionListState state;
    state.welcomeNote = SessionListState::WelcomeNote{
        "12 Claude Code and Codex sessions, read where they're saved. Nothing was copied, "
        "changed or started.",
        true};
    list.resize(300, 360);
    list.show();
    list.present(state);
    settle(list);
    ok &= save(list, folder, QStringLiteral("24-list-welcome-note"));
    return ok;
}

// The sidebar's groups with their Earlier folds, closed with a running session among them and
// open, in a folder and in a worktree of it, over the bar of a group just archived.
bool earlierFoldsShot(const QDir &folder) {
    const SessionSummary current =
        listed("claude:f1", "Tidy the importer's errors", "importer", "tidy", 12);
    const SessionSummary paging =
        listed("claude:f2", "Page the stock list", "importer-paging", "page", 30);
    const SessionSummary older =
        listed("claude:f3", "Check the paging offsets", "importer-paging", "offsets", 60 * 24 * 12);
    SessionListPresentation::ListInputs inputs;
    inputs.groups = ProjectGroup::group({current, paging, older});
    const ProjectKey main = current.project()->key();
    for (ProjectGroup &group : inputs.groups)
        if (group.id != main)
            group.worktreeOf = main;
    inputs.earlier =
        [main](const ProjectKey &key) -> std::optional<SessionListPresentation::EarlierFold> {
        if (key == main)
            return SessionListPresentation::EarlierFold{3, false, SessionState::running()};
        return SessionListPresentation::EarlierFold{1, true, std::nullopt};
    };
    inputs.isCollapsed = [](const ProjectKey &) { return false; };
    SessionListState state;
    state.now = date::fromSecondsSince1970(fixtureNow);
    state.items = SessionListPresentation::items(inputs);
    state.undoMessage = "Archived 4 sessions in handbook";
    state.undoShowsShortcut = true;
    SessionListView list;
    list.resize(300, 300);
    list.show();
    list.present(state);
    settle(list);
    return save(list, folder, QStringLiteral("25-list-earlier-folds"));
}

// The sidebar at the first run, while the index is read and when it found nothing: the
// placeholder alone, its advice whole at the sidebar's width.
bool firstRunListShots(const QDir &folder) {
    bool ok = true;
    for (const bool settled : {false, true}) {
        SessionListView list;
        SessionListState state;
        const SessionFilter every({ProviderID::claudeCode, ProviderID::codex}, std::nullopt,
                                  std::nullopt, false, false, false, false, false,
                                  SessionFilter::Sort::lastActivity, true, std::nullopt);
        const SessionListPresentation::PlaceholderInputs inputs{every, settled};
        state.placeholder = SessionListPresentation::placeholder(inputs);
        list.resize(280, 420);
        list.show();
        list.present(state);
        settle(list);
        ok &= save(list, folder,
                   settled ? QStringLiteral("24-list-empty") : QStringLiteral("24-list-reading"));
    }
    return ok;
}

// A tree on another computer: a folder that cannot be read and names that cannot be
// shown, each with its notice row.
bool remoteTreeShot(const QDir &folder) {
    bool ok = true;
    FixtureServices services(date::fromSecondsSince1970(fixtureNow));
    const MachineID lab = MachineID::fromIdentity("lab");
    auto files = pictureMachineFiles(lab);
    auto tree = std::make_shared<FileTreeModel>(FileLocation{lab, "/srv/shop"}, false, files,
                                                "/srv/shop", services.background, services.sleeper);
    FileTreeItemModel items;
    items.noticeText = [](const FileNotice &notice) {
        return QString::fromStdString(
            FilePanelPresentation::noticeText(notice.kind, "lab", std::nullopt));
    };
    QTreeView outline;
    outline.setHeaderHidden(true);
    outline.setModel(&items);
    outline.resize(300, 300);
    items.setTree(tree);
    tree->expand({"assets", "private"});
    items.onReload = [&] { outline.expandAll(); };
    outline.show();
    for (int round = 0; round < 5; ++round)
        settleWithPool(outline, services.background);
    outline.expandAll();
    settle(outline);
    ok &= save(outline, folder, QStringLiteral("19-file-panel-remote"));
    return ok;
}

// The status bar under a session on another computer, with a note raised.
bool remoteStatusShot(const QDir &folder) {
    bool ok = true;
    const MachineBadge lab(MachineID::fromIdentity("lab"), "lab", "server.rack",
                           MachineBadge::Look::plain, "lab", std::nullopt);
    const SessionSummary session = fixtureSession();
    StatusBarItems items = StatusBarPresentation::present(session, "/nowhere");
    StatusBarPresentation::onComputer(items, session, lab, QDir::homePath().toStdString());
    items.run = StatusBarPresentation::runningState(std::nullopt);
    StatusBarView bar;
    bar.placeNote(StatusBarView::Note::remoteNote, new QLabel("Copied a path on lab"));
    bar.present(items);
    bar.resize(900, bar.sizeHint().height());
    settle(bar);
    ok &= save(bar, folder, QStringLiteral("23-status-remote"));
    return ok;
}

// The remote folder picker of the New Session sheet: a typed path that the computer
// does not have, with Make Folder offered.
bool remoteFolderShot(const QDir &folder) {
    bool ok = true;
    ManualClock clock(date::fromSecondsSince1970(fixtureNow));
    ManualSleeper sleeper(clock);
    RemoteFolderModel::LookUp lookUp = [](std::string,
                                          MachineID) -> QCoro::Task<core::RemoteFolderAnswer> {
        co_return core::RemoteFolderAnswer{core::RemoteFolderAnswer::Missing{}};
    };
    RemoteFolderModel::Make make = [](std::string, MachineID) -> QCoro::Task<> { co_return; };
    auto picker =
        std::make_shared<RemoteFolderModel>(MachineID::fromIdentity("studio"), "studio",
                                            "~/work/atlas", "/home/dev", make, lookUp, sleeper);
    picker->submit();
    RemoteFolderSheet sheet(picker, "Choose", "Where the new session starts.");
    settle(sheet);
    ok &= save(sheet, folder, QStringLiteral("31-remote-folder"));
    return ok;
}

// The quick switcher over a window: the newest sessions, then the folders a word finds.
bool switcherShots(const QDir &folder) {
    bool ok = true;
    FixtureServices services(date::fromSecondsSince1970(fixtureNow));
    services.database.writer.write([](core::SQLiteConnection &db) {
        db.execute("INSERT INTO projects (path, name, last_activity_at) VALUES "
                   "('/home/dev/src/parser', 'parser', '2026-12-18 10:00:00.000'), "
                   "('/home/dev/src/parser-bench', 'parser-bench', '2026-12-17 10:00:00.000')");
        const char *rows[][4] = {
            {"claude:s1", "1", "Speed up the parser's tokenizer", "2026-12-18 09:00:00.000"},
            {"codex:s2", "2", "Parser error messages point at the wrong column",
             "2026-12-17 16:00:00.000"},
            {"claude:s3", "1", "Write the parser benchmark", "2026-12-12 11:00:00.000"},
        };
        for (const auto &row : rows)
            db.execute("INSERT INTO sessions (session_key, provider, project_id, cwd, "
                       "created_at, last_activity_at, first_query, origin, availability) "
                       "VALUES (?, ?, ?, '/home/dev/src/parser', ?, ?, ?, 'interactive', "
                       "'ok')",
                       row[0], row[0][0] == 'c' && row[0][1] == 'o' ? "codex" : "claude",
                       std::stoi(row[1]), row[3], row[3], row[2]);
        return 0;
    });
    AppModel model(WindowID::primary(), services.context());
    MainWindow window;
    window.resize(windowSize);
    window.showPanes();
    window.workspace()->showEmpty(WorkspacePresentation::emptyAdvice(true, true));
    SessionSwitcherView::attach(*window.centralWidget(), ViewServices::switcherFacets(model),
                                ViewServices::switcher(model));
    settle(window);
    model.switcher().showSwitcher();
    settleWithPool(window, services.background);
    // Halfway down from the top edge, fading in.
    ok &= saveMidway(window, FloatingCard::motionMilliseconds / 2, folder,
                     QStringLiteral("50a-switcher-coming"));
    model.switcher().switcher().selectNext();
    settleWithPool(window, services.background);
    ok &= save(window, folder, QStringLiteral("50-switcher"));
    // Halfway back up, fading out; the panel itself has gone already.
    model.tabs().hideSwitcher();
    settle(window);
    ok &= saveMidway(window, FloatingCard::motionMilliseconds / 2, folder,
                     QStringLiteral("50b-switcher-leaving"));
    model.switcher().showSwitcher();
    settleWithPool(window, services.background);
    comeToRest(window);
    model.switcher().switcher().setQuery("parser");
    settleWithPool(window, services.background);
    services.sleeper.advance(std::chrono::milliseconds(120));
    settleWithPool(window, services.background);
    ok &= save(window, folder, QStringLiteral("51-switcher-folders"));
    // A typed path: the folders under it, to start in or to make.
    model.switcher().switcher().setQuery("/home/dev/src/");
    settleWithPool(window, services.background);
    services.sleeper.advance(std::chrono::milliseconds(120));
    settleWithPool(window, services.background);
    ok &= save(window, folder, QStringLiteral("51-switcher-typed-path"));
    model.tabs().hideSwitcher();
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(AppIcon::make());
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("ui-shots"));
    QDir().mkpath(folder.path());
    // In this order: the editor's pictures use the session folder the shell's picture made.
    bool ok = true;
    ok &= startingShots(folder);
    ok &= noSessionShot(folder);
    ok &= sessionShots(folder);
    ok &= projectsShot(folder);
    ok &= newSessionShot(folder);
    ok &= sessionMenuShots(folder);
    ok &= aboutShot(folder);
    ok &= tabsShots(folder);
    ok &= copyingShot(folder);
    ok &= shellShots(folder);
    ok &= shellStartingShot(folder);
    ok &= editorShots(folder);
    ok &= openSessionsShot(folder);
    ok &= listFailureShot(folder);
    ok &= welcomeNoteShot(folder);
    ok &= firstRunListShots(folder);
    ok &= earlierFoldsShot(folder);
    ok &= remoteTreeShot(folder);
    ok &= remoteStatusShot(folder);
    ok &= remoteFolderShot(folder);
    ok &= switcherShots(folder);
    ok &= settingsShots(folder);
    ok &= finderShots(folder);
    ok &= dropShots(folder);
    ok &= phoneShots(folder);
    ok &= editorTabShots(folder);
    return ok ? 0 : 1;
}
