/*
 * Checks which entries the menu of an editor tab offers and what choosing one does. Menu puts a
 * real set of tabs over a temporary folder and replaces the workspace's hooks with ones that
 * record their calls. Items are worked out from the tab, the tab list and those hooks, then
 * perform() carries one out on the tab it was chosen on, whichever is in front. Opening a file and
 * mentioning one are asynchronous, so both are waited for.
 */
#include "Files/FileServicesFixture.h"

#include "CorvaneUI/Files/Workspace/EditorTabMenu.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

using Action = EditorTabMenu::Action;

// The menu over the tabs of a workspace, with hooks that record what it asked for.
struct Menu : FileServicesFixture {
    // Takes pointers to members of the fixture. As a base class the fixture is built before this
    // member and destroyed after it, so they stay valid.
    WorkspaceFiles files{nullptr, &background, nullptr, &services};
    bool sessionInFront = true;
    int shownInPanel = 0;
    std::vector<std::string> copied;
    std::vector<std::filesystem::path> mentioned;
    EditorTabMenu::Workspace workspace;

    Menu() {
        // The followed folder is the project root that revealInPanel depends on; without a machine
        // it lies on this computer.
        files.root().follow(root, std::nullopt);
        // The hooks hold a pointer to this object and read it when called. A test can therefore
        // change sessionInFront after construction, but a Menu must not be copied or moved.
        workspace.canMention = [this] { return sessionInFront; };
        workspace.showInPanel = [this] { ++shownInPanel; };
        workspace.copyPath = [this](const std::string &path) { copied.push_back(path); };
        // A coroutine that takes the paths by value, so its frame owns them until it is done.
        workspace.mention = [this](std::vector<std::filesystem::path> urls) -> QCoro::Task<bool> {
            mentioned.insert(mentioned.end(), urls.begin(), urls.end());
            co_return true;
        };
    }
    EditorTabs &tabs() { return files.editorTabs(); }
    // Returns once the front tab has stopped loading, which a failed open does too, so a missing
    // file gives a tab with hasFailed() set. The result is a copy: later changes in the tab list
    // do not reach it, and tests compare by id.
    EditorTab open(const std::filesystem::path &path) {
        tabs().open(FileLocation{std::nullopt, path.string()}, std::nullopt, false);
        until([&] { return tabs().frontEditor() && !tabs().frontEditor()->isLoading(); });
        return *tabs().frontEditor();
    }
    // The actions in menu order. An item without an action, such as the one between closing and
    // revealing, stays in the list as nullopt, so its place is checked as well.
    std::vector<std::optional<Action>> actions(const EditorTab &tab) const {
        std::vector<std::optional<Action>> shown;
        for (const auto &item : EditorTabMenu::items(files.editorTabs(), workspace, tab))
            shown.push_back(item.action);
        return shown;
    }
    // Also false when the menu has no such item, so a test that expects false should check through
    // actions() that the item is there.
    bool enabled(const EditorTab &tab, Action action) const {
        for (const auto &item : EditorTabMenu::items(files.editorTabs(), workspace, tab))
            if (item.action == action)
                return item.enabled;
        return false;
    }
};

TEST(EditorTabMenuTest, ItemsFollowTheTabAndTheSessionInFront) {
    const std::vector<std::optional<Action>> local{Action::close, Action::closeOthers, std::nullopt,
                                                   Action::revealInPanel, Action::revealExternally};
    std::vector<std::optional<Action>> mentionable = local;
    mentionable.push_back(Action::mention);
    struct Case {
        const char *name;
        bool missingFile;
        bool sessionInFront;
        std::vector<std::optional<Action>> actions;
    };
    // The failed file has a session in front, so the missing mention can only come from the
    // failure. The plain file without a session covers the other reason.
    const std::vector<Case> cases{
        {"a file of this computer, a session in front", false, true, mentionable},
        {"no session to mention into", false, false, local},
        {"a file that failed to open is never mentioned", true, true, local},
    };
    for (const Case &c : cases) {
        Menu m;
        m.sessionInFront = c.sessionInFront;
        const EditorTab tab =
            m.open(c.missingFile ? m.root / "missing.txt" : m.write("a.txt", "a\n"));
        ASSERT_EQ(tab.hasFailed(), c.missingFile) << c.name;
        EXPECT_EQ(m.actions(tab), c.actions) << c.name;
        EXPECT_TRUE(m.enabled(tab, Action::revealInPanel)) << c.name;
        EXPECT_FALSE(m.enabled(tab, Action::closeOthers)) << c.name << ": no other tab";
    }
    // Spelled as the file panel's menu and the file card spell it.
    Menu m;
    const EditorTab tab = m.open(m.write("a.txt", "a\n"));
    std::vector<std::string> titles;
    for (const auto &item : EditorTabMenu::items(m.tabs(), m.workspace, tab))
        if (item.action == Action::revealExternally)
            titles.push_back(item.title);
    EXPECT_EQ(titles, std::vector<std::string>{"Reveal in the File Manager"});
}

TEST(EditorTabMenuTest, AFileOfAnotherComputerIsCopiedNotRevealedOrMentioned) {
    Menu m;
    const FileLocation remote{MachineID::fromIdentity("studio"), "/srv/app/main.c"};
    // Built by hand and still loading, this tab never joins the tab list; its location alone
    // decides the items and the path that is copied.
    const EditorTab tab{Uuid::random(),       remote, std::filesystem::path(remote.path),
                        EditorTab::Loading{}, false,  EditorTab::keyFor(remote)};
    // A session is in front here, so it is the other computer that keeps mention out. Copying the
    // path takes the place of revealing it.
    EXPECT_EQ(m.actions(tab),
              (std::vector<std::optional<Action>>{Action::close, Action::closeOthers, std::nullopt,
                                                  Action::revealInPanel, Action::copyPath}));
    EXPECT_FALSE(m.enabled(tab, Action::revealInPanel)) << "the root lies on this computer";
    EditorTabMenu::perform(m.tabs(), m.workspace, tab, Action::copyPath);
    EXPECT_EQ(m.copied, std::vector<std::string>{"/srv/app/main.c"});
}

TEST(EditorTabMenuTest, ActionsReachTheTabTheyWereChosenOn) {
    Menu m;
    const EditorTab a = m.open(m.write("a.txt", "a\n"));
    const EditorTab b = m.open(m.write("b.txt", "b\n"));
    EXPECT_TRUE(m.enabled(b, Action::closeOthers));

    // b was opened last and is in front, so choosing the action on a shows that perform() goes by
    // the tab it is given.
    EditorTabMenu::perform(m.tabs(), m.workspace, a, Action::revealInPanel);
    EXPECT_EQ(m.tabs().frontEditor()->id, a.id) << "the tab comes to the front first";
    EXPECT_EQ(m.shownInPanel, 1);

    EditorTabMenu::perform(m.tabs(), m.workspace, b, Action::mention);
    // The hook is a coroutine, so its call is waited for rather than expected at once.
    EXPECT_TRUE(m.until([&] { return !m.mentioned.empty(); }));
    EXPECT_EQ(m.mentioned, std::vector<std::filesystem::path>{b.url});

    // Closing the others comes before closing b, since b has to be the one tab left for the last
    // step to empty the list.
    EditorTabMenu::perform(m.tabs(), m.workspace, b, Action::closeOthers);
    ASSERT_EQ(m.tabs().tabList().size(), 1u);
    EXPECT_EQ(m.tabs().tabList().front().id, b.id);
    EditorTabMenu::perform(m.tabs(), m.workspace, b, Action::close);
    EXPECT_TRUE(m.tabs().tabList().empty());
}

} // namespace
} // namespace corvane::ui::testing
