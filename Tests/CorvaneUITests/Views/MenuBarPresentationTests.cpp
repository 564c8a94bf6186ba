/*
 * Checks the menu bar that MenuBarPresentation::present builds from a MenuBarContext: titles,
 * order, enabled and visible states, shortcuts and help texts. The result is plain data, so the
 * tests need no window; they fill a MenuState, wrap it with built, call present and look items up
 * by id. The context refers to the MenuState by pointer, so the state must outlive the call and a
 * later edit shows up at the next present. Looked-up items point into the returned menus, which
 * must stay alive while they are read. Where an item depends on several conditions, the tests
 * switch the others on first, so that a disabled item has one explanation.
 */
#include "CorvaneUI/Views/Common/MenuBarPresentation.h"

#include "Views/FixtureSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace corvane::ui {
namespace {

// Searches depth first, an item before its submenu, and returns the first match in menu order, or
// null when no item has the id. The pointer leads into the given menus and dangles once they are
// destroyed or reassigned.
const MenuItemSpec *find(const std::vector<MenuSpec> &menus, const std::string &id) {
    // A lambda has no name to call itself by, so the recursion goes through this std::function,
    // which the lambda captures by reference. It must therefore not be used after find returns.
    std::function<const MenuItemSpec *(const std::vector<MenuItemSpec> &)> search =
        [&](const std::vector<MenuItemSpec> &items) -> const MenuItemSpec * {
        for (const auto &item : items) {
            // A divider is passed over even if its id is equal to the one sought, so a caller can
            // count on getting a real item.
            if (item.id == id && !item.isDivider)
                return &item;
            if (const auto *inner = search(item.submenu))
                return inner;
        }
        return nullptr;
    };
    for (const auto &menu : menus)
        if (const auto *found = search(menu.items))
            return found;
    return nullptr;
}

// Flattens the menus in reading order: an item comes before the items of its submenu, and those
// before its next sibling. Like find, it returns pointers into the given menus, so these must
// outlive the list.
std::vector<const MenuItemSpec *> everyItem(const std::vector<MenuSpec> &menus) {
    std::vector<const MenuItemSpec *> all;
    std::function<void(const std::vector<MenuItemSpec> &)> walk =
        [&](const std::vector<MenuItemSpec> &items) {
            for (const auto &item : items) {
                // Dividers have no enabled state worth checking, and leaving them out here lets
                // the caller test every entry of the list by the same rule.
                if (item.isDivider)
                    continue;
                all.push_back(&item);
                walk(item.submenu);
            }
        };
    for (const auto &menu : menus)
        walk(menu.items);
    return all;
}

// A build with every part the items lead to.
constexpr MenuBarContext::Parts everyPart{.fileWorkspace = true,
                                          .settingsWindow = true,
                                          .sessionSwitcher = true,
                                          .welcomeSheet = true,
                                          .windowArrangement = true};

// The arguments go to the context in the order state, registry, updater. With every part switched
// on, an item that comes out disabled is held back by one of these three or by the state, not by
// the build.
MenuBarContext built(const MenuState *state, bool hasRegistry, bool updatesAvailable) {
    MenuBarContext context{state, hasRegistry, updatesAvailable};
    context.parts = everyPart;
    return context;
}

// A menu's item ids in order, "—" for a divider.
std::vector<std::string> ids(const MenuSpec &menu) {
    // Covers the menu's top level alone: a submenu appears as its own item's id, without its
    // contents. The visible flag is not looked at, so a hidden item is listed too, and an order
    // check holds whether or not the item can be seen.
    std::vector<std::string> found;
    for (const MenuItemSpec &item : menu.items)
        found.push_back(item.isDivider ? "—" : item.id);
    return found;
}

TEST(MenuBarPresentation, WithoutAKeyWindowOnlyCloseWindowAndTheAlwaysThereItemsWork) {
    // No MenuState is given, which stands for having no key window. The parts are switched on all
    // the same, so that what is disabled below is disabled for want of a window.
    MenuBarContext none;
    none.parts = everyPart;
    const auto menus = MenuBarPresentation::present(none);
    std::vector<std::string> menuTitles;
    for (const auto &menu : menus)
        menuTitles.push_back(menu.title);
    // Later checks pick menus by position in this order: 0 is File, 3 is Session, 4 is Window and
    // 5 is Help. A menu added or moved here shifts those indexes as well.
    EXPECT_EQ(menuTitles,
              (std::vector<std::string>{"File", "Edit", "View", "Session", "Window", "Help"}));
    // The window's closing is a Session item, and there only; About ends the Help menu.
    EXPECT_EQ(ids(menus[4]), (std::vector<std::string>{"—", "arrangeInGrid", "closeOtherWindows"}));
    // Reads the last item directly, since the rest of the Help menu is not fixed by this test.
    EXPECT_EQ(menus[5].items.back().id, "about");
    // The nine recent items stand as placeholders, disabled.
    for (int n = 1; n <= 9; ++n) {
        // The ids count from 1, "recent1" to "recent9". That these items are disabled is not
        // checked here but in the loop below, where they fall outside the list of items that are
        // on.
        const MenuItemSpec *recent = find(menus, "recent" + std::to_string(n));
        ASSERT_NE(recent, nullptr) << n;
        EXPECT_EQ(recent->title, "Recent Session " + std::to_string(n));
        EXPECT_TRUE(recent->visible) << n;
    }
    for (const MenuItemSpec *item : everyItem(menus)) {
        // The find commands carry no condition of their own: their submenu is disabled whole.
        const bool insideFind = item->id.rfind("find", 0) == 0 && item->id != "find";
        // The clipboard items act on whatever has the keyboard; About needs no window.
        const std::set<std::string> always{"closeWindow", "settings", "quit",  "cut",
                                           "copy",        "paste",    "about", "selectAll"};
        const bool alwaysOn = always.contains(item->id) || insideFind;
        // Equality tests both directions: an item in the list must be enabled, and an item outside
        // it must be disabled. A new command that works without a window therefore fails here
        // until its id is added to the list.
        EXPECT_EQ(item->enabled, alwaysOn) << item->id;
    }
    // The empty state's titles.
    for (const auto &[id, title] : std::vector<std::pair<std::string, std::string>>{
             {"overview", "Show All Sessions"},
             {"toggleSidebar", "Hide Session List"},
             {"toggleFilePanel", "Show File Panel"},
             {"toggleHiddenFiles", "Hide Hidden Files"},
             {"toggleEditorPlacement", "Move Editor Beside Terminal"},
             {"togglePreview", "Show Markdown Preview"},
             {"toggleShells", "Show Terminal"},
             {"toggleShellPlacement", "Move Terminal Beside Session"},
             {"recent4", "Recent Session 4"},
             {"openInGrid", "Open in Grid"}})
        EXPECT_EQ(find(menus, id)->title, title) << id;
}

// The Session menu's items stand in their order, a rule between their groups: the theme of the
// front session next to its name, before what pins, archives or stops it.
TEST(MenuBarPresentation, TheSessionMenuKeepsItsOrder) {
    MenuState state;
    // An open session and the offered theme library together make the theme item visible, so the
    // order checked is one a user can really meet.
    state.openSession = fixtures::session();
    MenuBarContext context = built(&state, true, false);
    context.offersTheme = true;
    const auto menus = MenuBarPresentation::present(context);
    EXPECT_EQ(ids(menus[3]), (std::vector<std::string>{"sessionSwitcher",
                                                       "—",
                                                       "recent1",
                                                       "recent2",
                                                       "recent3",
                                                       "recent4",
                                                       "recent5",
                                                       "recent6",
                                                       "recent7",
                                                       "recent8",
                                                       "recent9",
                                                       "—",
                                                       "closeSessionView",
                                                       "closeWindow",
                                                       "clearScrollback",
                                                       "—",
                                                       "nextSession",
                                                       "previousSession",
                                                       "nextWaitingSession",
                                                       "—",
                                                       "openInNewWindow",
                                                       "openInGrid",
                                                       "—",
                                                       "rename",
                                                       "theme",
                                                       "togglePin",
                                                       "toggleArchive",
                                                       "—",
                                                       "restart",
                                                       "stop",
                                                       "copyAttachCommand"}));
}

// The File menu's items, in their order: no compare among them, which the editor's conflict
// banner offers. Linux has no application menu, so Settings and Quit end this one.
TEST(MenuBarPresentation, TheFileMenuKeepsItsOrder) {
    // A default state is enough, because the list compares ids and dividers and not whether the
    // items can act.
    MenuState state;
    const auto menus = MenuBarPresentation::present(built(&state, true, false));
    EXPECT_EQ(ids(menus[0]),
              (std::vector<std::string>{"newSession", "newProject", "newFile", "newFolder",
                                        "openFile", "—", "save", "revertToSaved", "closeFile", "—",
                                        "mention", "—", "settings", "—", "quit"}));
}

// Nine recent items, always: the sessions' names while there are sessions, placeholders after.
TEST(MenuBarPresentation, TheNineRecentItemsStandWhateverTheSessions) {
    MenuState state;
    // Three names for nine places put the border between items 3 and 4: item 3 reads "Docs" from
    // index 2 and is enabled, item 4 reads "Recent Session 4" and is disabled.
    state.recentNames = {"Fix the build", "Codex session", "Docs"};
    const auto menus = MenuBarPresentation::present(built(&state, true, false));
    for (int n = 1; n <= 9; ++n) {
        const MenuItemSpec *recent = find(menus, "recent" + std::to_string(n));
        ASSERT_NE(recent, nullptr) << n;
        // The condition also guards the index. For n from 4 on, recentNames has no element n - 1,
        // and the conditional operator leaves that branch unevaluated.
        EXPECT_EQ(recent->title, n <= 3 ? state.recentNames[static_cast<std::size_t>(n - 1)]
                                        : "Recent Session " + std::to_string(n));
        EXPECT_EQ(recent->enabled, n <= 3) << n;
        EXPECT_TRUE(recent->visible) << n;
        // The shortcut field holds the name of a command, here the same as the item's id, and not
        // a key sequence. It stays set on the disabled placeholders too.
        EXPECT_EQ(recent->shortcut, "recent" + std::to_string(n));
    }
}

// The items whose effect is easy to mistake say what they do, and which process they spare.
TEST(MenuBarPresentation, ItemsThatCouldBeMistakenCarryTheirHelp) {
    // The help is checked without a key window, so the sentences have to be there even while the
    // items they explain are disabled.
    MenuBarContext none;
    none.parts = everyPart;
    const auto menus = MenuBarPresentation::present(none);
    for (const auto &[id, help] : std::vector<std::pair<std::string, std::string>>{
             {"closeSessionView",
              "Closes the view. It never stops the process, and a pinned session stays listed."},
             {"closeWindow", "Closes this window. The sessions in it keep running."},
             {"nextWaitingSession", "Goes to a session waiting on a permission or a question "
                                    "first, then to one whose turn has finished."},
             {"restart", "Quits the CLI and resumes the same conversation in a new process."}}) {
        const MenuItemSpec *item = find(menus, id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->help, help) << id;
    }
}

TEST(MenuBarPresentation, TitlesAndStatesFollowTheKeyWindowsState) {
    // One row of the table: edit changes a default MenuState, and the item with the given id must
    // then have this title and enabled state. The name appears in the failure message and has no
    // other use.
    struct Case {
        const char *name;
        std::function<void(MenuState &)> edit;
        std::string id;
        std::string title;
        bool enabled;
    };
    // Neighbouring rows often differ in a single setting, which pins an item's behaviour to that
    // setting. Settings a row does not touch keep the MenuState defaults, so a changed default can
    // break rows that never mention it.
    const Case cases[] = {
        {"no runner", [](MenuState &) {}, "newSession", "New Session…", false},
        {"runner", [](MenuState &s) { s.hasRunner = true; }, "newSession", "New Session…", true},
        {"new project needs only a window", [](MenuState &) {}, "newProject", "New Project…", true},
        {"read-only dirty buffer", [](MenuState &s) { s.files.isDirty = true; }, "revertToSaved",
         "Revert to Saved", false},
        {"saveable dirty buffer",
         [](MenuState &s) {
             // Unsaved changes alone leave the item disabled, as the row before shows; it takes
             // canSave as well to enable it.
             s.files.isDirty = true;
             s.files.canSave = true;
         },
         "revertToSaved", "Revert to Saved", true},
        {"overview asked with a session to go back to",
         [](MenuState &s) {
             // The title depends on more than whether the overview is showing. Asked for and with
             // a session to return to, it reads "Back to Session"; showing without having been
             // asked for, as two rows further down, it stays "Show All Sessions".
             s.overview = {.canShow = true,
                           .showing = true,
                           .asked = true,
                           .canGoBack = true,
                           .canLeave = true};
         },
         "overview", "Back to Session", true},
        {"overview asked, nothing to go back to",
         [](MenuState &s) {
             // With no session to return to, the title falls back to "Hide All Sessions". The item
             // is disabled here, since the overview cannot be left either.
             s.overview = {.canShow = true,
                           .showing = true,
                           .asked = true,
                           .canGoBack = false,
                           .canLeave = false};
         },
         "overview", "Hide All Sessions", false},
        {"overview shown unasked", [](MenuState &s) { s.overview.showing = true; }, "overview",
         "Show All Sessions", false},
        {"largest text", [](MenuState &s) { s.canGrowTerminalFont = false; }, "biggerText",
         "Bigger Text", false},
        {"default text size", [](MenuState &) {}, "defaultTextSize", "Default Text Size", false},
        {"changed text size", [](MenuState &s) { s.isDefaultTerminalFontSize = false; },
         "defaultTextSize", "Default Text Size", true},
        {"two recent sessions",
         [](MenuState &s) {
             // "recent2" takes the second name, index 1. The next row cuts the list to one name,
             // and the same item goes back to its placeholder title and is disabled.
             s.recentNames = {"One", "Two"};
         },
         "recent2", "Two", true},
        {"past the recent list", [](MenuState &s) { s.recentNames = {"One"}; }, "recent2",
         "Recent Session 2", false},
        {"next session needs two", [](MenuState &s) { s.recentNames = {"One"}; }, "nextSession",
         "Next Session", false},
        {"pinned session", [](MenuState &s) { s.openSession = fixtures::session("x", true); },
         "togglePin", "Unpin", true},
        {"live unarchived session cannot be archived",
         [](MenuState &s) {
             // A running session must not be archived, so the item is disabled. The next row shows
             // that the rule works one way: a running session that is archived already can still
             // be unarchived.
             s.openSession = fixtures::session();
             s.openSessionIsLive = true;
         },
         "toggleArchive", "Archive", false},
        {"live archived session can be unarchived",
         [](MenuState &s) {
             // The second argument of the fixture makes a pinned session, the third an archived
             // one.
             s.openSession = fixtures::session("x", false, true);
             s.openSessionIsLive = true;
         },
         "toggleArchive", "Unarchive", true},
        {"grid of three", [](MenuState &s) { s.gridTargetCount = 3; }, "openInGrid",
         "Open 3 Sessions in Grid", true},
        {"shells showing allow clearing", [](MenuState &s) { s.shells.showing = true; },
         "clearScrollback", "Clear Scrollback", true},
        {"editor beside", [](MenuState &s) { s.files.placement = WorkspacePlacement::beside; },
         "toggleEditorPlacement", "Move Editor Below Terminal", true},
        {"terminals hidden take the placement when shown", [](MenuState &) {},
         "toggleShellPlacement", "Move Terminal Beside Session", true},
        {"terminals shown beside",
         [](MenuState &s) {
             // The title names the move that the item would make, not the present place: terminals
             // beside the session offer "Below". The row before leaves them hidden, and the item
             // stays enabled there, ready for when they are shown.
             s.shells.showing = true;
             s.shells.placement = WorkspacePlacement::beside;
         },
         "toggleShellPlacement", "Move Terminal Below Session", true},
    };
    for (const auto &c : cases) {
        // A new state for each row keeps one row's edit from reaching the next.
        MenuState state;
        c.edit(state);
        // The registry is given because opening in a grid is disabled without one, which would
        // spoil the "grid of three" row.
        const auto menus = MenuBarPresentation::present(built(&state, true, false));
        const MenuItemSpec *item = find(menus, c.id);
        // Stops the whole test at an unknown id, before the null pointer would be read; the rows
        // after it are then not run.
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->title, c.title) << c.name;
        EXPECT_EQ(item->enabled, c.enabled) << c.name;
    }
}

TEST(MenuBarPresentation, TheCloseKeyFollowsTheKeyboardBetweenSessionAndFile) {
    MenuState state;
    state.openSession = fixtures::session();
    // There has to be an editor for the key to move to. Having one is not enough, though: until it
    // holds the keyboard, the key stays with the session.
    state.files.hasEditor = true;
    auto menus = MenuBarPresentation::present(built(&state, true, false));
    EXPECT_EQ(find(menus, "closeSessionView")->shortcut, "closeSessionView");
    EXPECT_EQ(find(menus, "closeFile")->shortcut, "");

    // Two items want the same key, so at most one may carry the shortcut at a time. With the
    // keyboard in the editor the names swap: the session's item becomes empty and the file's item
    // gets "closeFile".
    state.files.editorHasKeyboard = true;
    menus = MenuBarPresentation::present(built(&state, true, false));
    EXPECT_EQ(find(menus, "closeSessionView")->shortcut, "");
    EXPECT_EQ(find(menus, "closeFile")->shortcut, "closeFile");
}

TEST(MenuBarPresentation, WindowItemsNeedTheRegistryAndUpdatesNeedTheUpdater) {
    MenuState state;
    auto menus = MenuBarPresentation::present(built(&state, false, false));
    EXPECT_FALSE(find(menus, "arrangeInGrid")->enabled);
    EXPECT_FALSE(find(menus, "closeOtherWindows")->enabled);
    EXPECT_FALSE(find(menus, "checkForUpdates")->enabled);
    // Two targets would let the grid item act, so that the registry is the one thing it lacks. The
    // count stays set for the check with a registry at the end, where the same item is enabled.
    state.gridTargetCount = 2;
    // The menus are a temporary here. They live until the end of the full expression, long enough
    // for the found item's flag to be read, but the pointer must not be kept.
    EXPECT_FALSE(
        find(MenuBarPresentation::present(built(&state, false, false)), "openInGrid")->enabled);
    MenuBarContext alone = built(&state, true, true);
    menus = MenuBarPresentation::present(alone);
    EXPECT_TRUE(find(menus, "arrangeInGrid")->enabled);
    EXPECT_TRUE(find(menus, "closeOtherWindows")->enabled)
        << "whenever there is a registry, other windows or none";
    EXPECT_TRUE(find(menus, "checkForUpdates")->enabled);
    EXPECT_TRUE(find(menus, "openInGrid")->enabled);
}

// Items that lead to what this build does not have stay disabled even when their state says
// they could act.
TEST(MenuBarPresentation, ItemsOfMissingPartsStayDisabled) {
    MenuState state;
    state.openSession = fixtures::session();
    // Gives the grid item something to open; without targets it would be disabled with its part
    // present too, and the first check in the loop would fail.
    state.gridTargetCount = 2;
    struct Case {
        const char *id;
        // A pointer to member names the switch without an object, so one loop can turn off a
        // different part for each row.
        bool MenuBarContext::Parts::*part;
    };
    const Case cases[] = {
        {"toggleFilePanel", &MenuBarContext::Parts::fileWorkspace},
        {"toggleHiddenFiles", &MenuBarContext::Parts::fileWorkspace},
        {"toggleEditorPlacement", &MenuBarContext::Parts::fileWorkspace},
        {"settings", &MenuBarContext::Parts::settingsWindow},
        {"sessionSwitcher", &MenuBarContext::Parts::sessionSwitcher},
        {"welcome", &MenuBarContext::Parts::welcomeSheet},
        {"arrangeInGrid", &MenuBarContext::Parts::windowArrangement},
        {"closeOtherWindows", &MenuBarContext::Parts::windowArrangement},
        {"openInGrid", &MenuBarContext::Parts::windowArrangement},
    };
    for (const auto &c : cases) {
        MenuBarContext context = built(&state, true, false);
        // Seeing the item enabled first proves that the state allows it, so the switch turned off
        // next is what disables it.
        EXPECT_TRUE(find(MenuBarPresentation::present(context), c.id)->enabled) << c.id;
        // The dots bind tighter than the .* operator, so this reads as (context.parts).*(c.part).
        // The context is built anew in each round, which leaves the other parts on.
        context.parts.*c.part = false;
        EXPECT_FALSE(find(MenuBarPresentation::present(context), c.id)->enabled) << c.id;
    }
}

TEST(MenuBarPresentation, EditOffersTheWindowsUndoAndSessionOffersItsTheme) {
    MenuState state;
    state.openSession = fixtures::session();
    // The theme library is left out at first, with a session already open, so that the library
    // alone explains why the theme item is hidden.
    MenuBarContext context = built(&state, true, false);
    auto menus = MenuBarPresentation::present(context);
    EXPECT_EQ(find(menus, "undo")->title, "Undo");
    EXPECT_FALSE(find(menus, "undo")->enabled);
    EXPECT_EQ(find(menus, "redo")->title, "Redo");
    EXPECT_FALSE(find(menus, "theme")->enabled) << "no theme library";
    EXPECT_FALSE(find(menus, "theme")->visible) << "absent, not merely disabled";
    EXPECT_TRUE(find(menus, "undo")->shortcut.empty()) << "Ctrl+Z belongs to the terminal";

    // The two flags are for undo and redo, the two names for their titles: "Add to Project" gives
    // "Undo Add to Project". Without names the titles are the bare words, as checked above.
    context.undo = {true, true, "Add to Project", "Rename Project"};
    context.offersTheme = true;
    menus = MenuBarPresentation::present(context);
    EXPECT_EQ(find(menus, "undo")->title, "Undo Add to Project");
    EXPECT_TRUE(find(menus, "undo")->enabled);
    EXPECT_EQ(find(menus, "redo")->title, "Redo Rename Project");
    EXPECT_TRUE(find(menus, "theme")->isDynamicSubmenu);
    EXPECT_TRUE(find(menus, "theme")->enabled);
    EXPECT_TRUE(find(menus, "theme")->visible);

    // The context is reused and not rebuilt: it points at this state, so the next present finds no
    // open session. The library is still offered, which shows that the theme item needs both.
    state.openSession.reset();
    menus = MenuBarPresentation::present(context);
    EXPECT_FALSE(find(menus, "theme")->enabled) << "no session in front";
    EXPECT_FALSE(find(menus, "theme")->visible) << "no session in front";
}

} // namespace
} // namespace corvane::ui
