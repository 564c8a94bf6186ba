#include "Files/FileServicesFixture.h"
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Switcher/SessionSwitcherModel.h"
#include "CorvaneUI/WindowModel/SessionStarting.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowSwitcher.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

struct SwitcherWindow {
    testing::FileServicesFixture files;
    WindowFixture fixture;
    std::unique_ptr<AppModel> window;

    SwitcherWindow() {
        fixture.addSession("claude:a", "2026-12-16 10:00:00.000");
        WindowContext context = fixture.context();
        context.fileServices = &files.services;
        window = std::make_unique<AppModel>(WindowID::primary(), context);
        window->setWindows(&fixture.peers);
        window->start();
        fixture.settle();
    }
    ~SwitcherWindow() {
        window.reset();
        fixture.settle();
        files.settle();
    }
    // The folder is made on the file services' pool, the rest on the window's.
    void settle() {
        files.settle();
        fixture.settle();
    }
    WindowSwitcher &switcher() { return window->switcher(); }
    SessionSwitcherModel &model() { return window->switcher().switcher(); }
    std::filesystem::path scratch() const { return fixture.folder.path().toStdString(); }
};

TEST(WindowSwitcher, ShowingListsTheIndexAndChoosingASessionBringsItToTheFront) {
    SwitcherWindow f;
    f.switcher().showSwitcher();
    EXPECT_TRUE(f.window->tabs().switcherVisible());
    EXPECT_EQ(f.switcher().focusSwitcherToken(), 1);
    f.fixture.settle();
    ASSERT_EQ(f.model().results().size(), 1u);
    f.switcher().showSwitcher();
    EXPECT_EQ(f.switcher().focusSwitcherToken(), 2) << "showing again pulls the keyboard back";
    f.fixture.settle();

    f.switcher().openSwitcherSelection(false);
    EXPECT_FALSE(f.window->tabs().switcherVisible());
    ASSERT_TRUE(f.fixture.waitFor([&] { return f.window->tabs().openSession().has_value(); }));
    EXPECT_EQ(f.window->tabs().openSession()->key().rawValue(), "claude:a");
}

TEST(WindowSwitcher, HidingStopsTheSearchSoNothingIsWrittenAfterwards) {
    SwitcherWindow f;
    f.switcher().showSwitcher();
    f.fixture.settle();
    f.model().setQuery("hello");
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
    f.switcher().chooseFolder(core::FolderChoice::noSessions(f.scratch()), true);
    EXPECT_FALSE(f.window->tabs().switcherVisible());
    EXPECT_TRUE(f.window->flags().newSessionVisible());
    EXPECT_EQ(f.window->flags().newSessionDirectory(), f.scratch());
}

TEST(WindowSwitcher, AFolderToMakeIsMadeOnlyWhenAskedAndAFailureIsSaidInTheSwitcher) {
    SwitcherWindow f;
    f.switcher().showSwitcher();
    const auto fresh = f.scratch() / "fresh";
    f.switcher().chooseFolder(core::FolderChoice::create(fresh), false);
    f.fixture.settle();
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_TRUE(f.window->tabs().switcherVisible());

    // A file where the folder's parent should be: the folder cannot be made.
    std::ofstream(f.scratch() / "plain") << "x";
    f.switcher().chooseFolder(core::FolderChoice::create(f.scratch() / "plain" / "inner"), true);
    f.settle();
    EXPECT_TRUE(f.window->tabs().switcherVisible());
    ASSERT_TRUE(f.model().notice());
    EXPECT_NE(f.model().notice()->find("inner"), std::string::npos) << *f.model().notice();

    // A file where the folder itself should be: something else is there.
    f.switcher().chooseFolder(core::FolderChoice::create(f.scratch() / "plain"), true);
    f.settle();
    ASSERT_TRUE(f.model().notice());
    EXPECT_EQ(*f.model().notice(),
              "“plain” could not be made: something is already there with that name.");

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
    for (const auto &folder : {there, f.scratch() / "link"}) {
        f.switcher().showSwitcher();
        f.switcher().chooseFolder(core::FolderChoice::create(folder), true);
        f.settle();
        EXPECT_FALSE(f.model().notice()) << folder;
        EXPECT_FALSE(f.window->tabs().switcherVisible()) << folder;
        EXPECT_EQ(f.window->flags().newSessionDirectory(), folder);
    }
}

TEST(WindowSwitcher, TheWindowsTeardownStopsTheSwitcher) {
    SwitcherWindow f;
    f.switcher().showSwitcher();
    f.model().setQuery("hel");
    f.window->stop();
    EXPECT_FALSE(f.window->tabs().switcherVisible());
    EXPECT_FALSE(f.model().isSearching());
}

} // namespace
} // namespace corvane::ui
