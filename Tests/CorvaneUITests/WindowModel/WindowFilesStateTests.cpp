/*
 * Drives a window model over an in-memory store to check how the file panel's settings travel
 * inside the saved window state: applied when the window starts, written back after a change, and
 * replaced by defaults when one of them cannot be read.
 */
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "model/Json.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using std::chrono::milliseconds;
using testing::WindowFixture;

TEST(WindowFilesState, TheFilePanelComesBackAndABadValueDropsOnlyItself) {
    {
        WindowFixture fixture;
        fixture.putSaved("window", R"({"recent":[],"sidebarVisible":false,
            "files":{"panelVisible":true,"panelWidth":300,"placement":"beside"}})");
        auto window = fixture.makeWindow();
        window->start();
        fixture.settle();
        EXPECT_TRUE(window->files().isPanelVisible());
        EXPECT_EQ(window->files().panelWidth(), 300);
        EXPECT_EQ(window->files().placement(), WorkspacePlacement::beside);

        // Saved back with the window.
        window->files().setPanelWidth(320);
        // A change is saved only after a delay; advance() moves the sleeper past it and lets the
        // write reach the store.
        fixture.advance(milliseconds(400));
        const auto written = fixture.savedState("window");
        ASSERT_TRUE(written && written->files);
        EXPECT_EQ(written->files->json()["panelWidth"], 320);
    }
    WindowFixture fixture;
    // Only the placement differs from the first state, yet the valid width of 300 and the visible
    // panel go with it: "above" makes the whole "files" value fall back to defaults.
    fixture.putSaved("window", R"({"recent":[],"sidebarVisible":false,
        "files":{"panelVisible":true,"panelWidth":300,"placement":"above"}})");
    auto window = fixture.makeWindow();
    window->start();
    fixture.settle();
    EXPECT_FALSE(window->layout().sidebarVisible()) << "the rest of the window is restored";
    EXPECT_FALSE(window->files().isPanelVisible());
    EXPECT_EQ(window->files().panelWidth(), WorkspaceFiles::defaultPanelWidth);
}

} // namespace
} // namespace corvane::ui
