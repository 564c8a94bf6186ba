#include "Views/Common/Animations.h"
#include "Views/Sidebar/ShownRows.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Files/Buffers/BufferStore.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/Phone/PhoneConsoleSessions.h"
#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Switcher/SessionSwitcherModel.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Views/Common/EmptyStateView.h"
#include "CorvaneUI/Views/Files/FilePanelView.h"
#include "CorvaneUI/Views/Overview/OverviewGridView.h"
#include "CorvaneUI/Views/Settings/WelcomeView.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/Views/Switcher/SessionSwitcherView.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/Views/Workspace/RemoteOverlayView.h"
#include "CorvaneUI/Views/Workspace/SessionStandInView.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/FrontFiles.h"
#include "CorvaneUI/WindowModel/FrontSession.h"
#include "CorvaneUI/WindowModel/ListTiers.h"
#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"
#include "CorvaneUI/WindowModel/RunningTabs.h"
#include "CorvaneUI/WindowModel/SessionArchiving.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/TabSelection.h"
#include "CorvaneUI/WindowModel/TerminalLinks.h"
#include "CorvaneUI/WindowModel/WindowClosing.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
#include "CorvaneUI/WindowModel/WindowPreview.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowSwitcher.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"
#include "CorvaneUI/Windows/SavedPlacement.h"
#include "CorvaneUI/Windows/WindowFrameText.h"

#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Remote/Connection/MachineFiles.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/System/SystemWallClock.h"

#include "model/Bytes.h"
#include "model/DiscoveryBatch.h"
#include "model/Json.h"
#include "model/Machine.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <utility>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

class TypedBytes : public TerminalExecution {
public:
    void send(std::string bytes, std::function<void()> done) override {
        sent += bytes;
        done();
    }
    void resize(int, int, std::function<void()> done) override { done(); }
    void leaveHistory(std::function<void()> done) override { done(); }
    std::string sent;
};

// A terminal the application's registry made, and what it sends.
struct OpenTerminal {
    std::shared_ptr<TypedBytes> execution = std::make_shared<TypedBytes>();
    CorvaneTerminalView *view = nullptr;

    explicit OpenTerminal(TerminalViewRegistry &terminals) {
        TerminalEndpoints endpoints;
        endpoints.execution = execution;
        view = terminals.view(ExecutionID(Uuid::random()), endpoints, std::nullopt, true);
        view->show();
        EventLoop::drain();
    }
    std::string altB() {
        execution->sent.clear();
        QTest::keyClick(view, Qt::Key_B, Qt::AltModifier);
        EventLoop::drain();
        return execution->sent;
    }
};

// The terminals follow "Use Alt as Meta key" and "programs may copy" from the saved settings at
// start, and every change made in the settings window after it, open terminals included.
TEST(StartUpWiring, TerminalsFollowAltAsMetaAndCopyingFromStartAndOnEveryChange) {
    StartedApplication app;
    app.defaults.setString("OptionAsMeta", "neither");
    app.defaults.setBoolean("ProgramsMayCopy", false);
    ASSERT_TRUE(app.start());
    TerminalViewRegistry *terminals = app.scenes->terminals();
    ASSERT_NE(terminals, nullptr);
    EXPECT_EQ(terminals->optionAsMeta(), OptionAsMeta::neither);
    EXPECT_FALSE(terminals->programsMayCopy());

    OpenTerminal open(*terminals);
    const std::string plain = open.altB();
    EXPECT_FALSE(plain.empty());
    EXPECT_NE(plain, "\x1b"
                     "b")
        << "Alt is not Meta";
    app.settings().setOptionAsMeta("left");
    EXPECT_EQ(open.altB(), "\x1b"
                           "b")
        << "the left Alt now acts as Meta";
    app.settings().setOptionAsMeta("right");
    EXPECT_EQ(open.altB(), plain);
    EXPECT_EQ(OpenTerminal(*terminals).altB(), plain) << "a terminal opened later too";
    app.settings().setProgramsMayCopy(true);
    EXPECT_TRUE(terminals->programsMayCopy());
}

std::vector<const SessionListItem *> itemsOf(const SessionListView &list,
                                             SessionListItem::Kind kind) {
    std::vector<const SessionListItem *> found;
    for (int row = 0; row < shownRows(list).rowCount(); ++row)
        if (shownRows(list).item(row).kind == kind)
            found.push_back(&shownRows(list).item(row));
    return found;
}

// A home of conversations on ten working days in one folder and one conversation weeks old in
// another: once the index settles, the sidebar folds the first folder's three oldest under
// "Earlier" and the old folder under "Earlier Folders".
TEST(StartUpWiring, TheSidebarFoldsConversationsOlderThanTheTierBoundary) {
    StartedApplication app;
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto alpha = app.root / "work" / "alpha";
    const auto beta = app.root / "work" / "beta";
    for (int day = 0; day < 10; ++day)
        app.writeConversation(alpha,
                              "0000000" + std::to_string(day) + "-1111-4111-8111-111111111111",
                              now - hours(24 * day) - minutes(5));
    app.writeConversation(beta, "00000099-2222-4222-8222-222222222222", now - hours(24 * 40));
    ASSERT_TRUE(app.start());
    // The window's sidebar, looked up at each turn: the window may set its list anew.
    auto sidebar = [&]() -> const SessionListView * {
        for (QWidget *widget : app.primaryWindow()->findChildren<QWidget *>())
            if (auto *list = dynamic_cast<SessionListView *>(widget))
                return list;
        return nullptr;
    };
    ASSERT_TRUE(app.waitFor([&] {
        const SessionListView *list = sidebar();
        return app.startUp().indexStatus().hasSettled() && list &&
               !itemsOf(*list, SessionListItem::Kind::earlierFolders).empty() &&
               !itemsOf(*list, SessionListItem::Kind::earlier).empty();
    })) << "rows listed: "
        << (sidebar() ? shownRows(*sidebar()).rowCount() : -1);
    const SessionListView *list = sidebar();
    const auto earlier = itemsOf(*list, SessionListItem::Kind::earlier);
    ASSERT_EQ(earlier.size(), 1u);
    EXPECT_EQ(earlier.front()->title, "Earlier");
    EXPECT_EQ(earlier.front()->count, 3) << "the days before the seventh newest";
    const auto folders = itemsOf(*list, SessionListItem::Kind::earlierFolders);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.front()->title, "Earlier Folders");
    EXPECT_EQ(folders.front()->count, 1);
    EXPECT_EQ(itemsOf(*list, SessionListItem::Kind::session).size(), 7u)
        << "the current sessions show; the folded ones do not";
}

// What the phone console does to start a session: the runner's reporting start.
QCoro::Task<> startAsThePhoneDoes(QPointer<SessionRunner> runner, std::filesystem::path folder,
                                  std::shared_ptr<std::optional<StartOutcome>> outcome) {
    if (!runner)
        co_return;
    *outcome = co_await runner->console().startReporting(
        std::move(folder), ProviderInstance::local(ProviderID::claudeCode), {});
}

// A session started while no window runs, the way StartSession does it: left in the
// application's tmux, and in no saved window state.
QCoro::Task<> startWithoutWindows(StartUp *startUp, std::filesystem::path folder,
                                  std::shared_ptr<std::optional<SessionKey>> started) {
    auto launcher = startUp->services()->launcher();
    auto starting = [launcher, folder] {
        return launcher->startSession(folder, ProviderInstance::local(ProviderID::claudeCode));
    };
    const auto launch = co_await offMain(startUp->background(), std::move(starting));
    *started = launch.session;
}

bool hasTab(const OpenSessions &open, const SessionKey &key) {
    return std::any_of(open.sessions().begin(), open.sessions().end(),
                       [&](const SessionSummary &tab) { return tab.key() == key; });
}

// A session the phone console starts gets a tab in the window; at the next start a session
// that was left in the application's tmux, and that no saved window lists, gets one too.
TEST(StartUpWiring, SessionsThePhoneStartsOrTmuxHoldsGetTabs) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartedApplication app;
    app.useStandInAgent();
    ASSERT_TRUE(app.start());
    const auto phoneFolder = app.root / "work" / "phone";
    std::filesystem::create_directories(phoneFolder);
    auto outcome = std::make_shared<std::optional<StartOutcome>>();
    detach(startAsThePhoneDoes(app.scenes->runner(), phoneFolder, outcome), "phone start");
    ASSERT_TRUE(app.waitFor([&] { return outcome->has_value(); }));
    const auto *failed = std::get_if<StartOutcome::Failed>(&(*outcome)->value);
    ASSERT_FALSE(failed) << failed->error.what();
    const SessionKey phoneSession = std::get<StartOutcome::Launched>((*outcome)->value).key;
    EXPECT_TRUE(app.waitFor([&] {
        return hasTab(*app.primary().context().openSessions, phoneSession);
    })) << "the phone's session has a tab";
    app.stop();

    // Another session starts while no window runs.
    const auto tmuxFolder = app.root / "work" / "held";
    std::filesystem::create_directories(tmuxFolder);
    auto started = std::make_shared<std::optional<SessionKey>>();
    {
        Background background;
        StartUp startUp(app.environment(), app.defaults, background);
        startUp.makeInterface = [tmuxFolder, started](StartUp &made) {
            return startWithoutWindows(&made, tmuxFolder, started);
        };
        detach(startUp.run(), "start-up without windows");
        ASSERT_TRUE(
            app.waitFor([&] { return started->has_value() || startUp.failure().has_value(); }));
        ASSERT_TRUE(started->has_value());
    }

    ASSERT_TRUE(app.start());
    OpenSessions &open = *app.primary().context().openSessions;
    EXPECT_TRUE(app.waitFor([&] { return hasTab(open, **started); }))
        << "the session adopted from tmux has a tab";
    EXPECT_TRUE(hasTab(open, phoneSession)) << "the saved tab came back";
}

// A session that waits for the person shows its count on the dock's badge and in the window's
// title; none waits at first.
TEST(StartUpWiring, TheBadgeAndTheWindowTitleCountTheSessionsWaitingForThePerson) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartedApplication app;
    app.useStandInAgent(true);
    ASSERT_TRUE(app.start());
    EXPECT_EQ(app.scenes->dockBadgeLabel(), std::nullopt);
    EXPECT_FALSE(app.primaryWindow()->windowTitle().contains(QStringLiteral("waiting")));

    const auto folder = app.root / "work" / "asking";
    std::filesystem::create_directories(folder);
    auto outcome = std::make_shared<std::optional<StartOutcome>>();
    detach(startAsThePhoneDoes(app.scenes->runner(), folder, outcome), "start");
    ASSERT_TRUE(app.waitFor([&] { return outcome->has_value(); }));
    ASSERT_TRUE(std::holds_alternative<StartOutcome::Launched>((*outcome)->value));
    EXPECT_TRUE(app.waitFor([&] { return app.scenes->dockBadgeLabel() == "1"; }, 60'000))
        << "waiting: " << app.scenes->runner()->survey().blockedCount();
    EXPECT_TRUE(app.waitFor([&] {
        return app.primaryWindow()->windowTitle().endsWith(QStringLiteral(" (1 session waiting)"));
    })) << app.primaryWindow()->windowTitle().toStdString();
}

QCoro::Task<> saveForQuit(QPointer<AppModel> model, std::shared_ptr<bool> saved) {
    if (model)
        co_await model->saveForQuit();
    *saved = true;
}

// The window's sidebar list, looked up at each turn: the window may set its list anew.
const SessionListView *sidebarOf(const StartedApplication &app) {
    for (QWidget *widget : app.primaryWindow()->findChildren<QWidget *>())
        if (auto *list = dynamic_cast<SessionListView *>(widget))
            return list;
    return nullptr;
}

// The row of the list whose line has `key`, or null.
const SessionListItem *shownItem(const SessionListView &list, const std::string &key) {
    const int row = shownRows(list).rowOf(key);
    return row >= 0 ? &shownRows(list).item(row) : nullptr;
}

// A plain click on the row with `key`, as the person makes it.
bool clickRow(const SessionListView &list, const std::string &key) {
    const int row = shownRows(list).rowOf(key);
    if (row < 0)
        return false;
    QListView &view = *list.list();
    const QRect place = view.visualRect(view.model()->index(row, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    EventLoop::drain();
    return true;
}

// The folds the person opened with a click are part of the window's state: after a quit (the
// application's own, or the window's save for it) and a start the groups are still unfolded and
// the Earlier fold still open.
TEST(StartUpWiring, FoldsOpenedByAClickComeBackAfterARestart) {
    for (const bool applicationQuits : {false, true}) {
        SCOPED_TRACE(applicationQuits ? "the application's quit" : "the window's save for a quit");
        StartedApplication app;
        using namespace std::chrono;
        const auto now = system_clock::now();
        const auto alpha = app.root / "work" / "alpha";
        const auto gamma = app.root / "work" / "gamma";
        for (int day = 0; day < 10; ++day)
            app.writeConversation(alpha,
                                  "0000000" + std::to_string(day) + "-1111-4111-8111-111111111111",
                                  now - hours(24 * day) - minutes(5));
        app.writeConversation(gamma, "00000042-3333-4333-8333-333333333333", now - hours(2));
        // Past the welcome, which would open the newest folders by itself.
        app.defaults.setBoolean(WelcomeState::finishedKey, true);
        ASSERT_TRUE(app.start());
        // The groups' lines, found by their titles.
        auto groupLine = [&](const std::string &title) -> std::optional<ProjectKey> {
            const SessionListView *list = sidebarOf(app);
            if (!list)
                return std::nullopt;
            for (const SessionListItem *header : itemsOf(*list, SessionListItem::Kind::groupHeader))
                if (header->title == title)
                    return header->group;
            return std::nullopt;
        };
        ASSERT_TRUE(app.waitFor([&] {
            return app.startUp().indexStatus().hasSettled() && groupLine("alpha") &&
                   groupLine("gamma");
        }));
        const std::string alphaGroup = "group:" + groupLine("alpha")->rawValue();
        const std::string gammaGroup = "group:" + groupLine("gamma")->rawValue();
        const std::string alphaEarlier = "earlier:" + groupLine("alpha")->rawValue();
        auto listed = [&](const std::string &key) {
            const SessionListView *list = sidebarOf(app);
            return list && shownItem(*list, key) != nullptr;
        };
        auto expanded = [&](const std::string &key) {
            const SessionListView *list = sidebarOf(app);
            const SessionListItem *item = list ? shownItem(*list, key) : nullptr;
            return item && item->isExpanded;
        };
        for (const std::string &group : {alphaGroup, gammaGroup}) {
            ASSERT_FALSE(expanded(group)) << group << " starts folded";
            ASSERT_TRUE(clickRow(*sidebarOf(app), group));
            ASSERT_TRUE(app.waitFor([&] { return expanded(group); })) << group;
        }
        ASSERT_TRUE(app.waitFor([&] { return listed(alphaEarlier); }));
        ASSERT_FALSE(expanded(alphaEarlier));
        ASSERT_TRUE(clickRow(*sidebarOf(app), alphaEarlier));
        ASSERT_TRUE(app.waitFor([&] { return expanded(alphaEarlier); }));

        if (applicationQuits) {
            app.scenes->requestQuit();
            ASSERT_TRUE(app.waitFor([&] { return app.exits > 0; }));
        } else {
            auto saved = std::make_shared<bool>(false);
            detach(saveForQuit(&app.primary(), saved), "saving for quit");
            ASSERT_TRUE(app.waitFor([&] { return *saved; }));
        }
        app.stop();
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(app.waitFor([&] {
            return app.startUp().indexStatus().hasSettled() &&
                   app.primary().saving().hasRestored() && listed(alphaEarlier) &&
                   listed(gammaGroup);
        })) << "alpha's Earlier fold is drawn once alpha's group is unfolded";
        EXPECT_TRUE(expanded(alphaGroup));
        EXPECT_TRUE(expanded(gammaGroup));
        EXPECT_TRUE(expanded(alphaEarlier));
    }
}

// "Bigger Text" grows the terminals and the editors alike, and the primary window keeps the
// size for the next start.
TEST(StartUpWiring, BiggerTextReachesTheEditorsAndIsKeptForTheNextStart) {
    StartedApplication app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor([&] { return app.primary().saving().hasRestored(); }));
    const double size = app.scenes->terminals()->fontSize();
    app.primary().front().stepTerminalFontSize(1);
    FileServices &files = *app.primary().context().fileServices;
    EXPECT_EQ(app.scenes->terminals()->fontSize(), size + 1);
    EXPECT_EQ(files.textSize(), size + 1);
    EXPECT_EQ(files.buffers().fontSize(), size + 1) << "the editors' documents";
    auto saved = std::make_shared<bool>(false);
    detach(saveForQuit(&app.primary(), saved), "saving for quit");
    ASSERT_TRUE(app.waitFor([&] { return *saved; }));
    app.stop();

    ASSERT_TRUE(app.start());
    EXPECT_TRUE(app.waitFor([&] { return app.scenes->terminals()->fontSize() == size + 1; }));
    EXPECT_EQ(app.primary().context().fileServices->textSize(), size + 1);
}

// The agents keep their data where CLAUDE_CONFIG_DIR and CODEX_HOME of the login environment say:
// the started application's file system protects those folders, a file there opens read-only
// with the reason, and the home's default folders, which no agent uses then, are not protected.
TEST(StartUpWiring, TheAgentsDataIsProtectedWhereTheirVariablesPutIt) {
    StartedApplication app;
    const std::filesystem::path claude = app.root / "claude-data";
    const std::filesystem::path codex = app.root / "codex-data";
    std::ofstream(app.loginShell) << "#!/bin/sh\n"
                                  << "CLAUDE_CONFIG_DIR='" << claude.string() << "'\n"
                                  << "CODEX_HOME='" << codex.string() << "'\n"
                                  << "export CLAUDE_CONFIG_DIR CODEX_HOME\n"
                                     "shift\n"
                                     "exec /bin/sh -c \"$1\"\n";
    const std::filesystem::path settings = claude / "settings.json";
    std::filesystem::create_directories(claude);
    std::ofstream(settings) << "{}\n";
    ASSERT_TRUE(app.start());
    const FileServices &files = *app.primary().context().fileServices;
    const auto &local = files.fileSystems().local;
    EXPECT_TRUE(local->isUnderProtectedRoot(settings.string()));
    EXPECT_TRUE(local->isUnderProtectedRoot((codex / "sessions" / "a.jsonl").string()));
    EXPECT_FALSE(local->isUnderProtectedRoot((app.home / ".claude" / "settings.json").string()));
    EXPECT_FALSE(local->isUnderProtectedRoot((app.home / ".codex" / "config.toml").string()));

    auto reason = std::make_shared<std::optional<std::optional<std::string>>>();
    detach(
        [](BufferStore *store, std::filesystem::path file,
           std::shared_ptr<std::optional<std::optional<std::string>>> reason) -> QCoro::Task<> {
            const BufferStore::OpenedFile opened = co_await store->open(file, Uuid::random(), {});
            *reason = opened.buffer() ? (*opened.buffer())->readOnlyReason()
                                      : std::optional<std::string>();
        }(&app.primary().context().fileServices->buffers(), settings, reason),
        "opening the agent's settings");
    ASSERT_TRUE(app.waitFor([&] { return reason->has_value(); }));
    EXPECT_EQ(**reason, "This file is part of an agent\u2019s own data, which Corvane never "
                        "changes. It is open read-only.");
}

// A link the window opens that names a file (a welcome note's, an artifact's) opens the file in
// that window's editor.
TEST(StartUpWiring, AFileLinkTheWindowOpensGoesToItsEditor) {
    StartedApplication app;
    const std::filesystem::path notes = app.home / "notes.md";
    std::ofstream(notes) << "# Notes\n";
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor([&] { return app.primary().saving().hasRestored(); }));
    app.primary().context().openLink("file://" + notes.string());
    const auto &request = app.primary().files().editorTabs().openRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->file.path, notes.string());
    EXPECT_FALSE(request->file.machine);
    EXPECT_TRUE(request->focus);
}

// A started window with one conversation of a folder in front, its panes changed through the
// menu bar's items as the person changes them.
struct WindowWithPanes {
    StartedApplication app;
    std::filesystem::path folder = app.root / "work" / "panes";
    MainWindow *window = nullptr;
    AppModel *model = nullptr;

    bool start() {
        app.writeConversation(folder, "00000001-5555-4555-8555-555555555555",
                              std::chrono::system_clock::now() - std::chrono::minutes(5));
        if (!app.start())
            return false;
        window = app.primaryWindow();
        model = &app.primary();
        if (!app.waitFor([&] { return model->browser().rows().size() == 1; }))
            return false;
        model->opening().open(model->browser().rows().front(), false);
        return app.waitFor([&] { return model->files().root().location().has_value(); });
    }
    // The item of the menu bar, once it is enabled; the menus follow the model a turn later.
    bool choose(const std::string &id) {
        QAction *action = window->menus().action(id);
        if (!action || !app.waitFor([&] { return action->isEnabled(); }, 5'000))
            return false;
        action->trigger();
        EventLoop::drain();
        return true;
    }
    bool openEditorBeside() {
        const auto notes = folder / "notes.md";
        std::ofstream(notes) << "# Notes\n";
        model->context().openLink("file://" + notes.string());
        if (!app.waitFor([&] { return model->files().editorTabs().frontEditor() != nullptr; }))
            return false;
        return model->files().placement() == WorkspacePlacement::beside ||
               choose("toggleEditorPlacement");
    }
    bool minimumWidthBecomes(int width) {
        return app.waitFor([&] { return window->minimumWidth() == width; }, 5'000);
    }
    // Quits once the window's state is saved and starts again: the model of the window it
    // restored, none when a step failed.
    AppModel *restart() {
        if (!app.waitFor([&] { return !model->saving().pendingState(); }))
            return nullptr;
        app.stop();
        if (!app.start())
            return nullptr;
        AppModel &again = app.primary();
        return app.waitFor([&] { return again.saving().hasRestored(); }) ? &again : nullptr;
    }
};

// The window's frame may become as narrow as the panes it shows allow, and no narrower: the file
// panel's own toggle (its menu item, Ctrl+Shift+B) and an editor beside the terminal widen it.
TEST(StartUpWiring, TheWindowsMinimumWidthFollowsThePanesItShows) {
    WindowWithPanes w;
    ASSERT_TRUE(w.start());
    QAction *toggle = w.window->menus().action("toggleFilePanel");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    WindowLayout &layout = w.model->layout();
    struct Case {
        bool sidebar;
        bool filePanel;
        int width;
    };
    for (const Case &c : {Case{true, false, 700}, Case{true, true, 860}, Case{false, true, 640},
                          Case{false, false, 480}, Case{true, true, 860}}) {
        layout.setSidebarVisible(c.sidebar);
        if (w.model->files().isPanelVisible() != c.filePanel) {
            ASSERT_TRUE(w.choose("toggleFilePanel"));
        }
        EXPECT_TRUE(w.minimumWidthBecomes(c.width))
            << c.sidebar << c.filePanel << ": " << w.window->minimumWidth();
        EXPECT_EQ(layout.minimumWindowWidth(), c.width);
    }
    ASSERT_TRUE(w.openEditorBeside());
    EXPECT_TRUE(w.minimumWidthBecomes(1140)) << w.window->minimumWidth();
    EXPECT_EQ(layout.paneLayout(),
              (PaneLayout{true, true, WorkspacePlacement::beside, WorkspacePlacement::below}));
}

// Arranging the windows in a grid narrower than the panes need hides the file panel and the
// sidebar and moves the editor below; undoing it brings all three back.
TEST(StartUpWiring, ArrangingWindowsFoldsThePanesAndUndoingBringsThemBack) {
    WindowWithPanes w;
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.choose("toggleFilePanel"));
    ASSERT_TRUE(w.openEditorBeside());
    ASSERT_TRUE(w.minimumWidthBecomes(1140));
    w.app.registry()->usableArea = [](const QScreen &) { return QRectF(0, 0, 700, 900); };
    const PaneLayout before{true, true, WorkspacePlacement::beside, WorkspacePlacement::below};
    ASSERT_TRUE(w.choose("arrangeInGrid"));
    WorkspaceFiles &files = w.model->files();
    EXPECT_FALSE(files.isPanelVisible());
    EXPECT_FALSE(w.model->layout().sidebarVisible());
    EXPECT_EQ(files.placement(), WorkspacePlacement::below);
    EXPECT_TRUE(w.minimumWidthBecomes(480)) << w.window->minimumWidth();

    ASSERT_TRUE(w.choose("undo"));
    EXPECT_EQ(w.model->layout().paneLayout(), before);
    EXPECT_TRUE(files.isPanelVisible());
    EXPECT_EQ(files.placement(), WorkspacePlacement::beside);
    EXPECT_TRUE(w.minimumWidthBecomes(1140)) << w.window->minimumWidth();
}

// The undo bar's key works where the bar is: in the session list Ctrl+Z undoes the group just
// archived, and Ctrl+Shift+Z archives it again, through the window's one undo manager.
TEST(StartUpWiring, TheSessionListTakesTheUndoBarsKey) {
    WindowWithPanes w;
    ASSERT_TRUE(w.start());
    UndoManager *undo = ViewServices::undoManager(*w.model);
    const ProjectGroup group = w.model->browser().groups().front();
    w.model->archiving().archiveGroup(group, undo);
    ASSERT_TRUE(w.app.waitFor([&] { return w.model->browser().rows().empty(); }));
    SessionListView *list = nullptr;
    for (QWidget *widget : w.window->findChildren<QWidget *>())
        if (auto *found = dynamic_cast<SessionListView *>(widget))
            list = found;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(w.app.waitFor([&] { return !list->undoKey()->isHidden(); }));
    EXPECT_EQ(list->undoKey()->text().toStdString(), "Ctrl+Z");

    // The list's keys answer while the focus is in it, in the active window. With every row
    // archived the list shows only its undo bar, and the focus may have gone anywhere else in
    // the window: it is put on the bar's button, as a person's click would.
    const auto inList = [&] {
        QWidget *focus = QApplication::focusWidget();
        return QApplication::activeWindow() == w.window && focus && list->isAncestorOf(focus);
    };
    const auto focusedList = [&] {
        return w.app.waitFor([&] {
            if (!inList()) {
                w.window->activateWindow();
                for (QAbstractButton *button : list->findChildren<QAbstractButton *>())
                    if (button->isVisible()) {
                        button->setFocus(Qt::MouseFocusReason);
                        break;
                    }
            }
            return inList();
        });
    };
    ASSERT_TRUE(focusedList());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(w.app.waitFor([&] { return w.model->browser().rows().size() == 1; }))
        << "undone by the key";
    ASSERT_TRUE(focusedList());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(w.app.waitFor([&] { return w.model->browser().rows().empty(); }))
        << "done again by the key";
}

// Where each main window stood when it was first shown.
class FirstShows : public QObject {
public:
    std::vector<QRect> frames;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show)
            if (auto *window = dynamic_cast<MainWindow *>(watched))
                frames.push_back(window->geometry());
        return QObject::eventFilter(watched, event);
    }
};

// The first window opens inside the usable area of its screen, here the test platform's, which
// is smaller than the default size; the frame it is then given is put back at the next start,
// before the window first shows: it appears where it was, not at the default frame and then there.
TEST(StartUpWiring, TheFirstWindowFitsItsScreenAndAFrameItWasGivenComesBack) {
    StartedApplication app;
    // Nothing saved in a new home: the window shows at once, while start-up goes on.
    app.begin();
    EXPECT_TRUE(app.primaryWindow()->isVisible() && !app.primaryModel())
        << "a new home's window was held until its model was made";
    ASSERT_TRUE(app.waitFor([&] { return app.primaryModel() != nullptr; }));
    ASSERT_TRUE(app.waitFor([&] { return app.primary().saving().hasRestored(); }));
    MainWindow &window = *app.primaryWindow();
    const QRect area = window.screen()->availableGeometry();
    ASSERT_LT(area.width(), MainWindow::defaultSize.width());
    EXPECT_TRUE(area.contains(window.frameGeometry()))
        << window.width() << "x" << window.height() << " on " << area.width() << "x"
        << area.height();
    const QSize framing = window.frameGeometry().size() - window.size();
    EXPECT_EQ(window.size(), MainWindow::defaultSize.boundedTo(area.size() - framing));

    // No narrower than the panes' minimum.
    const QRect given(area.x() + 30, area.y() + 20, std::max(720, window.minimumWidth()), 440);
    window.setGeometry(given);
    const std::string givenText = std::to_string(given.x()) + " " + std::to_string(given.y()) +
                                  " " + std::to_string(given.width()) + " 440 ";
    ASSERT_TRUE(app.waitFor([&] {
        const auto &frame = app.primary().layout().frame();
        return frame && frame->starts_with(givenText) && !app.primary().saving().pendingState();
    })) << app.primary().layout().frame().value_or("no frame")
        << "; minimum width " << window.minimumWidth();
    app.stop();
    FirstShows shows;
    qApp->installEventFilter(&shows);
    // The saved frame is read before the window is made: it shows there at once, before start-up
    // has made its model, not once the model has read it.
    app.begin();
    const bool shownAtOnce = app.primaryWindow()->isVisible() && !app.primaryModel();
    ASSERT_TRUE(app.waitFor([&] {
        return app.primaryModel() && app.primary().saving().hasRestored() &&
               app.primaryWindow()->isVisible();
    }));
    qApp->removeEventFilter(&shows);
    EXPECT_TRUE(shownAtOnce) << "the window was held until its model was made";
    ASSERT_FALSE(shows.frames.empty());
    EXPECT_EQ(shows.frames.front(), given)
        << "first shown at " << shows.frames.front().x() << "," << shows.frames.front().y() << " "
        << shows.frames.front().width() << "x" << shows.frames.front().height();
    EXPECT_EQ(app.primaryWindow()->geometry(), given)
        << app.primaryWindow()->width() << "x" << app.primaryWindow()->height();
    // The model hears where the window stands, though it was shown before it existed.
    EXPECT_TRUE(app.waitFor([&] {
        const auto &frame = app.primary().layout().frame();
        return frame && frame->starts_with(givenText);
    })) << app.primary().layout().frame().value_or("no frame");
}

// A saved frame far larger than any screen (a damaged state, or one saved on larger screens)
// still gives a window that can be seen: it shows inside the usable area of its screen from its
// first frame, and the quit saves that fitted frame, so that the next start is right as well.
TEST(StartUpWiring, ASavedFrameTooLargeForTheScreenComesBackInsideIt) {
    StartedApplication app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor([&] { return app.primary().saving().hasRestored(); }));
    const QRect area = app.primaryWindow()->screen()->availableGeometry();
    app.stop();
    const auto database = app.root / "data" / "Corvane" / "corvane.sqlite";
    {
        core::SQLiteSessionStore store(core::CorvaneDatabase::open(database),
                                       std::make_shared<core::SystemWallClock>());
        const std::optional<Bytes> saved = store.uiState("window");
        ASSERT_TRUE(saved);
        Json state = Json::parse(bytes::toText(*saved));
        state["frame"] = "0 0 100000 100000 0 0 100000 100000";
        store.setUIState(bytes::fromText(state.dump()), "window");
    }
    const auto inside = [&](const QRect &frame) {
        return area.contains(frame)
                   ? std::string()
                   : std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " " +
                         std::to_string(frame.width()) + "x" + std::to_string(frame.height()) +
                         " is not inside " + std::to_string(area.width()) + "x" +
                         std::to_string(area.height());
    };
    for (const char *start : {"the start after the damage", "the start after that"}) {
        FirstShows shows;
        qApp->installEventFilter(&shows);
        app.begin();
        ASSERT_TRUE(app.waitFor([&] {
            return app.primaryModel() && app.primary().saving().hasRestored() &&
                   app.primaryWindow()->isVisible();
        })) << start;
        qApp->removeEventFilter(&shows);
        MainWindow &window = *app.primaryWindow();
        ASSERT_FALSE(shows.frames.empty()) << start;
        EXPECT_EQ(inside(shows.frames.front()), "") << start << ", first shown";
        // Its title bar and borders too, once the platform framed it.
        EXPECT_TRUE(app.waitFor([&] { return inside(window.frameGeometry()).empty(); }, 5'000))
            << start << ": " << inside(window.frameGeometry());
        const QSize framing = window.frameGeometry().size() - window.size();
        EXPECT_EQ(window.size(), area.size() - framing) << start;

        QAction *quit = window.menus().action("quit");
        ASSERT_NE(quit, nullptr);
        quit->trigger();
        ASSERT_TRUE(app.waitFor([&] { return app.exits == 1; })) << start;
        app.stop();
        app.exits = 0;
        const auto saved = SavedPlacement::read(database);
        ASSERT_TRUE(saved && saved->frame) << start;
        const auto frame = WindowFrameText::parse(*saved->frame);
        ASSERT_TRUE(frame) << *saved->frame;
        EXPECT_EQ(inside({frame->frame.x, frame->frame.y, frame->frame.width, frame->frame.height}),
                  "")
            << start << ", saved " << *saved->frame;
    }
}

// What the workspace of the main window painted: the welcome, its empty state ("No session
// open"), the stand-in of the session in front.
class WorkspacePaints : public QObject {
public:
    int welcome = 0;
    int empty = 0;
    int standIn = 0;
    // Whether the first stand-in came before any welcome or empty state.
    bool standInFirst = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        bool inWorkspace = false;
        for (QObject *at = watched; at; at = at->parent()) {
            if (dynamic_cast<WelcomeView *>(at)) {
                ++welcome;
                break;
            }
            if (dynamic_cast<SessionStandInView *>(at)) {
                standInFirst = standInFirst || (standIn == 0 && welcome == 0 && empty == 0);
                ++standIn;
                break;
            }
            if (dynamic_cast<EmptyStateView *>(at))
                inWorkspace = true;
            if (inWorkspace && dynamic_cast<WorkspaceView *>(at)) {
                ++empty;
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// A window that restores a session in front shows that session from its first frame of panes:
// not the welcome, nor "No session open", before its saved state is back.
TEST(StartUpWiring, ARestoredWindowPaintsItsSessionFirst) {
    WindowWithPanes w;
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.app.waitFor([&] { return !w.model->saving().pendingState(); }));
    w.app.stop();
    WorkspacePaints paints;
    qApp->installEventFilter(&paints);
    ASSERT_TRUE(w.app.start());
    AppModel &again = w.app.primary();
    EXPECT_TRUE(w.app.waitFor([&] { return paints.standIn > 0; }, 10'000));
    qApp->removeEventFilter(&paints);
    ASSERT_TRUE(again.tabs().openSession().has_value());
    EXPECT_TRUE(paints.standInFirst) << paints.welcome << " paints of the welcome and "
                                     << paints.empty << " of the empty state before the session";
    EXPECT_EQ(paints.welcome + paints.empty, 0)
        << paints.welcome << " paints of the welcome and " << paints.empty << " of the empty state";
}

// The file panel shown or hidden is kept for the next start.
TEST(StartUpWiring, TheFilePanelsToggleIsKeptForTheNextStart) {
    WindowWithPanes w;
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.choose("toggleFilePanel"));
    AppModel *again = w.restart();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->files().isPanelVisible());
}

// The file panel's toolbar button is checked exactly while the panel is shown, whichever way it
// was shown or hidden: the button, the menu item, its shortcut, or the model itself (as a window
// arrangement or a restored state does). Each way is taken in both directions.
TEST(StartUpWiring, TheFilePanelsToolbarButtonIsCheckedWhileThePanelIsShown) {
    WindowWithPanes w;
    ASSERT_TRUE(w.start());
    QAction *button = w.window->toolbarAction("toggleFilePanel");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isCheckable());
    WorkspaceFiles &files = w.model->files();
    ASSERT_TRUE(w.app.waitFor([&] { return button->isEnabled(); }, 5'000));
    EXPECT_EQ(button->isChecked(), files.isPanelVisible());

    const std::pair<const char *, std::function<bool()>> ways[] = {
        {"the button", [&] { return (button->trigger(), true); }},
        {"the menu item", [&] { return w.choose("toggleFilePanel"); }},
        {"the shortcut",
         [&] {
             QTest::keyClick(w.window, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
             return true;
         }},
        {"the model", [&] { return (files.setPanelVisible(!files.isPanelVisible()), true); }},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto &[way, take] : ways) {
            const bool shown = !files.isPanelVisible();
            ASSERT_TRUE(take()) << way;
            EXPECT_TRUE(w.app.waitFor(
                [&] { return files.isPanelVisible() == shown && button->isChecked() == shown; },
                5'000))
                << way << (shown ? " showing" : " hiding") << ": the panel "
                << files.isPanelVisible() << ", the button " << button->isChecked();
        }
}

// A window whose session in front goes (its computer removed, its tab closed) has no panel to
// show: the file panel's button is not pressed then, nor after a restart that finds no session
// to open, though the setting is kept for the next session.
TEST(StartUpWiring, TheFilePanelsButtonIsNotPressedWithoutASessionToShowItBeside) {
    WindowWithPanes w;
    ASSERT_TRUE(w.start());
    QAction *button = w.window->toolbarAction("toggleFilePanel");
    ASSERT_NE(button, nullptr);
    WorkspaceFiles &files = w.model->files();
    if (!files.isPanelVisible()) {
        ASSERT_TRUE(w.choose("toggleFilePanel"));
    }
    ASSERT_TRUE(w.app.waitFor([&] { return button->isChecked(); }, 5'000));

    w.model->tabClosing().closeOpenSession();
    EXPECT_TRUE(w.app.waitFor([&] { return !w.model->tabs().openSession(); }));
    EXPECT_TRUE(w.app.waitFor([&] { return !button->isChecked() && !button->isEnabled(); }, 5'000))
        << "pressed with no panel to show";
    EXPECT_TRUE(files.isPanelVisible());

    AppModel *again = w.restart();
    ASSERT_TRUE(again);
    ASSERT_FALSE(again->tabs().openSession());
    // The menu bar and the toolbar are drawn from one state: once the menu tells the setting, the
    // button has been drawn from it too.
    QAction *item = w.app.primaryWindow()->menus().action("toggleFilePanel");
    QAction *restored = w.app.primaryWindow()->toolbarAction("toggleFilePanel");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(restored, nullptr);
    ASSERT_TRUE(w.app.waitFor([&] { return item->text() == "Hide File Panel"; }, 5'000));
    EXPECT_FALSE(restored->isChecked()) << "pressed after a restart with no panel to show";
}

// The files a window showed on a stored computer come back with the window, though the computer
// has not answered yet when the window is restored; they are not lost from the next save.
TEST(StartUpWiring, AStoredComputersFilesAreKeptWhileItHasNotAnsweredYet) {
    StartedApplication app;
    app.withRemoteComputers = true;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor([&] { return app.primary().saving().hasRestored(); }));
    app.stop();

    const Machine studio("studio-identity", "Studio", "me@studio.invalid", "pc", false, {}, Date{});
    const WorkspaceRemoteRootState root{
        studio.id(),  "/srv/app",   std::vector<std::string>{"/srv/app/notes.txt"},
        std::nullopt, std::nullopt, "/srv/app/notes.txt"};
    {
        core::SQLiteSessionStore store(
            core::CorvaneDatabase::open(app.root / "data" / "Corvane" / "corvane.sqlite"),
            std::make_shared<core::SystemWallClock>());
        store.saveMachine(studio);
        const std::optional<Bytes> saved = store.uiState("window");
        Json state = saved ? Json::parse(bytes::toText(*saved))
                           : Json{{"recent", Json::array()}, {"sidebarVisible", true}};
        state["files"]["remoteRoots"] = Json::array({root.toJson()});
        store.setUIState(bytes::fromText(state.dump()), "window");
    }

    ASSERT_TRUE(app.start());
    AppModel &again = app.primary();
    ASSERT_TRUE(app.waitFor([&] { return again.saving().hasRestored(); }));
    const auto kept = again.files().savedState().remoteRoots;
    ASSERT_TRUE(kept) << again.files().savedState().toJson().dump();
    EXPECT_EQ(*kept, std::vector<WorkspaceRemoteRootState>{root});
}

// What a restarted window's panes showed over a session of another computer: the words of the
// cover over its place, at each of their paints, and the status bar's texts in the first frame.
class RemoteFrontFrames : public QObject {
public:
    bool taken = false;
    std::vector<std::string> barTexts;
    std::optional<std::string> firstTitle;
    bool firstOffersAnAction = false;
    std::vector<std::string> titles;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        auto *widget = static_cast<QWidget *>(watched);
        auto *window = dynamic_cast<MainWindow *>(widget->window());
        if (!window || window->currentPage() != window->panesPage() ||
            !window->panesPage()->isAncestorOf(widget))
            return QObject::eventFilter(watched, event);
        RemoteOverlayView *cover = nullptr;
        // The cover has no type of its own for the toolkit: it is told by its C++ type.
        for (QWidget *child : window->findChildren<QWidget *>())
            if (auto *view = dynamic_cast<RemoteOverlayView *>(child); view && view->isVisible())
                cover = view;
        if (cover && widget == cover->title())
            titles.push_back(cover->title()->text().toStdString());
        if (!std::exchange(taken, true)) {
            if (cover) {
                firstTitle = cover->title()->text().toStdString();
                firstOffersAnAction = cover->actionButton()->isVisible();
            }
            for (QLabel *label : window->statusView()->findChildren<QLabel *>())
                if (label->isVisible() && !label->text().isEmpty())
                    barTexts.push_back(label->text().toStdString());
        }
        return QObject::eventFilter(watched, event);
    }
};

// A restart with a session of another computer in front, a computer that connects by itself:
// from the first frame the window says that computer is connecting, with nothing to press, though
// the machines service only starts later in a start; when the service's first list still says it
// is off, before its attempt begins, no frame says otherwise. The session's folder there reads
// short from the first frame, from the home that computer's last connect recorded, as it does
// once the service has answered. The first frames said "Studio is not connected" with Connect,
// and the folder in full.
TEST(StartUpWiring, ARestartsFirstFramesSayAComputerThatConnectsByItselfIsConnecting) {
    StartedApplication app;
    app.withRemoteComputers = true;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor([&] { return app.primary().saving().hasRestored(); }));
    app.stop();

    // The computer takes the connection and never answers: it stays connecting.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const Machine studio("studio-identity", "Studio",
                         "ssh://me@127.0.0.1:" + std::to_string(silent.serverPort()), "pc", true,
                         {}, Date{});
    core::ConnectRecord record;
    record.identity = studio.identity();
    record.user = "me";
    record.home = "/home/me";
    core::MachineFiles(core::CoreConfiguration::standard(app.root / "data").supportDirectory)
        .writeConnectRecord(record, studio.id());
    const SessionKey remote = *SessionKey::fromRawValue(
        "claude:0000000e-7777-4777-8777-777777777777@" + studio.id().rawValue());
    {
        core::SQLiteSessionStore store(
            core::CorvaneDatabase::open(app.root / "data" / "Corvane" / "corvane.sqlite"),
            std::make_shared<core::SystemWallClock>());
        store.saveMachine(studio);
        DiscoveredSession session{remote,
                                  ProviderID::claudeCode,
                                  ProviderSessionID(remote.identifier()),
                                  std::filesystem::path("/home/me/proj"),
                                  std::nullopt,
                                  std::nullopt,
                                  std::nullopt,
                                  std::nullopt,
                                  std::nullopt,
                                  date::fromSecondsSince1970(1'700'000'000),
                                  SessionOrigin::interactive,
                                  SessionAvailability::ok,
                                  std::nullopt};
        store.apply(DiscoveryBatch({session}, {}, IndexCursor{}, false, ParseHealth{}),
                    ProviderInstance{studio.id(), ProviderID::claudeCode}, {}, std::nullopt);
        const std::string key = remote.rawValue();
        store.setUIState(
            bytes::fromText(
                R"({"recent":[")" + key + R"("],"openSession":")" + key +
                R"(","sidebarVisible":true,"unended":[{"tab":")" + key +
                R"(","execution":{"rawValue":"0000000E-7777-4777-8777-777777777777"}}]})"),
            "window");
    }

    RemoteFrontFrames frames;
    qApp->installEventFilter(&frames);
    app.begin();
    const bool shown = app.waitFor([&] { return frames.taken; });
    // Until the service's attempt has reached the computer: its lists before were all applied.
    const bool attempted = app.waitFor([&] { return silent.hasPendingConnections(); });
    app.waitFor([] { return false; }, 100);
    qApp->removeEventFilter(&frames);
    ASSERT_TRUE(shown);
    EXPECT_EQ(frames.firstTitle, std::optional<std::string>("Connecting to Studio…"));
    EXPECT_FALSE(frames.firstOffersAnAction) << "Connect offered for a connect under way";
    EXPECT_NE(std::find(frames.barTexts.begin(), frames.barTexts.end(), "~/proj"),
              frames.barTexts.end())
        << ::testing::PrintToString(frames.barTexts);
    EXPECT_TRUE(attempted) << "the service never tried the computer";
    EXPECT_EQ(std::find(frames.titles.begin(), frames.titles.end(), "Studio is not connected"),
              frames.titles.end())
        << ::testing::PrintToString(frames.titles);
}

// Conversations in one folder, one a day, the newest first in the list and last by key.
std::vector<SessionKey> writeDays(const StartedApplication &app, int days) {
    std::vector<SessionKey> keys;
    const auto now = std::chrono::system_clock::now();
    for (int day = 0; day < days; ++day) {
        const std::string id = "0000000" + std::to_string(9 - day) + "-3333-4333-8333-333333333333";
        app.writeConversation(app.root / "work" / "days", id,
                              now - std::chrono::hours(24 * day) - std::chrono::minutes(5));
        keys.push_back(*SessionKey::fromRawValue("claude:" + id));
    }
    return keys;
}

// The selected sessions come in the order the list draws them, whatever order they were
// selected in and whatever their keys: the order bulk actions and drops act in.
TEST(StartUpWiring, TheSelectionComesInTheListsDrawingOrder) {
    StartedApplication app;
    const std::vector<SessionKey> days = writeDays(app, 3);
    ASSERT_TRUE(app.start());
    AppModel &model = app.primary();
    ASSERT_TRUE(app.waitFor([&] { return model.browser().rows().size() == 3; }));
    model.tabs().setListSelection({days[2], days[0]});
    std::vector<SessionKey> selected;
    for (const SessionSummary &session : model.flags().selectedSessions())
        selected.push_back(session.key());
    EXPECT_EQ(selected, (std::vector<SessionKey>{days[0], days[2]})) << "newest first, as drawn";
}

// The list's row of a session, as the sidebar draws it; none while a fold hides it.
std::optional<int> drawnRow(const SessionListView &list, const SessionKey &key) {
    for (int row = 0; row < shownRows(list).rowCount(); ++row) {
        const SessionListItem &item = shownRows(list).item(row);
        if (item.kind == SessionListItem::Kind::session && item.key == key.rawValue())
            return row;
    }
    return std::nullopt;
}

const SessionListView *sidebarOf(const MainWindow &window) {
    for (QWidget *widget : window.findChildren<QWidget *>())
        if (auto *list = dynamic_cast<SessionListView *>(widget))
            return list;
    return nullptr;
}

// Edit > Select All, by its key (Ctrl+Shift+A) and by its menu item, selects every row of the
// session list or of the file panel's tree when that has the keyboard, as Ctrl+A there does.
TEST(StartUpWiring, SelectAllSelectsEveryRowOfTheListOrTreeThatHasTheKeyboard) {
    StartedApplication app;
    const auto folder = app.root / "work" / "many";
    const auto now = std::chrono::system_clock::now();
    for (const char *id :
         {"00000001-6666-4666-8666-666666666666", "00000002-6666-4666-8666-666666666666",
          "00000003-6666-4666-8666-666666666666"})
        app.writeConversation(folder, id, now - std::chrono::minutes(5));
    std::filesystem::create_directories(folder / "docs");
    for (const char *file : {"a.txt", "b.txt", "c.txt"})
        std::ofstream(folder / file) << "text\n";
    ASSERT_TRUE(app.start());
    AppModel &model = app.primary();
    MainWindow &window = *app.primaryWindow();
    ASSERT_TRUE(app.waitFor([&] { return model.browser().rows().size() == 3; }));
    model.opening().open(model.browser().rows().front(), false);
    QAction *filePanel = window.menus().action("toggleFilePanel");
    ASSERT_TRUE(filePanel && app.waitFor([&] { return filePanel->isEnabled(); }));
    filePanel->trigger();
    QAbstractItemView *sessions = nullptr;
    for (QWidget *widget : window.findChildren<QWidget *>())
        if (auto *list = dynamic_cast<SessionListWidget *>(widget))
            sessions = list;
    QTreeView *tree = nullptr;
    ASSERT_TRUE(app.waitFor([&] {
        for (QWidget *widget : window.findChildren<QWidget *>())
            if (auto *panel = dynamic_cast<FilePanelView *>(widget))
                tree = panel->outline();
        return tree && tree->isVisible() && tree->model()->rowCount() == 4;
    })) << "the folder's three files and its folder listed";
    ASSERT_NE(sessions, nullptr);
    QAction *selectAll = window.menus().action("selectAll");
    ASSERT_NE(selectAll, nullptr);

    const auto selectedRows = [](QAbstractItemView *view) {
        return static_cast<int>(view->selectionModel()->selectedRows().size());
    };
    const auto focus = [&](QAbstractItemView *view) {
        return app.waitFor([&] {
            if (QApplication::focusWidget() != view) {
                window.activateWindow();
                view->setFocus(Qt::MouseFocusReason);
            }
            return QApplication::activeWindow() == &window && QApplication::focusWidget() == view;
        });
    };
    struct Case {
        const char *what;
        QAbstractItemView *view;
        bool byKey;
    };
    const Case cases[]{
        {"the session list, by the key", sessions, true},
        {"the session list, by the menu", sessions, false},
        {"the file tree, by the key", tree, true},
        {"the file tree, by the menu", tree, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(focus(c.view));
        // What the view's own Ctrl+A selects: every row a selection may hold.
        QTest::keyClick(c.view, Qt::Key_A, Qt::ControlModifier);
        const int all = selectedRows(c.view);
        ASSERT_GE(all, 3);
        c.view->clearSelection();
        ASSERT_TRUE(focus(c.view));
        if (c.byKey)
            QTest::keyClick(c.view, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        else
            selectAll->trigger();
        EXPECT_TRUE(app.waitFor([&] { return selectedRows(c.view) == all; }, 5'000))
            << selectedRows(c.view) << " of " << all << " rows selected";
        if (c.view == sessions) {
            EXPECT_EQ(model.flags().selectedSessions().size(), 3u)
                << "the window's selection follows";
        }
    }
}

// A conversation folded under "Earlier", shown from the quick switcher with Alt+Return, opens its
// fold and is the selected row of the list, as it would be had it been clicked there.
TEST(StartUpWiring, ASessionShownFromTheSwitcherIsUncoveredInTheList) {
    StartedApplication app;
    const std::vector<SessionKey> days = writeDays(app, 10);
    ASSERT_TRUE(app.start());
    AppModel &model = app.primary();
    MainWindow &window = *app.primaryWindow();
    ASSERT_TRUE(app.waitFor([&] {
        const SessionListView *list = sidebarOf(window);
        return list && model.tiers().settledTiers() &&
               !itemsOf(*list, SessionListItem::Kind::earlier).empty();
    }));
    const SessionKey oldest = days.back();
    ASSERT_FALSE(drawnRow(*sidebarOf(window), oldest)) << "folded under Earlier";

    QAction *switcher = window.menus().action("sessionSwitcher");
    ASSERT_TRUE(switcher && switcher->isEnabled());
    switcher->trigger();
    SessionSwitcherView *panel = nullptr;
    ASSERT_TRUE(app.waitFor([&] {
        for (QWidget *widget : window.findChildren<QWidget *>())
            if (auto *shown = dynamic_cast<SessionSwitcherView *>(widget))
                panel = shown;
        return panel && panel->isVisible();
    }));
    QTest::keyClicks(panel->field(), QString::fromStdString(oldest.rawValue().substr(7, 8)));
    ASSERT_TRUE(app.waitFor([&] {
        const auto chosen = model.switcher().switcher().selectedSession();
        return chosen && chosen->key() == oldest;
    }));
    QTest::keyClick(panel->field(), Qt::Key_Return, Qt::AltModifier);

    ASSERT_TRUE(app.waitFor(
        [&] { return model.tabs().openSession() && model.tabs().openSession()->key() == oldest; }));
    std::optional<int> row;
    EXPECT_TRUE(app.waitFor(
        [&] { return (row = drawnRow(*sidebarOf(window), oldest)).has_value(); }, 5'000))
        << "the Earlier fold opened";
    ASSERT_TRUE(row);
    const SessionListWidget &list = *sidebarOf(window)->list();
    EXPECT_TRUE(app.waitFor(
        [&] { return list.selectionModel()->isRowSelected(*row, QModelIndex()); }, 5'000))
        << "the row is selected";
}

// A shell opened beside a conversation shown without a tab gives it one, first in the window's
// use order: closing another session in front comes back to it.
TEST(StartUpWiring, AShellsTabGoesFirstInTheWindowsUseOrder) {
    StartedApplication app;
    const std::vector<SessionKey> days = writeDays(app, 2);
    ASSERT_TRUE(app.start());
    AppModel &model = app.primary();
    MainWindow &window = *app.primaryWindow();
    ASSERT_TRUE(app.waitFor([&] { return model.browser().rows().size() == 2; }));
    auto row = [&](const SessionKey &key) {
        for (const SessionSummary &session : model.browser().rows())
            if (session.key() == key)
                return session;
        return model.browser().rows().front();
    };
    auto choose = [&](const std::string &id) {
        QAction *action = window.menus().action(id);
        ASSERT_TRUE(action);
        ASSERT_TRUE(app.waitFor([&] { return action->isEnabled(); }, 5'000)) << id;
        action->trigger();
        EventLoop::drain();
    };
    const OpenSessions &open = *model.context().openSessions;
    model.opening().open(row(days[1]), false);
    ASSERT_FALSE(hasTab(open, days[1])) << "an ended conversation is shown without a tab";

    choose("newShell");
    ASSERT_TRUE(app.waitFor([&] { return hasTab(open, days[1]); }));
    ASSERT_FALSE(model.tabs().useOrder().empty());
    EXPECT_EQ(model.tabs().useOrder().front(), days[1]);

    model.opening().open(row(days[0]), false);
    choose("closeSessionView");
    ASSERT_TRUE(model.tabs().openSession());
    EXPECT_EQ(model.tabs().openSession()->key(), days[1]) << "back to the shell's session";
}

// With sessions open and none in front, the window shows the overview, unless a welcome is due:
// then the welcome pane shows, until the person is done with it.
TEST(StartUpWiring, TheOverviewGivesWayToADueWelcome) {
    StartedApplication app;
    writeDays(app, 1);
    ASSERT_TRUE(app.start());
    AppModel &model = app.primary();
    ASSERT_TRUE(app.waitFor([&] { return model.browser().rows().size() == 1; }));
    ASSERT_FALSE(model.context().welcome->hasFinished()) << "a new installation";
    model.context().openSessions->list({model.browser().rows().front()});
    model.tabs().setOpenSession(std::nullopt);
    EXPECT_FALSE(model.overview().isShowingOverview()) << "the welcome is due";
    model.context().welcome->finish();
    EXPECT_TRUE(model.overview().isShowingOverview());

    // The window lays the grid over the whole of its workspace, fading in.
    WorkspaceView &workspace = *app.primaryWindow()->workspace();
    const auto grid = [&workspace]() -> QWidget * {
        for (auto *shown : workspace.findChildren<OverviewGridView *>())
            if (shown->isVisible())
                return shown;
        return nullptr;
    };
    ASSERT_TRUE(app.waitFor([&] { return grid() != nullptr; }));
    testing::finishAnimations(workspace);
    QApplication::processEvents();
    EXPECT_EQ(QRect(grid()->mapTo(&workspace, QPoint(0, 0)), grid()->size()), workspace.rect());
}

// The phone console starts an agent of its own. An index with random bytes in its middle opens
// and is refused only once its pages are checked: the console never begins beside that refusal,
// as over an index that cannot be opened at all; over a sound index it starts its agent once
// the check has passed.
TEST(StartUpWiring, ThePhoneConsoleStartsOnlyOnceTheIndexPassedItsCheck) {
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged inside" : "sound");
        StartedApplication app;
        const auto runs = app.root / "agent-runs";
        app.useStandInAgent(false, runs, true);
        // The console's prompt hook runs the helper; only its place matters here.
        app.bundledHook = app.root / "bin" / "corvane-hook";
        const auto file = app.root / "data" / "Corvane" / "corvane.sqlite";
        std::filesystem::create_directories(file.parent_path());
        core::CorvaneDatabase::open(file).writer.write([](core::SQLiteConnection &db) {
            db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < 3000) INSERT INTO ui_state (key, json) "
                       "SELECT 'key ' || i, hex(randomblob(200)) FROM n");
        });
        if (damaged) {
            std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
            bytes.seekp(static_cast<std::streamoff>(std::filesystem::file_size(file) / 2));
            for (int i = 0; i < 64 * 1024; ++i)
                bytes.put(static_cast<char>((i * 7919) ^ (i >> 3)));
        }
        app.begin();
        StartUp &startUp = app.startUp();
        if (damaged) {
            ASSERT_TRUE(app.waitFor([&] { return startUp.failure().has_value(); }));
            EXPECT_EQ(startUp.failure()->kind(), CorvaneError::Kind::databaseUnavailable);
            EXPECT_FALSE(app.settings().onPhoneConsoleChange)
                << "the phone console began its start beside the refusal";
            EXPECT_FALSE(std::filesystem::exists(runs)) << "the console's agent was started";
        } else {
            EXPECT_TRUE(app.waitFor([&] { return std::filesystem::exists(runs); }))
                << "the console's agent was never started";
            EXPECT_EQ(startUp.indexCheck(), StartUp::IndexCheck::passed);
            EXPECT_FALSE(startUp.failure().has_value());
        }
    }
}

// Every callback the window model, the runner and the objects they share offer is set once the
// application has started and its main window shows: an empty one is a step no user reaches.
// scripts/unassigned-hooks finds members nothing assigns at all; this finds those start-up
// leaves empty.
TEST(StartUpWiring, StartUpLeavesNoCallbackOfTheWindowOrTheRunnerEmpty) {
    StartedApplication app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor([&] { return app.primary().saving().hasRestored(); }));
    // The phone console takes the setting's callback when it starts, after the index's check.
    ASSERT_TRUE(
        app.waitFor([&] { return app.startUp().indexCheck() == StartUp::IndexCheck::passed; }));
    AppModel &model = app.primary();
    SessionRunner &runner = *app.scenes->runner();
    const OpenSessions &open = *model.context().openSessions;
    const AppSettings &settings = app.settings();
    const WindowLayout &layout = model.layout();
    const std::vector<std::pair<const char *, bool>> callbacks{
        {"runner.isHeld", bool(runner.isHeld)},
        {"runner.onRecorded", bool(runner.onRecorded)},
        {"runner.onEnded", bool(runner.onEnded)},
        {"runner.stopping().onQuitting", bool(runner.stopping().onQuitting)},
        {"runner.hosting().onHostedSurveyed", bool(runner.hosting().onHostedSurveyed)},
        {"runner.onWritingChanged", bool(runner.onWritingChanged)},
        {"runner.reports().isInFront", bool(runner.reports().isInFront)},
        {"runner.hosting().onMachineAnswered", bool(runner.hosting().onMachineAnswered)},
        {"runner.shells.theme", bool(runner.shells().theme)},
        {"runner.shells.onEmptied", bool(runner.shells().onEmptied)},
        {"runner.shells.countUsage", bool(runner.shells().countUsage)},
        {"openSessions.onChange", bool(open.onChange)},
        {"openSessions.onReplace", bool(open.onReplace)},
        {"settings.onOptionAsMetaChange", bool(settings.onOptionAsMetaChange)},
        {"settings.onProgramsMayCopyChange", bool(settings.onProgramsMayCopyChange)},
        {"settings.onPhoneConsoleChange", bool(settings.onPhoneConsoleChange)},
        {"settings.onExtraArgumentsChange", bool(settings.onExtraArgumentsChange)},
        {"fileServices.onTextSizeChange", bool(model.context().fileServices->onTextSizeChange)},
        {"files.fileHandler", bool(model.files().fileHandler())},
        {"context.beep", bool(model.context().beep)},
        {"context.carryOutside", bool(model.context().carryOutside)},
        {"opening.resume", bool(model.opening().resume)},
        {"opening.noteSwitcherOpen", bool(model.opening().noteSwitcherOpen)},
        {"rows.listRunningSessionsHook", bool(model.rows().listRunningSessionsHook)},
        {"flags.drawnSessions", bool(model.flags().drawnSessions)},
        {"layout.frontShellsShowing", bool(layout.frontShellsShowing)},
        {"overview.showsWelcomePane", bool(model.overview().showsWelcomePane)},
        {"saving.isAwaitingMachine", bool(model.saving().isAwaitingMachine)},
        {"saving.restoreTabs", bool(model.saving().restoreTabs)},
        {"saving.restoreFront", bool(model.saving().restoreFront)},
        {"saving.openCollapsing", bool(model.saving().openCollapsing)},
        {"newSessionEntry.showFromSwitcher", bool(model.newSessionEntry().showFromSwitcher)},
        {"saving.applyElsewhere", bool(model.saving().applyElsewhere)},
        {"shellActions.shellHasKeyboard", bool(model.shellActions().shellHasKeyboard)},
        {"shellActions.focusTerminal", bool(model.shellActions().focusTerminal)},
        {"closing.putAway", bool(model.closing().putAway)},
        {"closing.drop", bool(model.closing().drop)},
        {"frontFiles.claimCloseShortcut", bool(model.frontFiles().claimCloseShortcut)},
        {"projectOperations.pickFolder", bool(model.projectOperations().pickFolder)},
        {"machines.chooseLocalFolder", bool(model.machines().chooseLocalFolder)},
        {"preview.load", bool(model.preview().load)},
        {"opening.openingShowing", bool(model.opening().openingShowing)},
        {"opening.saveState", bool(model.opening().saveState)},
        {"rows.tabsShowing", bool(model.rows().tabsShowing)},
        {"rows.followThreads", bool(model.rows().followThreads)},
        {"rows.foldThreads", bool(model.rows().foldThreads)},
        {"saving.applicationTerminating", bool(model.saving().applicationTerminating)},
        {"closing.tabsShowing", bool(model.closing().tabsShowing)},
        {"runningTabs.shownInAnyWindow", bool(model.runningTabs().shownInAnyWindow)},
        {"terminalLinks.openLocalLink", bool(model.terminalLinks().openLocalLink)},
        {"terminalLinks.openFound", bool(model.terminalLinks().openFound)},
        {"layout.saveState", bool(layout.saveState)},
        {"tiers.onSettled", bool(model.tiers().onSettled)},
        {"shellActions.closeTab", bool(model.shellActions().closeTab)},
        {"shellActions.listForShell", bool(model.shellActions().listForShell)},
        {"machines.setFilter", bool(model.machines().setFilter)},
        {"startUp.settleLaunchLocation", bool(app.startUp().environment().settleLaunchLocation)},
    };
    for (const auto &[name, set] : callbacks)
        EXPECT_TRUE(set) << name << " is left empty after start-up";
}

} // namespace
} // namespace corvane::ui
