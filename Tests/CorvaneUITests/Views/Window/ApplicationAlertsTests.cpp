// The alerts the started application puts up by itself, and the ways a person quits past them.
#include "Support/SmallDisk.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneUI/App/QuitGuard.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

QMessageBox *shownBox(const std::string &title) {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget);
            box && box->isVisible() && box->text().toStdString() == title)
            return box;
    return nullptr;
}

// A click where the person clicks: through the window system, which holds back input from a
// window that a modal dialog blocks.
void click(QWidget &widget, QPoint at) {
    QWidget *window = widget.window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget.mapTo(window, at));
}

// File ▸ Quit Corvane with the mouse.
void quitFromTheMenu(MainWindow &window) {
    QMenuBar *bar = window.menuBar();
    QAction *file = bar->actions().front();
    click(*bar, bar->actionGeometry(file).center());
    QMenu *menu = file->menu();
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000))
        return;
    for (QAction *item : menu->actions())
        if (item->text() == "Quit Corvane")
            click(*menu, menu->actionGeometry(item).center());
}

constexpr const char *sessionsQuestion = "One session is still running.";

enum class Cause { diskFull, damagedSettings };
enum class Way { menu, keyInTheAlert, closeButton, elsewhere };

struct Case {
    Cause cause;
    Way way;
};

std::string alertTitle(Cause cause) {
    return cause == Cause::diskFull
               ? "Corvane's index can't be written to, so new sessions are not recorded."
               : "Corvane's settings were reset.";
}

std::string caseName(const ::testing::TestParamInfo<Case> &info) {
    const char *causes[] = {"FullDisk", "DamagedSettings"};
    const char *ways[] = {"FileMenu", "QuitKeyInTheAlert", "CloseButton", "Elsewhere"};
    return std::string(causes[static_cast<int>(info.param.cause)]) +
           ways[static_cast<int>(info.param.way)];
}

void PrintTo(const Case &tried, std::ostream *out) {
    *out << caseName(::testing::TestParamInfo<Case>(tried, 0));
}

class QuittingPastAnAlert : public ::testing::TestWithParam<Case> {};

// However the person quits while an alert the application put up by itself is on screen, the
// alert closes and the quit asks its usual question over the window: a full disk or a reset
// settings file never keeps a person from quitting. The ways: the window's menu, its quit key
// pressed in the alert, the window's close button, and a quit from elsewhere (a signal, the end
// of the desktop session).
TEST_P(QuittingPastAnAlert, ClosesTheAlertAndAsksAsUsual) {
    const auto [cause, way] = GetParam();
    // Every connection to the index closes before the disk goes.
    corvane::testing::SmallDisk disk(1ull << 30);
    StartedApplication app(cause == Cause::damagedSettings
                               ? std::optional<std::string>("{\"Welcome.Finished\": tr")
                               : std::nullopt);
    const auto now = std::chrono::system_clock::now();
    app.writeConversation(app.root / "work" / "first", "0000000a-1111-4111-8111-111111111111",
                          now - std::chrono::hours(2));
    ASSERT_TRUE(app.start());
    MainWindow *window = app.primaryWindow();
    window->show();
    ASSERT_TRUE(app.waitFor([&] { return app.primary().browser().rows().size() == 1; }));
    if (cause == Cause::diskFull) {
        disk.fill();
        app.writeConversation(app.root / "work" / "second", "0000000b-2222-4222-8222-222222222222",
                              now - std::chrono::hours(1));
    }
    ASSERT_TRUE(app.waitFor([&] { return shownBox(alertTitle(cause)) != nullptr; }));
    const QPointer<QMessageBox> alert = shownBox(alertTitle(cause));
    std::vector<QuitPrompt::Choice> told;
    app.scenes->quitGuard().runner =
        QuitGuard::Runner{[]() -> std::optional<QuitPrompt> {
                              return QuitPrompt{sessionsQuestion,
                                                "It keeps running after Corvane quits.",
                                                {{"Quit", QuitPrompt::Choice::quit},
                                                 {"Cancel", QuitPrompt::Choice::cancel}},
                                                true};
                          },
                          [&told](QuitPrompt::Choice choice) -> QCoro::Task<bool> {
                              told.push_back(choice);
                              co_return true;
                          }};

    switch (way) {
    case Way::menu:
        quitFromTheMenu(*window);
        break;
    case Way::keyInTheAlert:
        alert->activateWindow();
        ASSERT_TRUE(app.waitFor([&] { return QApplication::activeWindow() == alert; }, 5000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q,
                        Qt::ControlModifier | Qt::ShiftModifier);
        break;
    case Way::closeButton:
        // The window manager's close goes nowhere while a modal dialog blocks the window.
        EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
        window->windowHandle()->close();
        break;
    case Way::elsewhere:
        app.scenes->requestQuit();
        break;
    }
    ASSERT_TRUE(app.waitFor([&] { return shownBox(sessionsQuestion) != nullptr; }, 5000))
        << "no quit question";
    EXPECT_TRUE(!alert || !alert->isVisible()) << "the alert stays up beside the question";
    QMessageBox *question = shownBox(sessionsQuestion);
    EXPECT_EQ(question->parentWidget(), window);
    EXPECT_EQ(app.exits, 0);
    question->buttons().front()->click();
    ASSERT_TRUE(app.waitFor([&] { return app.exits == 1; }));
    EXPECT_EQ(told, std::vector{QuitPrompt::Choice::quit});
    app.stop();
}

// Prompts of plain words, different for every conversation and exchange, as people write them.
std::string wordsOf(unsigned seed, int exchange) {
    static const char *const words[] = {"fix",    "build",  "test",   "refactor", "login",
                                        "cache",  "parser", "index",  "query",    "window",
                                        "remote", "folder", "branch", "commit",   "review"};
    seed = seed * 7919u + static_cast<unsigned>(exchange) * 104729u + 1u;
    std::string text;
    for (int word = 0; word < 30; ++word) {
        seed = seed * 1103515245u + 12345u;
        text += std::string(word ? " " : "") + words[(seed >> 16) % std::size(words)];
    }
    return text;
}

// At start-up with little room left on the index's disk, 60 new conversations to catch up fill
// it: every write of the catch-up fits, and what fails is the index's own upkeep after them (the
// copy of its log into the file, the merges). The same alert goes up as when a write fails, at
// once, and it closes once there is room again. (Before, nothing was said until the indexer's
// own pass a minute later had something to write, and then only because that write failed.)
TEST(ApplicationAlerts,
     AStartUpWhoseCatchUpLeavesTheIndexNoRoomPutsUpTheFullDiskAlertUntilThereIsRoom) {
    // Every connection to the index closes before the disk goes.
    corvane::testing::SmallDisk disk(1ull << 30);
    const std::string title = alertTitle(Cause::diskFull);
    StartedApplication app;
    const auto recorded = [&app] {
        return app.startUp().services()->store()->database().writer.read(
            [](core::SQLiteConnection &db) {
                return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM sessions").value_or(0);
            });
    };
    const auto now = std::chrono::system_clock::now();
    const auto write = [&](int from, int count) {
        for (int each = from; each < from + count; ++each) {
            char id[40];
            std::snprintf(id, sizeof id, "%08x-1111-4111-8111-111111111111", each + 1);
            app.writeConversation(
                app.root / "work" / std::string("p").append(std::to_string(each % 9)), id,
                now - std::chrono::hours(200 - each), "done", 20,
                [each](int exchange) { return wordsOf(static_cast<unsigned>(each), exchange); });
        }
    };
    write(0, 5);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor([&] { return recorded() == 5; }));
    app.stop();

    disk.fill(5u << 19);
    write(5, 60);
    ASSERT_TRUE(app.start());
    MainWindow *window = app.primaryWindow();
    window->show();
    ASSERT_TRUE(app.waitFor([&] { return shownBox(title) != nullptr; }, 30'000))
        << "the disk is full (" << disk.room() << " bytes left) and nothing says so";

    disk.freeFiller();
    write(65, 1);
    EXPECT_TRUE(app.waitFor([&] { return shownBox(title) == nullptr; }, 120'000))
        << "the disk has room and the alert stays";
    EXPECT_TRUE(app.waitFor([&] { return recorded() == 66; }));
    app.stop();
}

INSTANTIATE_TEST_SUITE_P(ApplicationAlerts, QuittingPastAnAlert,
                         ::testing::Values(Case{Cause::diskFull, Way::menu},
                                           Case{Cause::diskFull, Way::keyInTheAlert},
                                           Case{Cause::diskFull, Way::closeButton},
                                           Case{Cause::diskFull, Way::elsewhere},
                                           Case{Cause::damagedSettings, Way::menu},
                                           Case{Cause::damagedSettings, Way::keyInTheAlert},
                                           Case{Cause::damagedSettings, Way::closeButton},
                                           Case{Cause::damagedSettings, Way::elsewhere}),
                         caseName);

} // namespace
} // namespace corvane::ui
