/*
 * Follows a plain widget through show, minimise, restore and hide, checking after each step that
 * the model's navigation has the new visibility. The set of unseen windows is expected to hold the
 * window's id exactly while it is not visible, starting before the first show.
 */
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Views/Window/WindowVisibilityReport.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

TEST(WindowVisibilityReport, ShowingHidingAndMinimisingReachTheModelAndTheUnseenWindows) {
    WindowFixture f;
    auto model = f.restoredWindow();
    QWidget window;
    // The window is declared after the model and so destroyed first, while the navigation given
    // here still exists.
    new WindowVisibilityReport(&window, model->navigation(), &window);
    const auto isUnseen = [&] { return f.openSessions.unseenWindows.contains(model->windowID()); };
    EXPECT_FALSE(model->navigation().isWindowVisible()) << "not shown yet";
    EXPECT_TRUE(isUnseen());

    window.show();
    EXPECT_TRUE(model->navigation().isWindowVisible());
    EXPECT_FALSE(isUnseen());

    window.setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(model->navigation().isWindowVisible()) << "minimised";
    EXPECT_TRUE(isUnseen());

    window.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(model->navigation().isWindowVisible()) << "restored after minimising";

    window.hide();
    EXPECT_FALSE(model->navigation().isWindowVisible());
    EXPECT_TRUE(isUnseen());
}

} // namespace
} // namespace corvane::ui
