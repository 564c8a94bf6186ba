/*
 * Triggers the window menu's grid items on a real MainWindow and checks what they do to a second
 * window on the same display. The fixture opens a session in each window, attaches the grid
 * commands over a handler that records command ids, and enables the menu. The recorder then tells
 * commands handled by the grid from those handed down the chain.
 */
#include "WindowModel/WindowFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/Views/Common/MenuBarPresentation.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/Views/Window/WindowGridCommands.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QAction>
#include <QWindow>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::row;

// The main window with its grid commands chained as the application chains them, beside a
// second window on the same display.
struct GridCommandWindow {
    testing::WindowFixture fixture;
    // Models are built from the fixture's context, so the fixture is declared first and outlives
    // the registry.
    WindowRegistry registry{
        [this](const WindowID &id) { return std::make_unique<AppModel>(id, fixture.context()); }};
    MainWindow window;
    QWindow other;
    WindowID otherID = WindowID::openingFor(*SessionKey::fromRawValue("claude:b"));
    std::vector<std::string> passedOn;

    GridCommandWindow() {
        // A fixed area for whatever screen is asked about keeps the result independent of the
        // machine's display.
        registry.usableArea = [](const QScreen &) { return QRectF(0, 0, 1920, 1080); };
        fixture.openSessions.list({row("claude:a"), row("claude:b")});
        window.showPanes();
        window.show();
        // Set before attach() so that it ends the chain; assigned afterwards, it would replace the
        // handler the grid commands put in front.
        window.onCommand = [this](const std::string &id) { passedOn.push_back(id); };
        AppModel &model = registry.model(WindowID::primary());
        model.opening().open(row("claude:a"), false);
        WindowGridCommands::attach(window, model, registry, nullptr);
        other.setGeometry(200, 200, 900, 700);
        other.show();
        registry.attach(&other, otherID);
        registry.model(otherID).opening().open(row("claude:b"), false);
        applyMenus();
    }
    void applyMenus() {
        MenuBarContext menus{&model().menuState(), true, false};
        WindowGridCommands::enable(menus);
        window.applyMenus(menus);
    }
    AppModel &model() { return registry.model(WindowID::primary()); }
    // A failed ASSERT leaves this helper but not the calling test, which would run on to its own
    // checks.
    void choose(const std::string &id) {
        QAction *action = window.menus().action(id);
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
        fixture.settle();
    }
};

TEST(WindowGridCommands, TheWindowMenusGridItemsActOnTheDisplaysWindows) {
    GridCommandWindow w;
    w.choose("arrangeInGrid");
    // The arrangement is read from the model's pending frame, not from the second window's
    // geometry.
    EXPECT_TRUE(w.registry.model(w.otherID).layout().frameToArrange());
    EXPECT_EQ(ViewServices::undoManager(w.model())->undoActionName(), "Arrange in Grid");

    w.choose("closeOtherWindows");
    EXPECT_FALSE(w.other.isVisible());
    EXPECT_TRUE(w.window.isVisible());
    // With no other window left the item stays there to choose, and choosing it closes nothing.
    w.applyMenus();
    w.choose("closeOtherWindows");
    EXPECT_TRUE(w.window.isVisible());
    EXPECT_TRUE(w.passedOn.empty()) << "the grid's commands end with them";

    // Calls the handler directly, so no menu item has to be enabled for this id.
    w.window.onCommand("quit");
    EXPECT_EQ(w.passedOn, std::vector<std::string>{"quit"}) << "others pass on down the chain";
}

} // namespace
} // namespace corvane::ui
