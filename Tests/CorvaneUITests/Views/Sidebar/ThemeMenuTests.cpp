/*
 * Checks the titles, check marks and order of the entries that ThemeMenu builds from a scope and a
 * ThemeLibrary, without opening a menu. Each test stores themes at chosen levels through the
 * library helper, then passes that library with a session, project or user project scope to
 * inheritedTitle or entries. The library's default is fixed to nord, so a title with another name
 * shows that a different level supplied the theme. The tools lookup stands in for the user
 * projects a window has loaded.
 */
#include "Views/Sidebar/SidebarSessionFixtures.h"

#include "CorvaneUI/Views/Common/ThemeMenu.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using namespace sidebarFixtures;
using Entry = ThemeMenu::Entry;

// A session in a linked worktree of /work/app, in the given user projects.
SessionSummary inWorktree(std::vector<std::string> projects = {}) {
    const std::filesystem::path folder = "/work/app-fix";
    // The git directory inside /work/app/.git/worktrees and the shared directory /work/app/.git
    // tie this folder to /work/app. The case that sets a theme on /work/app alone depends on that
    // link.
    ProjectRef project{folder,           folder, "/work/app/.git/worktrees/app-fix",
                       "/work/app/.git", false,  std::nullopt};
    std::vector<UserProjectID> ids;
    // The order of the ids is kept, which the case with "other" before "tools" needs.
    for (const std::string &id : projects)
        ids.emplace_back(id);
    // The key is the same for every session built here, whatever its projects. The raw value has
    // to parse, as the result is dereferenced without a check.
    return SessionSummary(*SessionKey::fromRawValue("claude:wt"), ProviderID::claudeCode, "Fix",
                          SessionSummary::DisplayNameSource::firstQuery, project, folder, folder,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, Date{},
                          std::nullopt, SessionOrigin::interactive, SessionAvailability::ok, false,
                          false, {}, std::nullopt, 1, {}, ids);
}

// The parameters run folders, projects, sessions, while the constructor below takes sessions
// before the other two. Keep the two orders apart when adding an argument.
ThemeLibrary library(ThemeLibrary::ProjectThemes folders = {},
                     ThemeLibrary::UserProjectThemes projects = {},
                     ThemeLibrary::SessionThemes sessions = {}) {
    return ThemeLibrary({}, ThemeChoice::fixed(TerminalTheme::nord().id), std::move(sessions),
                        std::move(folders), std::move(projects));
}

// Knows one project only. An empty result for any other id is how a test gets a project that has a
// theme but no name to show.
const ThemeMenu::ProjectName tools = [](const UserProjectID &id) -> std::optional<std::string> {
    if (id.rawValue() == "tools")
        return "Tools";
    return std::nullopt;
};

TEST(ThemeMenu, TheInheritedEntryNamesTheThemeThatWouldApply) {
    const std::string dracula = TerminalTheme::dracula().name;
    const std::string nord = TerminalTheme::nord().name;
    const std::string solarized = TerminalTheme::solarizedDark().name;
    const ThemeID draculaID = TerminalTheme::dracula().id;
    const ThemeID solarizedID = TerminalTheme::solarizedDark().id;
    struct Case {
        std::string name;
        ThemeMenu::Scope scope;
        ThemeLibrary library;
        std::string expected;
    };
    // The wording depends on the level and the bracketed name on the theme found there. With
    // {"other", "tools"} the first project has no theme, so the search has to go on to the second.
    // The last case stores dracula on tools itself and still expects nord, because a menu's
    // inherited entry leaves out the scope's own choice.
    const std::vector<Case> cases = {
        {"a session without any theme falls back to the application's",
         ThemeMenu::SessionScope{listed({.hasFolder = false})}, library(),
         "Use the Folder's Theme (" + nord + ")"},
        {"the second of two user projects has the theme",
         ThemeMenu::SessionScope{inWorktree({"other", "tools"})},
         library({}, {{UserProjectID("tools"), draculaID}}), "Use Tools's Theme (" + dracula + ")"},
        {"a user project the window has not loaded gives the folder's wording",
         ThemeMenu::SessionScope{inWorktree({"unloaded"})},
         library({}, {{UserProjectID("unloaded"), draculaID}}),
         "Use the Folder's Theme (" + nord + ")"},
        {"the worktree's parent has a theme: the session names it",
         ThemeMenu::SessionScope{inWorktree()}, library({{"/work/app", solarizedID}}),
         "Use the Folder's Theme (" + solarized + ")"},
        {"the folder's own menu names the default, not the parent",
         ThemeMenu::ProjectScope{ProjectKey::local("/work/app-fix"), "app-fix"},
         library({{"/work/app", solarizedID}}), "Use the Default Theme (" + nord + ")"},
        {"a user project's menu names the default",
         ThemeMenu::UserProjectScope{UserProjectID("tools"), "Tools"},
         library({}, {{UserProjectID("tools"), draculaID}}),
         "Use the Default Theme (" + nord + ")"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ThemeMenu::inheritedTitle(c.scope, c.library, true, tools), c.expected) << c.name;
}

TEST(ThemeMenu, TheCheckMarkFollowsTheChoiceAtTheScopesOwnLevel) {
    const ThemeID dracula = TerminalTheme::dracula().id;
    const SessionSummary session = inWorktree({"tools"});
    // A theme is stored at all three levels, under the same folder, project id and session key
    // that the scopes below use, so each scope has a choice of its own.
    const ThemeLibrary chosen =
        library({{"/work/app-fix", dracula}}, {{UserProjectID("tools"), dracula}},
                {{session.key(), dracula}});
    // Each element is wrapped in Scope because a braced list in a range loop needs one common
    // type.
    for (const ThemeMenu::Scope &scope :
         {ThemeMenu::Scope(ThemeMenu::SessionScope{session}),
          ThemeMenu::Scope(ThemeMenu::ProjectScope{ProjectKey::local("/work/app-fix"), "x"}),
          ThemeMenu::Scope(ThemeMenu::UserProjectScope{UserProjectID("tools"), "Tools"})}) {
        const auto lines = ThemeMenu::entries(scope, chosen, false, tools);
        // Comparing the whole list of checked titles, not just looking for dracula, also fails
        // when a second entry is checked.
        std::vector<std::string> checked;
        for (const Entry &line : lines)
            if (line.isChecked)
                checked.push_back(line.title);
        EXPECT_EQ(checked, std::vector<std::string>{TerminalTheme::dracula().name});
        const auto inherited = ThemeMenu::entries(scope, library(), false, tools);
        EXPECT_TRUE(inherited.front().isChecked) << "nothing chosen: the inherited entry";
        EXPECT_FALSE(inherited.front().value);
    }
}

TEST(ThemeMenu, ListsTheInheritedEntryEveryThemeAndTheWayToEditThem) {
    const ThemeLibrary themes = library();
    const auto lines =
        ThemeMenu::entries(ThemeMenu::SessionScope{listed({})}, themes, false, tools);
    const auto all = themes.all();
    // The four extra lines are the inherited entry, two dividers and the edit entry. With 10
    // themes there are 14 lines: themes at 2 to 11, a divider at 12 and the edit entry at 13. This
    // has to be an ASSERT, since the indexes below would otherwise run past the end.
    ASSERT_EQ(lines.size(), all.size() + 4);
    EXPECT_EQ(lines[1].kind, Entry::Kind::divider);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(lines[i + 2].title, all[i].name);
        EXPECT_EQ(lines[i + 2].value, all[i].id);
    }
    EXPECT_EQ(lines[lines.size() - 2].kind, Entry::Kind::divider);
    EXPECT_EQ(lines.back().title, "Edit Themes…");
}

TEST(ThemeMenu, AStoredChoiceOfAThemeThatIsGoneChecksNothing) {
    const SessionSummary session = listed({});
    // The session does have a stored choice, so the inherited entry must stay unchecked too, and
    // no listed theme has the id custom.gone.
    const auto lines = ThemeMenu::entries(
        ThemeMenu::SessionScope{session},
        library({}, {}, {{session.key(), ThemeID("custom.gone")}}), false, tools);
    for (const Entry &line : lines)
        EXPECT_FALSE(line.isChecked) << line.title;
}

} // namespace
} // namespace corvane::ui
