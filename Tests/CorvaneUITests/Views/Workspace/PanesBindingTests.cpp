#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/PanesBinding.h"
#include "CorvaneUI/Views/Window/SidebarResizer.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

TEST(SidebarResizer, DraggingSetsTheWidthThroughTheModelAndADoubleClickResetsIt) {
    WindowFixture f;
    auto model = f.restoredWindow();
    MainWindow window;
    window.resize(1400, 800);
    window.showPanes();
    PanesBinding::attach(window, *model);
    window.show();
    f.settle();
    EXPECT_EQ(window.sidebarWidth(), 320);

    SidebarResizer *handle = window.sidebarResizer();
    const QPoint grip(SidebarResizer::hitWidth / 2, 20);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(60, 0));
    f.settle();
    EXPECT_EQ(window.sidebarWidth(), 380);
    // The handle moved with the divider; the pointer 100 points right of where the drag began
    // is now 40 points right of the handle's grip.
    QTest::mouseMove(handle, grip + QPoint(40, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(40, 0));
    f.settle();
    EXPECT_EQ(model->layout().sidebarWidth(), 420);
    EXPECT_EQ(window.sidebarWidth(), 420);
    EXPECT_FALSE(handle->isDragging());

    // Far past the range: the model keeps the widest width it allows.
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(900, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(900, 0));
    f.settle();
    EXPECT_LE(model->layout().sidebarWidth(), WindowLayout::maximumSidebarWidth);
    EXPECT_GT(model->layout().sidebarWidth(), 420);

    QTest::mouseDClick(handle, Qt::LeftButton, {}, grip);
    f.settle();
    EXPECT_EQ(model->layout().sidebarWidth(), WindowLayout::defaultSidebarWidth);
    EXPECT_EQ(window.sidebarWidth(), 320);

    // Hidden with the sidebar, so that no handle is left over the workspace.
    window.setSidebarVisible(false);
    EXPECT_TRUE(handle->isHidden());
}

} // namespace
} // namespace corvane::ui
