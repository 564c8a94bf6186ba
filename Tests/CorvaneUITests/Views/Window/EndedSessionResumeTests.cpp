// Resuming a session whose agent ended, in the window, over the application's own tmux.
#include "Views/Window/ScriptedAgent.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Terminal/VtScreen.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionsSection.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/Views/Workspace/EndedBannerView.h"
#include "CorvaneUI/Views/Workspace/ResumeBarView.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WelcomePane.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "Views/ShownFolderChooser.h"
#include "Views/Sidebar/ShownRows.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

// An agent that cannot reach its service: each run says which run it is and exits with a
// failure, as the real one does without a network.
void useOfflineAgent(StartedApplication &app) {
    const std::string runs = (app.root / "runs").string();
    testing::useScriptedAgent(app, "n=$(( $(cat '" + runs + "' 2>/dev/null || echo 0) + 1 ))\n" +
                                       "echo $n > '" + runs + "'\n" +
                                       "echo \"offline run $n\"\n"
                                       "sleep 0.2\n"
                                       "exit 1\n");
}

QPushButton *buttonTitled(QWidget &window, const QString &title) {
    for (QPushButton *button : window.findChildren<QPushButton *>())
        if (button->text() == title && button->isVisible() && button->isEnabled())
            return button;
    return nullptr;
}

// Starts the application with its window shown and presses the welcome pane's Resume Last
// Session as soon as it offers the conversation, as a person in a hurry does.
::testing::AssertionResult startAndResumeLast(StartedApplication &app) {
    if (!app.start())
        return ::testing::AssertionFailure() << "the application did not start";
    MainWindow &window = *app.primaryWindow();
    window.show();
    if (!app.waitFor([&] {
            return app.primary().welcomePane().welcomeContinueTarget() &&
                   buttonTitled(window, QStringLiteral("Resume Last Session"));
        }))
        return ::testing::AssertionFailure() << "the welcome pane offers the conversation";
    buttonTitled(window, QStringLiteral("Resume Last Session"))->click();
    return ::testing::AssertionSuccess();
}

// The terminals a person sees in the window, and what each one's screen says.
std::vector<std::string> shownScreens(QWidget &window) {
    std::vector<std::string> screens;
    for (CorvaneTerminalView *view : window.findChildren<CorvaneTerminalView *>()) {
        if (!view->isVisible())
            continue;
        auto screen = view->emulation()->access(std::chrono::milliseconds(1000));
        screens.push_back(screen ? screen->text() : std::string("(busy)"));
    }
    return screens;
}

bool showsOnly(QWidget &window, const std::string &text) {
    const auto screens = shownScreens(window);
    return screens.size() == 1 && screens.front().find(text) != std::string::npos;
}

// The one view of a type the window shows, told from other widgets by its type.
template <class View> View *shownView(QWidget &window) {
    for (QWidget *widget : window.findChildren<QWidget *>())
        if (auto *view = dynamic_cast<View *>(widget); view && view->isVisible())
            return view;
    return nullptr;
}

// The window's ended banner, shown or not. It has no meta-object of its own: it is told from
// other widgets by its type.
EndedBannerView *endedBar(QWidget &window) {
    for (QWidget *widget : window.findChildren<QWidget *>())
        if (auto *bar = dynamic_cast<EndedBannerView *>(widget))
            return bar;
    return nullptr;
}

// The sidebar's row of a session as it is drawn now, the list unfolded first as a person would;
// none while the list does not show it.
const SessionRowPresentation *sidebarRow(QWidget &window, const SessionKey &key) {
    SessionListView *list = shownView<SessionListView>(window);
    if (!list)
        return nullptr;
    if (!list->showsList())
        list->foldToggle()->click();
    const int row = shownRows(*list).rowOf(key.rawValue());
    return row < 0 ? nullptr : list->rowPresentation(row);
}

bool carriesMissingMark(const SessionRowPresentation &row) {
    return std::find(row.badges.begin(), row.badges.end(), "Folder Missing") != row.badges.end();
}

// The titles of the menu that a right-click on the session's row in the sidebar opens; the menu
// is closed again once read. Empty while the row is not drawn.
std::vector<QString> rowMenuTitles(QWidget &window, const SessionKey &key) {
    SessionListView *list = shownView<SessionListView>(window);
    const int row = list ? shownRows(*list).rowOf(key.rawValue()) : -1;
    if (row < 0)
        return {};
    const QPoint at = list->list()->visualRect(shownRows(*list).index(row)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at,
                            list->list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->list()->viewport(), &click);
    std::vector<QString> titles;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->isVisible()) {
            for (QAction *action : menu->actions())
                titles.push_back(action->text());
            menu->close();
        }
    return titles;
}

// The session's row among the open sessions at the top of the sidebar; none while it is not
// drawn there.
OpenSessionRow *openSessionRow(QWidget &window, const SessionKey &key) {
    for (QWidget *widget : window.findChildren<QWidget *>())
        if (auto *row = dynamic_cast<OpenSessionRow *>(widget);
            row && row->isVisible() && row->session().key() == key)
            return row;
    return nullptr;
}

// Opens the menu of the session's open row, as a right-click does, and picks the item titled
// `title`, as a click on it does; false while the row or the item is not there.
bool chooseInOpenRowMenu(QWidget &window, const SessionKey &key, const QString &title) {
    OpenSessionRow *row = openSessionRow(window, key);
    if (!row)
        return false;
    const QPoint at = row->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
    QApplication::sendEvent(row, &click);
    bool chosen = false;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->isVisible()) {
            for (QAction *action : menu->actions())
                if (!chosen && action->text() == title && action->isEnabled()) {
                    chosen = true;
                    action->trigger();
                }
            menu->close();
        }
    return chosen;
}

bool offers(const std::vector<QString> &titles, const QString &title) {
    return std::find(titles.begin(), titles.end(), title) != titles.end();
}

std::string describe(const std::vector<std::string> &screens) {
    std::string all = std::to_string(screens.size()) + " terminal(s) shown";
    for (const auto &screen : screens)
        all += "\n---\n" + screen;
    return all;
}

// Each Resume in the ended bar starts the agent again, and the window's terminal shows the new
// run's screen: the view of the run before is replaced, never left blank or pointed at after
// it was deleted. Resume is pressed as soon as the bar offers it, as a person in a hurry does.
TEST(EndedSessionResume, EveryResumeFromTheEndedBarShowsTheNewRunsScreen) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartedApplication app;
    useOfflineAgent(app);
    const auto folder = app.root / "work" / "proj";
    app.writeConversation(folder, "0000000a-1111-4111-8111-111111111111",
                          std::chrono::system_clock::now() - std::chrono::hours(2));
    ASSERT_TRUE(startAndResumeLast(app));
    MainWindow &window = *app.primaryWindow();

    for (int run = 1; run <= 4; ++run) {
        const std::string said = "offline run " + std::to_string(run);
        ASSERT_TRUE(app.waitFor([&] {
            EndedBannerView *bar = endedBar(window);
            return showsOnly(window, said) && bar && bar->isVisible() &&
                   bar->resumeButton()->isVisible() && bar->resumeButton()->isEnabled();
        })) << "after run "
            << run << ": " << describe(shownScreens(window));
        if (run < 4)
            endedBar(window)->resumeButton()->click();
    }
}

// A conversation whose resumed agent goes on in a new segment: the tab follows the thread to
// that segment while the run stays filed under the segment it resumed. When the agent then ends
// cleanly, the tab still stands for the run, which keeps its terminal and shows how it ended.
TEST(EndedSessionResume, AResumedRunWhoseTabFollowedItsThreadKeepsItsTerminalAfterACleanEnd) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartedApplication app;
    const auto folder = app.root / "work" / "proj";
    const std::string resumed = "0000000a-1111-4111-8111-111111111111";
    const std::string next = "0000000b-2222-4222-8222-222222222222";
    const std::string bridge = R"({"type":"bridge-session","bridgeSessionId":"cse_thread1"})";
    app.writeConversation(folder, resumed,
                          std::chrono::system_clock::now() - std::chrono::hours(2));
    std::string folderName = folder.string();
    for (char &c : folderName)
        if (c == '/' || c == '.')
            c = '-';
    const auto transcripts = app.home / ".claude" / "projects" / folderName;
    std::ofstream(transcripts / (resumed + ".jsonl"), std::ios::app) << bridge << "\n";

    // Resumed, the agent writes its conversation on in a new segment, then waits to be let go
    // and exits cleanly.
    const auto release = app.root / "release";
    testing::useScriptedAgent(
        app, "now=$(date -u +%Y-%m-%dT%H:%M:%S.000Z)\n"
             "printf '%s\\n' "
             "\"{\\\"type\\\":\\\"user\\\",\\\"message\\\":{\\\"role\\\":\\\"user\\\","
             "\\\"content\\\":\\\"go on\\\"},\\\"timestamp\\\":\\\"$now\\\","
             "\\\"cwd\\\":\\\"$PWD\\\",\\\"sessionId\\\":\\\"" +
                 next + "\\\",\\\"entrypoint\\\":\\\"cli\\\"}\" '" + bridge + "' > '" +
                 (transcripts / (next + ".jsonl")).string() + "'\n" + "echo 'resumed run'\n" +
                 "while [ ! -e '" + release.string() + "' ]; do sleep 0.1; done\n" + "exit 0\n");

    ASSERT_TRUE(startAndResumeLast(app));
    MainWindow &window = *app.primaryWindow();

    const RunLookup &lookup = *app.primary().runnerParts().lookup;
    const OpenSessions &open = *app.primary().context().openSessions;
    const SessionKey run = SessionKey::session(ProviderID::claudeCode, ProviderSessionID(resumed));
    const SessionKey segment = SessionKey::session(ProviderID::claudeCode, ProviderSessionID(next));
    ASSERT_TRUE(app.waitFor([&] {
        return open.contains(segment) && !open.contains(run) && lookup.isLive(run) &&
               showsOnly(window, "resumed run");
    })) << describe(shownScreens(window));

    std::ofstream(release.string()) << "\n";
    ASSERT_TRUE(app.waitFor(
        [&] {
            EndedBannerView *bar = endedBar(window);
            return bar && bar->isVisible() && showsOnly(window, "resumed run");
        },
        20'000))
        << describe(shownScreens(window));
    const std::optional<RunTable::Running> ended = lookup.running(run);
    ASSERT_TRUE(ended) << "the run was forgotten";
    EXPECT_EQ(ended->execution.exit(), ExitStatus::exited(0));
}

// Resume in a tab whose run ended, once the session's folder was removed, cannot work: the
// failure's alert names the ways out, and the ended banner stays over the terminal alone, with
// its Resume, while the tab stays open; no bar takes its place over the whole page. Locate
// Folder… in the menu of the session's open row opens the folder chooser near where the session
// was; the folder chosen there is the session's everywhere, and stays so after a restart.
TEST(EndedSessionResume, AResumeThatFindsTheFolderGoneKeepsTheBannerAndTheRowLocatesTheFolder) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartedApplication app;
    useOfflineAgent(app);
    const auto folder = app.root / "work" / "proj";
    const auto other = app.root / "work" / "other";
    app.writeConversation(folder, "0000000a-1111-4111-8111-111111111111",
                          std::chrono::system_clock::now() - std::chrono::hours(2));
    app.writeConversation(other, "0000000b-2222-4222-8222-222222222222",
                          std::chrono::system_clock::now() - std::chrono::hours(3));
    ASSERT_TRUE(startAndResumeLast(app));
    MainWindow &window = *app.primaryWindow();
    const auto bannerOverTheTerminal = [&] {
        EndedBannerView *banner = shownView<EndedBannerView>(window);
        return showsOnly(window, "offline run 1") && banner &&
               banner->resumeButton()->isEnabled() && !shownView<ResumeBarView>(window);
    };
    ASSERT_TRUE(app.waitFor(bannerOverTheTerminal)) << describe(shownScreens(window));
    const SessionSummary ended = *app.primary().tabs().openSession();

    std::filesystem::remove_all(folder);
    shownView<EndedBannerView>(window)->resumeButton()->click();
    QMessageBox *alert = nullptr;
    ASSERT_TRUE(app.waitFor([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                alert = box;
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->text(), QStringLiteral("The project folder has moved."));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Use Locate Folder… to point Corvane at its new location, or "
                             "resume in another folder."));
    alert->accept();
    ASSERT_TRUE(app.waitFor([&] {
        const auto &front = app.primary().tabs().openSession();
        return front && front->project() && front->project()->isMissing;
    }));
    EXPECT_TRUE(app.waitFor(bannerOverTheTerminal)) << "the banner stays over the terminal alone";

    // Another tab in front and back again: the banner is still there.
    const auto otherSession = [&]() -> std::optional<SessionSummary> {
        for (const SessionSummary &listed : app.primary().browser().rows())
            if (listed.key() != ended.key())
                return listed;
        return std::nullopt;
    };
    ASSERT_TRUE(app.waitFor([&] { return otherSession().has_value(); }));
    app.primary().opening().open(*otherSession(), true);
    ASSERT_TRUE(app.waitFor([&] { return !showsOnly(window, "offline run 1"); }));
    app.primary().opening().open(*app.primary().tabs().session(ended.key()), true);
    ASSERT_TRUE(app.waitFor(bannerOverTheTerminal)) << "back on its tab";

    // The way the alert names: the session's open row offers Locate Folder….
    ASSERT_TRUE(app.waitFor([&] {
        return chooseInOpenRowMenu(window, ended.key(), QStringLiteral("Locate Folder…"));
    }));
    QFileDialog *chooser = nullptr;
    ASSERT_TRUE(app.waitFor([&] { return (chooser = testing::shownFolderChooser()); }));
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Locate Folder"));
    EXPECT_EQ(std::filesystem::path(chooser->directory().absolutePath().toStdString()),
              folder.parent_path())
        << "opened near where the session was";
    const auto chosen = app.root / "work" / "moved";
    std::filesystem::create_directories(chosen);
    chooser->setDirectory(QString::fromStdString(chosen.string()));
    static_cast<QDialog *>(chooser)->done(QDialog::Accepted);

    EXPECT_TRUE(app.waitFor([&] {
        const auto &front = app.primary().tabs().openSession();
        return bannerOverTheTerminal() && front && front->project() && !front->project()->isMissing;
    })) << "the located folder leaves the banner's Resume";
    const auto &front = app.primary().tabs().openSession();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->key().identifier(), ended.key().identifier());
    ASSERT_TRUE(front->project());
    EXPECT_NE(front->availability(), SessionAvailability::folderMissing);
    EXPECT_TRUE(std::filesystem::equivalent(front->project()->path, chosen))
        << front->project()->path;

    // The located folder is the session's from now on, for every view that reads it and after a
    // restart too: its row in the sidebar is listed there without the missing mark, and the
    // row's menu no longer offers to locate it.
    const auto locatedEverywhere = [&](QWidget &shown) {
        const SessionRowPresentation *row = sidebarRow(shown, ended.key());
        const std::vector<QString> menu = rowMenuTitles(shown, ended.key());
        return row && !carriesMissingMark(*row) &&
               std::filesystem::path(row->help) == chosen / "" &&
               offers(menu, QStringLiteral("Copy Session ID")) &&
               !offers(menu, QStringLiteral("Locate Folder…"));
    };
    const auto describeRow = [&](QWidget &shown) {
        const SessionRowPresentation *row = sidebarRow(shown, ended.key());
        std::string said = row ? "badges:" : "no row";
        for (const std::string &badge : row ? row->badges : std::vector<std::string>())
            said += " " + badge;
        if (row)
            said += "; help: " + row->help;
        for (const QString &title : rowMenuTitles(shown, ended.key()))
            said += "; " + title.toStdString();
        return said;
    };
    EXPECT_TRUE(app.waitFor([&] { return locatedEverywhere(window); })) << describeRow(window);
    app.stop();
    ASSERT_TRUE(app.start());
    MainWindow &again = *app.primaryWindow();
    again.show();
    EXPECT_TRUE(app.waitFor([&] { return locatedEverywhere(again); }))
        << "after a restart: " << describeRow(again);
}

} // namespace
} // namespace corvane::ui
