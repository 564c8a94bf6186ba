#include "WindowModel/ActionsFixture.h"
#include "WindowModel/RelayedStore.h"

#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/Terminal/ThemeStore.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <atomic>
#include <stdexcept>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::RelayedStore;
using testing::SessionRow;

const std::string launchText = "launch:0a1b2c3d-0000-4000-8000-00000000abcd";

// A primary window whose theme model keeps its edits in the fixture's store, with a launch tab
// between two others. The window reads the store through a relay a test may answer in its place.
struct LaunchWindow {
    ActionsFixture f;
    RelayedStore relay{f.fixture.store};
    // The fixture owns the store; this only reaches it.
    std::shared_ptr<ThemeStore> stored = ThemeStore::over(
        std::shared_ptr<core::SessionStore>(std::shared_ptr<void>(), &f.fixture.store));
    ThemeModel themes{stored, ThemeLibrary({}, ThemeChoice::systemDefault(), {}, {}, {}), false,
                      f.fixture.background, f.fixture.sleeper};
    SessionKey launch = key(launchText);
    AppModel *window = nullptr;

    LaunchWindow() {
        f.runner.parts().views->setThemes(&themes);
        f.fixture.openSessions.list({SessionRow{.key = "claude:x"}.summary(),
                                     SessionRow{.key = launchText}.summary(),
                                     SessionRow{.key = "claude:y"}.summary()});
        WindowContext context = f.context();
        context.store = &relay;
        f.windows.push_back(std::make_unique<AppModel>(WindowID::primary(), context));
        window = f.windows.back().get();
        window->setWindows(&f.fixture.peers);
        window->start();
        f.settle();
    }
    ~LaunchWindow() {
        // The window goes before the relay it reads through.
        f.windows.clear();
        f.settle();
        f.runner.parts().views->setThemes(nullptr);
    }

    // The launch's agent is seen writing the conversation, which the index has stored.
    void writes(const std::string &sessionID) {
        f.fixture.addSession("claude:" + sessionID, "2026-12-16 10:00:00.000");
        SessionRunner::Running run{launch, testing::execution(1)};
        run.writing = {testing::writingOf(sessionID)};
        f.runner.runner->record(run, launch);
        window->rows().bindLaunchedTabs();
        f.settle();
    }
};

// The theme chosen for a new session before its first prompt stays with it once its tab stands
// for the conversation: the theme model, which the menus, the terminal and the editor read, is
// told, unless the conversation already wears a theme of its own.
TEST(LaunchBinding, ABoundTabKeepsItsPlaceAndTheThemeChosenForTheLaunch) {
    const SessionKey bound = key("claude:5e55");
    struct Case {
        std::string name;
        std::optional<ThemeID> launchTheme;
        std::optional<ThemeID> ownTheme;
        std::optional<ThemeID> expected;
    } cases[] = {
        {"the launch's theme goes over", TerminalTheme::nord().id, std::nullopt,
         TerminalTheme::nord().id},
        {"the conversation's own theme stays", TerminalTheme::nord().id,
         TerminalTheme::dracula().id, TerminalTheme::dracula().id},
        {"no theme chosen: none assigned", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LaunchWindow w;
        w.window->tabs().setUseOrder({w.launch, key("claude:x")});
        if (c.launchTheme)
            w.themes.setTheme(c.launchTheme, w.launch);
        if (c.ownTheme)
            w.themes.setTheme(c.ownTheme, bound);
        w.f.settle();

        w.writes("5e55");
        EXPECT_EQ(w.f.openKeys(),
                  (std::vector<std::string>{"claude:x", "claude:5e55", "claude:y"}));
        EXPECT_EQ(w.window->tabs().useOrder(), std::vector<SessionKey>{key("claude:x")});
        EXPECT_EQ(w.themes.library().explicitTheme(bound), c.expected);
        const SessionSummary tab = w.f.fixture.openSessions.sessions()[1];
        EXPECT_EQ(w.themes.theme(tab).id, c.expected.value_or(w.themes.appTheme().id));
        // What the store keeps agrees: a restart shows the same.
        EXPECT_EQ(w.stored->themeLibrary().explicitTheme(bound), c.expected);
    }
}

// Once the launch's data is moved onto the conversation, the store is read again for its row;
// when that read fails or finds nothing, the tab stands for the conversation as first found.
TEST(LaunchBinding, ASecondReadThatFailsOrFindsNothingStillBindsTheTab) {
    const SessionKey bound = key("claude:5e55");
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "the read fails" : "the read finds nothing");
        LaunchWindow w;
        std::atomic<int> reads = 0;
        w.relay.reading = [&](const SessionKey &k, const core::SessionStore &stored) {
            if (!(k == bound) || ++reads == 1)
                return stored.session(k);
            if (fails)
                throw std::runtime_error("database is locked");
            return std::optional<SessionSummary>();
        };

        w.writes("5e55");
        EXPECT_GE(reads.load(), 2);
        EXPECT_EQ(w.f.openKeys(),
                  (std::vector<std::string>{"claude:x", "claude:5e55", "claude:y"}));
        EXPECT_TRUE(w.window->rows().binding().empty());
    }
}

} // namespace
} // namespace corvane::ui
