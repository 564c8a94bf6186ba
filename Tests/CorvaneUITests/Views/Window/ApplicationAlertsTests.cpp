// The alerts the started application puts up by itself, and the ways a person quits past them.
#include "Support/SmallDisk.h"
#include "Views/Window/StartedApplication.h"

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
