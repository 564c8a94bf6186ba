/*
 * Drives the session switcher inside a full window model, from showing it to what a chosen row or
 * the menu's New Session leads to. Each test builds a SwitcherWindow, acts through the switcher or
 * the model behind it, and reads the outcome from the window's tabs, flags and notice. Work is
 * queued on two pools and some of it is delayed, so a check made before settling sees the state
 * before any answer has come. Folder cases use real directories in the fixture's scratch folder.
 */
#include "Files/FileServicesFixture.h"
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Switcher/SessionSwitcherModel.h"
#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/SessionStarting.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowSwitcher.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Files/LocalSubfolders.h"
#include "CorvaneCore/System/SystemClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

struct SwitcherWindow {
    // Declared before the window, which is given pointers into both fixtures, so they outlive it.
    testing::FileServicesFixture files;
    WindowFixture fixture;
    std::unique_ptr<AppModel> window;

    SwitcherWindow() {
        fixture.addSession("claude:a", "2026-12-16 10:00:00.000");
        WindowContext context = fixture.context();
        context.fileServices = &files.services;
        // Typed paths are completed over the real disk, as in the application.
        context.switcherFolders = std::make_shared<core::LocalSubfolders>(
            std::chrono::seconds(5), std::make_shared<core::SystemClock>());
        window = std::make_unique<AppModel>(WindowID::primary(), context);
        window->setWindows(&fixture.peers);
        window->start();
        fixture.settle();
    }
    // The window goes first, while everything it points to is still there. Settling afterwards
    // runs out the work it had already queued, before the fixtures are destroyed in their turn.
    ~SwitcherWindow() {
        window.reset();
        fixture.settle();
        files.settle();
    }
    // The folder is made on the file services' pool, the rest on the window's.
    void settle() {
        // The file pool is drained first because the window goes on with its result. The other way
        // round, that follow-up could still be queued when the test looks.
        files.settle();
        fixture.settle();
    }
    // Types into the switcher and lets the search (and a typed path's completion) settle.
    void type(const std::string &query) {
        // Moving the clock brings the delayed search due, but a path's completion reads the real
        // disk and needs the wait as well. A failed ASSERT leaves only this helper, not the test
        // that called it.
        model().setQuery(query);
        settle();
        fixture.advance(std::chrono::milliseconds(120));
        ASSERT_TRUE(fixture.waitFor([&] { return !model().isPathPending(); })) << query;
    }
    // The window's side, which shows the switcher and carries out choices. model() is the list
    // behind it, with the query, results, selection and notice.
    WindowSwitcher &switcher() { return window->switcher(); }
    SessionSwitcherModel &model() { return window->switcher().switcher(); }
    std::filesystem::path scratch() const { return fixture.folder.path().toStdString(); }
};

TEST(WindowSwitcher, ShowingListsTheIndexAndChoosingASessionBringsItToTheFront) {
    SwitcherWindow f;
    f.switcher().showSwitcher();
    EXPECT_TRUE(f.window->tabs().switcherVisible());
    // A counter rather than a flag: showing a switcher that is already visible still changes it,
    // from 1 to 2.
    EXPECT_EQ(f.switcher().focusSwitcherToken(), 1);
    f.fixture.settle();
    ASSERT_EQ(f.model().results().size(), 1u);
    f.switcher().showSwitcher();
    EXPECT_EQ(f.switcher().focusSwitcherToken(), 2) << "showing again pulls the keyboard back";
    f.fixture.settle();

    f.switcher().openSwitcherSelection(false);
    // The switcher closes at once, while the session arrives later and has to be waited for.
    EXPECT_FALSE(f.window->tabs().switcherVisible());
    ASSERT_TRUE(f.fixture.waitFor([&] { return f.window->tabs().openSession().has_value(); }));
    EXPECT_EQ(f.window->tabs().openSession()->key().rawValue(), "claude:a");
}

TEST(WindowSwitcher, HidingStopsTheSearchSoNothingIsWrittenAfterwards) {
    SwitcherWindow f;
    f.switcher().showSwitcher();
    f.fixture.settle();
    f.model().setQuery("hello");
    // No settling here: the search must still be outstanding when the switcher is hidden, or there
    // would be nothing to stop. The 500 ms below is well past the 120 ms that type() gives a
    // search, so one left running would have had time to change the results.
    EXPECT_TRUE(f.model().isSearching());
    f.window->tabs().hideSwitcher();
    EXPECT_FALSE(f.model().isSearching());
    const auto before = f.model().results();
    f.fixture.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(f.model().results(), before);
}

TEST(WindowSwitcher, AFolderWithoutSessionsOpensTheNewSessionSheetThere) {
    SwitcherWindow f;
    f.switcher().showSwitcher();
    // The folder exists, so nothing has to be made and the sheet is expected at once, without
    // settling.
    f.switcher().chooseFolder(core::FolderChoice::noSessions(f.scratch()), true);
    EXPECT_FALSE(f.window->tabs().switcherVisible());
    EXPECT_TRUE(f.window->flags().newSessionVisible());
    EXPECT_EQ(f.window->flags().newSessionDirectory(), f.scratch());
}

TEST(WindowSwitcher, AFolderToMakeIsMadeOnlyWhenAskedAndAFailureIsSaidInTheSwitcher) {
    SwitcherWindow f;
    f.switcher().showSwitcher();
    const auto fresh = f.scratch() / "fresh";
    // The second argument is the asking. With false, nothing is made and the switcher stays open.
    f.switcher().chooseFolder(core::FolderChoice::create(fresh), false);
    f.fixture.settle();
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_TRUE(f.window->tabs().switcherVisible());

    // A file where the folder's parent should be: the folder cannot be made.
    std::ofstream(f.scratch() / "plain") << "x";
    f.switcher().chooseFolder(core::FolderChoice::create(f.scratch() / "plain" / "inner"), true);
    f.settle();
    // After a failure the switcher stays up, since that is where the notice is shown. The notice
    // has to name the folder that was chosen, "inner", not just the file in its way.
    EXPECT_TRUE(f.window->tabs().switcherVisible());
    ASSERT_TRUE(f.model().notice());
    EXPECT_NE(f.model().notice()->find("inner"), std::string::npos) << *f.model().notice();

    // A file where the folder itself should be: something else is there.
    f.switcher().chooseFolder(core::FolderChoice::create(f.scratch() / "plain"), true);
    f.settle();
    ASSERT_TRUE(f.model().notice());
    EXPECT_EQ(*f.model().notice(),
              "“plain” could not be made: something is already there with that name.");

    // Two failures earlier in the same window do not stand in the way: the same choice that did
    // nothing with false now makes the folder, closes the switcher and opens the sheet there.
    f.switcher().chooseFolder(core::FolderChoice::create(fresh), true);
    f.settle();
    EXPECT_TRUE(std::filesystem::is_directory(fresh));
    EXPECT_FALSE(f.window->tabs().switcherVisible());
    EXPECT_TRUE(f.window->flags().newSessionVisible());
    EXPECT_EQ(f.window->flags().newSessionDirectory(), fresh);
}

// A typed folder that turns out to be there already (made meanwhile, or reached through a link)
// is as good as made: the session starts there.
TEST(WindowSwitcher, AFolderToMakeThatIsAlreadyThereIsTakenAsMade) {
    SwitcherWindow f;
    const auto there = f.scratch() / "there";
    std::filesystem::create_directory(there);
    std::filesystem::create_directory_symlink(there, f.scratch() / "link");
    // Both names lead to one directory, yet the sheet keeps the path as chosen: for "link" the
    // expected directory is "link", not the "there" it resolves to. The first round closes the
    // switcher, so each round shows it again.
    for (const auto &folder : {there, f.scratch() / "link"}) {
        f.switcher().showSwitcher();
        f.switcher().chooseFolder(core::FolderChoice::create(folder), true);
        f.settle();
        EXPECT_FALSE(f.model().notice()) << folder;
        EXPECT_FALSE(f.window->tabs().switcherVisible()) << folder;
        EXPECT_EQ(f.window->flags().newSessionDirectory(), folder);
    }
}

// The menu's New Session while the switcher is up starts where the switcher is: in its folder,
// in the folder row it has selected (making one still to be made), else where the sheet would
// start without it.
TEST(WindowSwitcher, NewSessionFromTheMenuStartsOnWhatTheSwitcherShows) {
    using Folder = std::optional<std::filesystem::path>;
    // The expected folder is a function because some paths lie in the scratch folder of the case's
    // own window, which exists only once the loop has built it. An empty optional means that the
    // sheet is given no folder.
    struct Case {
        std::string what;
        std::function<void(SwitcherWindow &)> arrange;
        std::function<Folder(const SwitcherWindow &)> folder;
    } cases[] = {
        // The index gives a project's folder as a directory path, with its trailing slash.
        {"scoped to a folder",
         [](SwitcherWindow &f) {
             // Typing "parser" selects the project's folder row, as the next case checks. Opening
             // that row with true scopes the switcher to the folder instead of leaving the
             // switcher.
             f.type("parser");
             f.switcher().openSwitcherSelection(true);
             f.settle();
             ASSERT_TRUE(f.model().folder());
         },
         [](const SwitcherWindow &) { return Folder("/work/parser/"); }},
        {"a folder row with sessions selected",
         [](SwitcherWindow &f) {
             // Here the row is only selected, not entered, and must give the same folder as the
             // scoped case.
             f.type("parser");
             ASSERT_TRUE(f.model().selectedFolder());
         },
         [](const SwitcherWindow &) { return Folder("/work/parser/"); }},
        {"a typed folder without sessions",
         [](SwitcherWindow &f) {
             std::filesystem::create_directory(f.scratch() / "quiet");
             f.type((f.scratch() / "quiet").string());
             ASSERT_TRUE(f.model().selectedChoice());
             ASSERT_EQ(f.model().selectedChoice()->kind(), core::FolderChoice::Kind::noSessions);
         },
         [](const SwitcherWindow &f) { return Folder(f.scratch() / "quiet"); }},
        {"a typed folder still to be made is made",
         [](SwitcherWindow &f) {
             // Nothing exists at this path yet, so the choice is of the kind that creates. The
             // command then has to make the folder before the sheet can open in it.
             f.type((f.scratch() / "fresh").string());
             ASSERT_TRUE(f.model().selectedChoice());
             ASSERT_EQ(f.model().selectedChoice()->kind(), core::FolderChoice::Kind::create);
         },
         [](const SwitcherWindow &f) { return Folder(f.scratch() / "fresh"); }},
        {"a session row: the suggested place",
         [](SwitcherWindow &f) {
             f.type("");
             ASSERT_TRUE(f.model().selectedSession());
         },
         [](const SwitcherWindow &) { return Folder(); }},
    };
    for (const Case &c : cases) {
        // A new window and scratch folder for each case, so that no folder, flag or query carries
        // over.
        SwitcherWindow f;
        f.fixture.addSessionInProject("claude:p", "/work/parser");
        // A directory left from an earlier sheet. The command must write the value anew: if it
        // left it alone, the session row case would read "/somewhere/earlier" instead of nothing.
        f.window->flags().setNewSessionDirectory("/somewhere/earlier");
        f.switcher().showSwitcher();
        f.settle();
        c.arrange(f);
        f.window->newSessionEntry().showFromMenu();
        f.settle();
        EXPECT_TRUE(f.window->flags().newSessionVisible()) << c.what;
        EXPECT_EQ(f.window->flags().newSessionDirectory(), c.folder(f)) << c.what;
        EXPECT_EQ(f.window->flags().newSessionMachine(), std::nullopt) << c.what;
        EXPECT_FALSE(f.window->tabs().switcherVisible()) << c.what;
        EXPECT_FALSE(f.model().isSearching()) << c.what << ": the switcher is stopped";
    }
}

// A typed path still being completed is waited for, and the command then acts once on what it
// settled to; closed meanwhile, the switcher leaves nothing to act on.
TEST(WindowSwitcher, NewSessionFromTheMenuWaitsForATypedPathToSettle) {
    for (const bool closedMeanwhile : {false, true}) {
        SwitcherWindow f;
        std::filesystem::create_directory(f.scratch() / "quiet");
        f.switcher().showSwitcher();
        f.settle();
        int directories = 0;
        // Connected after the first settling and before the command, so the count covers what the
        // command does.
        QObject::connect(&f.window->flags(), &WindowFlags::newSessionDirectoryChanged,
                         [&directories] { ++directories; });
        f.model().setQuery((f.scratch() / "quiet").string());
        // Checked before any settling, while the completion has not answered. Otherwise the
        // command would act straight away and the waiting would not be tested.
        ASSERT_TRUE(f.model().isPathPending());
        f.window->newSessionEntry().showFromMenu();
        // Asked twice on purpose: both requests wait for the same path and must end in one change
        // of directory, not two.
        f.window->newSessionEntry().showFromMenu();
        EXPECT_FALSE(f.window->flags().newSessionVisible()) << "nothing before the path settles";
        EXPECT_TRUE(f.window->tabs().switcherVisible());
        if (closedMeanwhile)
            f.window->tabs().hideSwitcher();
        // The first settle runs what is queued, the clock brings delayed work due, and the second
        // settle runs what that work queued in turn.
        f.settle();
        f.fixture.advance(std::chrono::milliseconds(120));
        f.settle();
        if (closedMeanwhile) {
            EXPECT_FALSE(f.window->flags().newSessionVisible());
            EXPECT_EQ(directories, 0);
            continue;
        }
        EXPECT_TRUE(f.window->flags().newSessionVisible());
        EXPECT_EQ(f.window->flags().newSessionDirectory(), f.scratch() / "quiet");
        EXPECT_EQ(directories, 1) << "acted on once";
        EXPECT_FALSE(f.window->tabs().switcherVisible());
    }
}

TEST(WindowSwitcher, TheWindowsTeardownStopsTheSwitcher) {
    SwitcherWindow f;
    f.switcher().showSwitcher();
    f.model().setQuery("hel");
    // Nothing is settled after this call, so stop() itself has to hide the switcher and end the
    // search that setQuery began.
    f.window->stop();
    EXPECT_FALSE(f.window->tabs().switcherVisible());
    EXPECT_FALSE(f.model().isSearching());
}

} // namespace
} // namespace corvane::ui
