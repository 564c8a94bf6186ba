/*
 * Checks how clicks on tabs turn into a selection of several tabs, and which tabs a grid would
 * then take. Modifiers are first mapped to a kind of click, and the selection then acts on that
 * kind. The long test is one sequence on one window, so each step starts from the selection, front
 * and anchor the earlier ones left.
 */
#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/WindowModel/TabSelection.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::keysOf;
using testing::SessionRow;

using testing::row;

// Control wins when Shift is held with it, and Alt on its own changes nothing.
TEST(TabSelection, ModifiersMakeTheClick) {
    EXPECT_EQ(tabClick(Qt::NoModifier), TabClick::open);
    EXPECT_EQ(tabClick(Qt::ControlModifier), TabClick::toggle);
    EXPECT_EQ(tabClick(Qt::ShiftModifier), TabClick::extend);
    EXPECT_EQ(tabClick(Qt::ControlModifier | Qt::ShiftModifier), TabClick::toggle);
    EXPECT_EQ(tabClick(Qt::AltModifier), TabClick::open);
}

TEST(TabSelection, ClicksOpenToggleAndExtend) {
    ActionsFixture f;
    f.fixture.openSessions.list(
        {row("claude:a"), row("claude:b"), row("claude:c"), row("claude:d")});
    AppModel &window = f.window();
    TabSelection &tabs = window.selection();

    tabs.clickTab(row("claude:a"), TabClick::open);
    EXPECT_EQ(window.tabs().openSession()->key(), key("claude:a"));
    EXPECT_TRUE(tabs.selectedTabs().empty());

    // A toggle on a second tab selects the front one with it; the front stays.
    tabs.clickTab(row("claude:c"), TabClick::toggle);
    EXPECT_EQ(keysOf(tabs.selectedTabs()), (std::vector<std::string>{"claude:a", "claude:c"}));
    EXPECT_EQ(window.tabs().openSession()->key(), key("claude:a"));

    // Extending from the anchor (the last toggled tab) replaces the selection.
    tabs.clickTab(row("claude:b"), TabClick::extend);
    // The range runs from c back to b but is reported in tab order. The front tab a falls out of
    // the selection and still stays in front.
    EXPECT_EQ(keysOf(tabs.selectedTabs()), (std::vector<std::string>{"claude:b", "claude:c"}));
    // A row inside the selection stands for the whole selection; a row outside it stands only for
    // itself.
    EXPECT_EQ(keysOf(tabs.gridTargets(row("claude:b"))),
              (std::vector<std::string>{"claude:b", "claude:c"}));
    EXPECT_EQ(keysOf(tabs.gridTargets(row("claude:d"))), std::vector<std::string>{"claude:d"});
    EXPECT_EQ(keysOf(tabs.gridTargetsForMenu()),
              (std::vector<std::string>{"claude:b", "claude:c"}));

    tabs.clickTab(row("claude:c"), TabClick::toggle);
    EXPECT_EQ(keysOf(tabs.selectedTabs()), std::vector<std::string>{"claude:b"});

    // Opening a tab outside the selection clears it.
    tabs.clickTab(row("claude:d"), TabClick::open);
    EXPECT_TRUE(tabs.selectedTabs().empty());
    // With nothing selected the menu falls back to the front tab.
    EXPECT_EQ(keysOf(tabs.gridTargetsForMenu()), std::vector<std::string>{"claude:d"});

    // A selected tab that closed is dropped by the next click.
    tabs.clickTab(row("claude:a"), TabClick::toggle);
    f.fixture.openSessions.remove({key("claude:a")});
    tabs.clickTab(row("claude:b"), TabClick::toggle);
    // The toggle on a had selected d and a, d being in front. With a closed, the toggle on b
    // leaves d and b.
    EXPECT_EQ(window.tabs().tabSelection(), (WindowTabs::KeySet{key("claude:d"), key("claude:b")}));
}

} // namespace
} // namespace corvane::ui
