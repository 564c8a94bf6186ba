#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Views/Common/MenuBarPresentation.h"
#include "CorvaneUI/Views/NewSession/NewSessionSheet.h"
#include "CorvaneUI/Views/Sheets/StopSessionQuestion.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/MenuCommands.h"
#include "CorvaneUI/Views/Window/SidebarScenes.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/Views/Window/WorkspaceBinding.h"
#include "CorvaneUI/WindowModel/FrontSession.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QAction>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::frontKey;
using testing::key;
using testing::row;

// The commands the application's scenes answer themselves, first in every window's chain.
const std::set<std::string> scenesCommands{"quit",           "closeWindow", "toggleSidebar",
                                           "toggleOverview", "about",       "cut",
                                           "copy",           "paste",       "selectAll"};

// A real main window over a window model with a live session "claude:a" in front and a second
// tab "claude:b", its menu commands chained as the application chains them. What reaches the end
// of the chain is recorded, as are the windows asked for and the texts copied.
struct CommandWindow {
    // Declared first and so destroyed last: the model lives in f.windows, and the window attached
    // to it must be gone before the model is.
    ActionsFixture f;
    std::vector<std::string> copied;
    std::vector<std::string> unanswered;
    std::vector<WindowID> windowsOpened;
    std::vector<AlertSpec> asked;
    // What the next question returns: a button's index, or nothing when no button was chosen. It
    // starts empty, so a test that leaves it alone confirms no question.
    std::optional<int> answer;
    // Borrowed from f.windows, which owns it through a unique_ptr, so the address holds even if
    // that vector grows.
    AppModel *model = nullptr;
    MainWindow window;

    // The callbacks below capture this, so a CommandWindow has to stay where it was constructed.
    CommandWindow() {
        f.fixture.openSessions.list({row("claude:a"), row("claude:b")});
        f.recordRun("claude:a", 1);
        WindowContext context = f.context();
        context.copyText = [this](const std::string &text) { copied.push_back(text); };
        // Awaits nothing: it notes the question and returns answer as it stands at that moment, so
        // a test sets answer before it chooses the item.
        context.ask = [this](AlertSpec spec) -> QCoro::Task<std::optional<int>> {
            asked.push_back(spec);
            co_return answer;
        };
        f.windows.push_back(std::make_unique<AppModel>(WindowID::primary(), context));
        model = f.windows.back().get();
        model->setWindows(&f.fixture.peers);
        window.showPanes();
        // Set before the attach calls, which chain their handlers in front of it. Assigned after
        // them, it would replace the chain and record commands that do have a handler.
        window.onCommand = [this](const std::string &id) {
            // The scenes are not part of this setup, so their commands arrive here as well and
            // must not count as unanswered.
            if (!scenesCommands.contains(id))
                unanswered.push_back(id);
        };
        WorkspaceBinding::attach(window, *model);
        NewSessionSheet::attach(window, ViewServices::newSessionFacets(*model),
                                ViewServices::newSession(*model));
        SidebarScenes::attach(window, *model);
        MenuCommands::attach(window, *model,
                             [this](const WindowID &id) { windowsOpened.push_back(id); });
        // The order decides the start state: claude:a is opened last and ends in front, which
        // leaves claude:b as the second most recent.
        model->opening().open(row("claude:b"), false);
        model->opening().open(row("claude:a"), false);
        f.settle();
        applyMenus();
    }

    void applyMenus() {
        // Opening sessions leaves work pending; settling first lets the menus be built from the
        // state that work ends in.
        f.settle();
        window.applyMenus({&model->menuState(), true, false});
    }

    // A failed ASSERT leaves only this function, not the calling test, which then goes on to its
    // own expectations.
    void choose(const std::string &id) {
        QAction *action = window.menus().action(id);
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
        f.settle();
    }

    double fontSize() const { return f.runner.terminals->size; }
};

// Every item the menu bar enables for a window with a live session in front must do something:
// an enabled item whose command reaches no one is the fault this guards against.
TEST(MenuCommands, EveryEnabledItemOfAWindowWithALiveSessionHasAHandler) {
    CommandWindow w;
    MenuBarContext context{&w.model->menuState(), true, false};
    w.window.menus().complete(context);
    std::vector<std::string> enabled;
    // A std::function, because the lambda has to call itself by name to go down into submenus.
    std::function<void(const std::vector<MenuItemSpec> &)> walk =
        [&](const std::vector<MenuItemSpec> &items) {
            for (const MenuItemSpec &item : items) {
                // Leaving here also skips what lies under a disabled item, since its submenu
                // cannot be opened.
                if (item.isDivider || !item.enabled)
                    continue;
                // An item that opens a submenu is no command itself; only the leaves are
                // collected.
                if (item.submenu.empty() && !item.isDynamicSubmenu)
                    enabled.push_back(item.id);
                walk(item.submenu);
            }
        };
    for (const MenuSpec &menu : MenuBarPresentation::present(context))
        walk(menu.items);
    // With nothing collected the loop below would pass without checking a single command.
    ASSERT_FALSE(enabled.empty());
    for (const char *id : {"stop", "restart", "rename", "copyAttachCommand", "biggerText"})
        EXPECT_NE(std::find(enabled.begin(), enabled.end(), id), enabled.end()) << id;
    // The ids run one after another on the same window, so each meets the state the earlier ones
    // left. With answer empty, "stop" only asks and the session lives on.
    for (const std::string &id : enabled) {
        w.unanswered.clear();
        w.window.onCommand(id);
        w.f.settle();
        EXPECT_TRUE(w.unanswered.empty()) << id << " is enabled but nothing handles it";
    }
}

TEST(MenuCommands, SessionItemsActOnTheSessionInFront) {
    struct Case {
        const char *id;
        std::function<bool(CommandWindow &)> done;
    };
    // With two tabs open, next and previous both lead from claude:a to claude:b.
    const Case cases[] = {
        {"rename",
         [](CommandWindow &w) {
             const auto &renaming = w.model->questions().renamingSession();
             return renaming && renaming->key() == key("claude:a");
         }},
        {"copyAttachCommand",
         [](CommandWindow &w) {
             // The expected text comes from the runner itself, so the test holds whatever form the
             // attach command takes.
             return w.copied == std::vector<std::string>{
                                    *w.f.runner.runner->views().attachCommand(key("claude:a"))};
         }},
        {"clearScrollback",
         [](CommandWindow &w) { return w.f.runner.terminals->cleared.size() == 1; }},
        {"nextSession", [](CommandWindow &w) { return frontKey(*w.model) == "claude:b"; }},
        {"previousSession", [](CommandWindow &w) { return frontKey(*w.model) == "claude:b"; }},
        {"recent2", [](CommandWindow &w) { return frontKey(*w.model) == "claude:b"; }},
        {"closeSessionView", [](CommandWindow &w) { return frontKey(*w.model) != "claude:a"; }},
        {"openInNewWindow",
         [](CommandWindow &w) {
             // A new window of its own: a fresh identity that opens onto the session.
             return w.windowsOpened.size() == 1 &&
                    w.windowsOpened.front().openingKey() == key("claude:a") &&
                    frontKey(*w.model) != "claude:a";
         }},
        {"overview", [](CommandWindow &w) { return w.model->overview().isShowingOverview(); }},
        {"newProject",
         [](CommandWindow &w) { return w.model->projectOperations().projectSheet().has_value(); }},
    };
    for (const Case &c : cases) {
        // A fresh window for each case, because many of these commands change which session is in
        // front.
        CommandWindow w;
        ASSERT_EQ(frontKey(*w.model), "claude:a") << c.id;
        w.choose(c.id);
        EXPECT_TRUE(c.done(w)) << c.id;
        EXPECT_TRUE(w.unanswered.empty()) << c.id;
    }
}

TEST(MenuCommands, StopAsksFirstAndStopsOnlyOnStopProcess) {
    // The values are indexes into the buttons checked below: 1 is "Cancel", 0 is "Stop Process",
    // and the empty one is a question left without a choice.
    for (const std::optional<int> answer :
         {std::optional<int>(1), std::optional<int>(), std::optional<int>(0)}) {
        CommandWindow w;
        w.answer = answer;
        w.choose("stop");
        ASSERT_EQ(w.asked.size(), 1u);
        EXPECT_EQ(w.asked.front().title, "Stop claude:a?");
        EXPECT_EQ(w.asked.front().buttons, (std::vector<std::string>{"Stop Process", "Cancel"}));
        EXPECT_FALSE(w.asked.front().body.empty());
        EXPECT_FALSE(w.model->questions().stoppingSession()) << "answered either way";
        const auto calls = w.f.runner.processes->log.all();
        const bool stopped = std::any_of(calls.begin(), calls.end(), [](const std::string &call) {
            return call.starts_with("hang up ") || call.starts_with("kill ");
        });
        // An empty optional compares unequal to 0, so only "Stop Process" expects a call that ends
        // the process; -1 merely labels the empty case in the message.
        EXPECT_EQ(stopped, answer == 0) << (answer ? *answer : -1);
    }
}

TEST(MenuCommands, TextSizeStepsWithinItsLimitsAndTheItemsFollow) {
    CommandWindow w;
    const double standard = w.fontSize();
    EXPECT_FALSE(w.window.menus().action("defaultTextSize")->isEnabled()) << "at the default";
    w.choose("biggerText");
    EXPECT_EQ(w.fontSize(), standard + 1);
    EXPECT_TRUE(w.model->layout().fontSizeTouched());
    // The action still has the state from before the step until the menus are applied again.
    w.applyMenus();
    EXPECT_TRUE(w.window.menus().action("defaultTextSize")->isEnabled());

    struct Limit {
        double from;
        const char *step;
        double to;
        const char *disabled;
    };
    // One step from the edge each way: 31 + 1 = 32 disables "biggerText", and 9 - 1 = 8 disables
    // "smallerText".
    for (const Limit &limit :
         {Limit{31, "biggerText", 32, "biggerText"}, Limit{9, "smallerText", 8, "smallerText"}}) {
        w.model->front().setTerminalFontSize(limit.from);
        // choose insists on an enabled action, so the menus must first learn of the size just set.
        w.applyMenus();
        w.choose(limit.step);
        EXPECT_EQ(w.fontSize(), limit.to);
        w.applyMenus();
        EXPECT_FALSE(w.window.menus().action(limit.disabled)->isEnabled()) << limit.to;
        // Stepping past the limit anyway (a stale menu) keeps the size.
        w.model->front().stepTerminalFontSize(limit.to == 32 ? 1 : -1);
        EXPECT_EQ(w.fontSize(), limit.to);
    }
    // The size is 8 here, after the second limit, and the menus were applied at that size, so the
    // item is enabled.
    w.choose("defaultTextSize");
    EXPECT_EQ(w.fontSize(), standard);
    EXPECT_TRUE(w.model->menuState().isDefaultTerminalFontSize);
}

TEST(MenuCommands, TextSizeFlagsFollowTheSizeAndSizesAreRounded) {
    struct Case {
        double set;
        double held;
        bool canGrow;
        bool canShrink;
    };
    // Sizes are rounded to whole numbers and held within 8 to 32: 40 becomes 32, 2 becomes 8, 12.4
    // becomes 12 and 12.5 becomes 13. At either end only the step back inwards stays possible.
    const Case cases[] = {
        {32, 32, false, true}, {8, 8, true, false},    {40, 32, false, true},
        {2, 8, true, false},   {12.4, 12, true, true}, {12.5, 13, true, true},
    };
    ActionsFixture f;
    AppModel &window = f.window();
    for (const Case &c : cases) {
        window.front().setTerminalFontSize(c.set);
        f.settle();
        EXPECT_EQ(f.runner.terminals->size, c.held) << c.set;
        const MenuState &state = window.menuState();
        EXPECT_EQ(state.canGrowTerminalFont, c.canGrow) << c.set;
        EXPECT_EQ(state.canShrinkTerminalFont, c.canShrink) << c.set;
    }
    // Without a runner there are no terminals to size.
    AppModel &bare = f.window(WindowID::openingFor(key("claude:z")), false);
    f.settle();
    // Both steps are off, and the size counts as the default, the state in which "defaultTextSize"
    // is disabled too.
    EXPECT_FALSE(bare.menuState().canGrowTerminalFont);
    EXPECT_FALSE(bare.menuState().canShrinkTerminalFont);
    EXPECT_TRUE(bare.menuState().isDefaultTerminalFontSize);
}

TEST(MenuCommands, TheTextSizeIsSavedWithThePrimaryWindowAndRestored) {
    {
        // Saving and restoring are checked with separate fixtures, so the second half depends on
        // the state it puts there itself and not on what the first half saved.
        ActionsFixture f;
        AppModel &window = f.window();
        window.start();
        f.settle();
        window.front().stepTerminalFontSize(3);
        // The saved state is read just below, so it has to be written out now.
        window.saving().flushWindowState();
        f.settle();
        const auto saved = f.fixture.savedState("window");
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->terminalFontSize, f.runner.terminals->standardSize + 3);
    }
    ActionsFixture f;
    WindowState state = WindowState::defaultState();
    state.terminalFontSize = 20;
    // Put in place before the window is made and started, so that start finds it.
    f.fixture.putSaved("window", state.encoded());
    AppModel &window = f.window();
    window.start();
    f.settle();
    EXPECT_EQ(f.runner.terminals->size, 20);
}

} // namespace
} // namespace corvane::ui
