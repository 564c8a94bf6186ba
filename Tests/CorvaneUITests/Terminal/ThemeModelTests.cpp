/*
 * Drives a ThemeModel against a fake store and a clock moved by hand, so delayed saves, failing
 * writes and rollbacks play out without real waiting. An edit changes the library in memory at
 * once and is counted through onChange, while the store call runs on the background pool and its
 * outcome comes back through the event loop. Tests therefore read the library straight after an
 * edit, but settle or advance before they look at the store or at the result of a failure. Saves
 * of a theme also sleep first, so only advancing the clock lets them reach the store.
 */
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "Support/ManualClock.h"
#include "Support/ManualSleeper.h"
#include "Terminal/FakeThemeStore.h"

#include "Kit/LoggedLines.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace corvane::ui {
namespace {

// Members are built in this order: the sleeper needs the clock, and the model needs the store, the
// pool and the sleeper.
struct Themes {
    ManualClock clock;
    ManualSleeper sleeper{clock};
    Background background{1};
    std::shared_ptr<FakeThemeStore> store = std::make_shared<FakeThemeStore>();
    std::unique_ptr<ThemeModel> model =
        std::make_unique<ThemeModel>(store, emptyThemeLibrary(), false, background, sleeper);
    int changes = 0;

    Themes() {
        model->onChange = [this] { ++changes; };
    }
    // A save still sleeping ends once the model goes, on the next turn of the loop.
    ~Themes() {
        // Done in the body, while the pool, the sleeper and the counter still exist for whatever
        // runs last.
        model.reset();
        settle();
    }
    // Lets the pool's store calls finish and their continuations run.
    void settle() {
        // A continuation run by drain may put new work on the pool, such as a read after a failed
        // write, so a single pass could stop halfway.
        for (int round = 0; round < 4; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
        }
    }
    void advance(std::chrono::milliseconds by) {
        // Queued work runs first, so that a save just asked for is already asleep when the clock
        // moves; otherwise its delay would start only after the step.
        EventLoop::drain();
        sleeper.advance(by);
        settle();
    }
    // A fresh custom id is what makes the copy savable, since the model ignores saves of built-in
    // themes.
    TerminalTheme custom(const std::string &name) {
        TerminalTheme theme = TerminalTheme::nord();
        theme.id = ThemeID::custom();
        theme.name = name;
        return theme;
    }
};

TEST(ThemeModel, StoresOneSaveForABurstOfEditsOfATheme) {
    Themes t;
    TerminalTheme theme = t.custom("Mine");
    for (const char *name : {"Mine 1", "Mine 2", "Mine 3"}) {
        theme.name = name;
        t.model->save(theme);
        t.advance(std::chrono::milliseconds(100));
    }
    // The edits came at 0, 100 and 200 ms and it is now 300 ms. The last save is stored within 250
    // ms of its edit, so the first would be here already had the later edits not replaced it.
    EXPECT_TRUE(t.store->calls.empty());
    ASSERT_EQ(t.model->library().custom.size(), 1u);
    EXPECT_EQ(t.model->library().custom[0].name, "Mine 3");
    t.advance(std::chrono::milliseconds(150));
    EXPECT_EQ(t.store->calls, std::vector<std::string>{"save Mine 3"});
    EXPECT_EQ(t.changes, 3);
}

TEST(ThemeModel, IgnoresBuiltInThemesForSavingAndDeleting) {
    Themes t;
    t.model->save(TerminalTheme::corvaneDark());
    t.model->deleteTheme(TerminalTheme::corvaneDark().id);
    // Far longer than the save delay, so an empty call list means that no save was left sleeping.
    t.advance(std::chrono::seconds(1));
    EXPECT_TRUE(t.store->calls.empty());
    EXPECT_EQ(t.changes, 0);
}

TEST(ThemeModel, AppendsNewThemesAndKeepsThePlaceOfSavedOnes) {
    Themes t;
    TerminalTheme first = t.custom("First");
    t.model->save(first);
    t.model->save(t.custom("Second"));
    first.name = "First again";
    // Same id under a new name: the entry at index 0 is replaced, not appended as a third.
    t.model->save(first);
    ASSERT_EQ(t.model->library().custom.size(), 2u);
    EXPECT_EQ(t.model->library().custom[0].name, "First again");

    // The pickers offer the built-in themes in their order, then the custom ones in theirs.
    std::vector<std::string> offered;
    for (const TerminalTheme &theme : t.model->allThemes())
        offered.push_back(theme.name);
    std::vector<std::string> expected;
    for (const TerminalTheme &theme : TerminalTheme::presets())
        expected.push_back(theme.name);
    expected.insert(expected.end(), {"First again", "Second"});
    EXPECT_EQ(offered, expected);
}

TEST(ThemeModel, NamesCopiesWithoutClashing) {
    struct Case {
        std::string base;
        std::set<std::string> taken;
        std::string name;
    };
    // The number goes after "Copy", so a taken "Nord 2" has no effect and the last case moves from
    // "Nord Copy 2" to "Nord Copy 3".
    const std::vector<Case> cases{
        {"Nord", {}, "Nord"},
        {"Nord", {"Nord"}, "Nord Copy"},
        {"Nord", {"Nord", "Nord Copy"}, "Nord Copy 2"},
        {"Nord", {"Nord", "Nord Copy", "Nord Copy 2", "Nord 2"}, "Nord Copy 3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ThemeModel::copyName(c.base, c.taken), c.name);
    Themes t;
    EXPECT_EQ(t.model->newTheme().name, "My Theme");
    // The first new theme already counts as taken, though nothing was saved in between.
    EXPECT_EQ(t.model->newTheme().name, "My Theme Copy");
    // The source is not in the library, so its own name is still free for the duplicate.
    EXPECT_EQ(t.model->duplicate(t.custom("Unsaved name")).name, "Unsaved name");
}

TEST(ThemeModel, DeletingAThemeDropsItsChoicesAndItsSleepingSave) {
    Themes t;
    const TerminalTheme theme = t.custom("Doomed");
    const SessionKey session =
        *SessionKey::fromRawValue("claude:11111111-1111-1111-1111-111111111111");
    const ProjectKey project = ProjectKey::local("/tmp/project");
    t.model->save(theme);
    t.model->setTheme(theme.id, session);
    t.model->setTheme(theme.id, project);
    // Settling leaves the clock alone: the two choices can reach the store while the save of the
    // theme goes on sleeping.
    t.settle();
    EXPECT_EQ(t.model->themeFor(session, {}, project, std::nullopt).name, "Doomed");
    const int before = t.changes;
    t.model->deleteTheme(theme.id);
    // One notification covers the theme and both of its choices.
    EXPECT_EQ(t.changes, before + 1);
    t.advance(std::chrono::seconds(1));
    EXPECT_EQ(t.model->themeFor(session, {}, project, std::nullopt).id, t.model->appTheme().id);
    // rfind from position 0 matches only at the start, so calls for the choices and the deletion
    // may be there, but none that begins with "save".
    for (const std::string &call : t.store->calls)
        EXPECT_NE(call.rfind("save", 0), 0u) << "the sleeping save never reached the store";
}

TEST(ThemeModel, AFailedEditEndsWithTheStoredLibrary) {
    Themes t;
    t.store->writesFail = true;
    const SessionKey session =
        *SessionKey::fromRawValue("claude:22222222-2222-2222-2222-222222222222");
    t.model->setTheme(TerminalTheme::dracula().id, session);
    EXPECT_TRUE(t.model->library().explicitTheme(session));
    t.settle();
    EXPECT_FALSE(t.model->library().explicitTheme(session));
    // One change for the edit itself and one for its undoing.
    EXPECT_EQ(t.changes, 2);
}

TEST(ThemeModel, AFailedEditWithAnUnreadableStoreRollsBackOnlyWhenNothingChangedSince) {
    Themes t;
    t.store->writesFail = true;
    t.store->readsFail = true;
    const SessionKey session =
        *SessionKey::fromRawValue("claude:33333333-3333-3333-3333-333333333333");
    t.model->setTheme(TerminalTheme::dracula().id, session);
    t.settle();
    EXPECT_FALSE(t.model->library().explicitTheme(session));

    // A second edit lands before the first one's failure is known: the first rollback leaves
    // the library alone, the second one's puts back the state before it.
    t.model->setTheme(TerminalTheme::nord().id, session);
    t.model->setAppChoice(ThemeChoice::fixed(TerminalTheme::nord().id));
    t.settle();
    // The state before the second edit already held Nord for the session, so putting it back keeps
    // that choice although its own write failed too, and resets only the app choice.
    EXPECT_EQ(t.model->library().explicitTheme(session), TerminalTheme::nord().id);
    EXPECT_EQ(t.model->library().appChoice, ThemeChoice::systemDefault());
}

// A store's error text may hold paths and theme names: the lines keep it private.
TEST(ThemeModel, FailuresAreLoggedWithoutTheStoresText) {
    if (!testing::LoggedLines::available())
        GTEST_SKIP() << "log lines go to the journal or show private arguments here";
    Themes t;
    t.store->writesFail = true;
    t.store->readsFail = true;
    testing::LoggedLines lines;
    t.model->setTheme(TerminalTheme::dracula().id,
                      *SessionKey::fromRawValue("claude:44444444-4444-4444-4444-444444444444"));
    t.settle();
    t.model->save(t.custom("Night"));
    // The edit fails without any delay, but the save has to outlast its sleep before it can fail
    // and log its own line.
    t.advance(std::chrono::seconds(5));
    const std::string logged = lines.take();
    EXPECT_NE(logged.find("a theme edit failed: <private>"), std::string::npos) << logged;
    EXPECT_NE(logged.find("a theme would not save: <private>"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("disk full"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("store unreadable"), std::string::npos) << logged;
}

TEST(ThemeModel, FollowsTheDarkAppearance) {
    Themes t;
    // The dark theme comes first, the light one second; the model was built with the system light.
    t.model->setAppChoice(
        ThemeChoice::matchSystem(TerminalTheme::nord().id, TerminalTheme::solarizedLight().id));
    t.settle();
    EXPECT_EQ(t.model->appTheme().id, TerminalTheme::solarizedLight().id);
    const int before = t.changes;
    t.model->setSystemIsDark(true);
    // Repeating the same appearance must not notify again.
    t.model->setSystemIsDark(true);
    EXPECT_EQ(t.changes, before + 1);
    EXPECT_EQ(t.model->appTheme().id, TerminalTheme::nord().id);
}

} // namespace
} // namespace corvane::ui
