/*
 * Checks how the store saves custom themes, reads them back as a library, and records which theme
 * is chosen for a session, a folder, a user project or the whole app. Most tests write through the
 * store and read through the library, using plain SQL to plant rows the store's own calls would
 * not write or to see what is left in a table. Unreadable rows are skipped or give way to a
 * default, so one bad entry does not spoil the rest.
 */
#include "StoreRowsFixture.h"

#include "model/CorvaneError.h"
#include "model/Json.h"

#include <gtest/gtest.h>

namespace corvane::core::testing {
namespace {

class StoreThemesTest : public UserRecordsStoreTest {
protected:
    // Equal arguments give equal themes, so a test can build an expected theme again instead of
    // keeping the first one. The colour list is left empty.
    static TerminalTheme theme(std::string id, std::string name = "Mine",
                               std::optional<ThemeColor> cursor = std::nullopt) {
        return TerminalTheme(ThemeID(std::move(id)), std::move(name), ThemeColor{16, 16, 16},
                             ThemeColor{230, 230, 230}, cursor, std::nullopt, {});
    }
    std::vector<std::string> customIDs() {
        std::vector<std::string> ids;
        // Looping over a data member keeps a returned library alive until the loop ends; going
        // through an accessor that returns a reference would not.
        for (const auto &custom : store.themeLibrary().custom)
            ids.push_back(custom.id.rawValue());
        return ids;
    }
};

TEST_F(StoreThemesTest, ABuiltInThemeIsNeverWritten) {
    try {
        store.saveTheme(TerminalTheme::corvaneDark());
        FAIL() << "a built-in theme was written";
    } catch (const CorvaneError &error) {
        EXPECT_EQ(error, CorvaneError::databaseUnavailable(
                             "builtin.corvane-dark is a built-in theme and cannot be written"));
    }
    // The refusal comes before anything reaches the table.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM themes"), 0);
}

TEST_F(StoreThemesTest, SavingAgainReplacesTheThemeAndKeepsItsPlace) {
    // Has a cursor colour, which the later version lacks, so a save that merged old and new fields
    // would show up below.
    auto first = theme("custom.B", "First", ThemeColor{1, 2, 3});
    store.saveTheme(first);
    auto createdAt = value<std::string>("SELECT created_at FROM themes WHERE id = 'custom.B'");
    store.saveTheme(theme("custom.A"));
    // Put the second theme clearly later, then save the first again.
    execute("UPDATE themes SET created_at = '2999-01-01 00:00:00.000' WHERE id = 'custom.A'");
    auto renamed = theme("custom.B", "Renamed");
    store.saveTheme(renamed);

    EXPECT_EQ(value<std::string>("SELECT created_at FROM themes WHERE id = 'custom.B'"), createdAt);
    // custom.B still comes first although custom.A has the lower ID: the creation time decides,
    // and the second save left it alone.
    EXPECT_EQ(store.themeLibrary().custom, (std::vector{renamed, theme("custom.A")}));
    // A theme without a cursor colour is stored without the key.
    auto stored = json::parse(*value<std::string>("SELECT json FROM themes WHERE id = 'custom.B'"));
    EXPECT_EQ(stored.find("cursor"), stored.end());
    // The background is 16, 16, 16, and 16 is 10 in hexadecimal.
    EXPECT_EQ(stored.at("background"), "#101010");
}

TEST_F(StoreThemesTest, ThemesComeInOrderOfFirstSaveThenByIDAndUnreadableOnesAreSkipped) {
    // Inserts directly so that the test picks the creation time and can store text that is not a
    // valid theme.
    auto row = [&](std::string id, std::string created, std::string text) {
        execute("INSERT INTO themes (id, json, created_at) VALUES (?, ?, ?)", id, text, created);
    };
    row("custom.C", "2024-01-01 00:00:00.000", json::dump(theme("custom.C").toJson()));
    row("custom.B", "2024-01-02 00:00:00.000", json::dump(theme("custom.B").toJson()));
    row("custom.A", "2024-01-02 00:00:00.000", json::dump(theme("custom.A").toJson()));
    auto wrongColor = theme("custom.D").toJson();
    // G is not a hexadecimal digit, and one bad colour makes the whole theme unreadable.
    wrongColor["foreground"] = "#12345G";
    row("custom.D", "2024-01-01 00:00:00.000", json::dump(wrongColor));
    row("custom.E", "2024-01-01 00:00:00.000", "not json");
    // What the reader tolerates: short forms, lower case, no "#", white space, a short list.
    row("custom.F", "2024-01-03 00:00:00.000",
        R"({"id":"custom.F","name":"F","background":" 1a2B3c ","foreground":"#fff","ansi":["#000"]})");

    auto custom = store.themeLibrary().custom;
    std::vector<std::string> ids;
    for (const auto &each : custom)
        ids.push_back(each.id.rawValue());
    // custom.C is the oldest; custom.A and custom.B share a time, so the ID decides; custom.F is
    // the newest. custom.D and custom.E carry the oldest date too and would stand near the front
    // if they were not skipped.
    EXPECT_EQ(ids, (std::vector<std::string>{"custom.C", "custom.A", "custom.B", "custom.F"}));
    EXPECT_EQ(custom.back().background, (ThemeColor{0x1a, 0x2b, 0x3c}));
    // The stored list has one colour, yet index 15 can be read: missing places are filled in, the
    // last one with white.
    EXPECT_EQ(custom.back().ansi[15], (ThemeColor{255, 255, 255}));
}

TEST_F(StoreThemesTest, ChoicesAreReadBackFromEveryPlace) {
    // All three sessions belong to conversation c1, so the theme set on claude:b below is reported
    // for claude:a and claude:c as well.
    addSession({.key = "claude:a", .conversation = "c1"});
    addSession({.key = "claude:b", .conversation = "c1"});
    addSession({.key = "claude:c", .conversation = "c1"});
    store.saveUserProject(project("p1", "One"));

    store.setTheme(ThemeID("custom.S"), key("claude:b"));
    store.setTheme(ThemeID("custom.P"), ProjectKey::local("/work/app"));
    store.setTheme(ThemeID("custom.R"), *ProjectKey::fromRawValue("0123456789ab:/srv/app"));
    store.setTheme(ThemeID("custom.U"), UserProjectID("p1"));
    store.setAppThemeChoice(ThemeChoice::fixed(ThemeID("custom.X")));
    // Written by an older version with a trailing slash, and a row that is no folder key.
    execute("INSERT INTO project_user (path, theme_id) VALUES ('/work/old/', 'custom.O'), "
            "('relative', 'custom.Z')");
    // This key cannot be parsed, so the library leaves the row out, as it does with the relative
    // path above.
    execute("INSERT INTO session_user (session_key, theme_id) VALUES ('not a key', 'custom.Z')");

    auto library = store.themeLibrary();
    EXPECT_EQ(library.sessions,
              (ThemeLibrary::SessionThemes{{key("claude:a"), ThemeID("custom.S")},
                                           {key("claude:b"), ThemeID("custom.S")},
                                           {key("claude:c"), ThemeID("custom.S")}}));
    // A local folder is keyed by its bare path and one on another machine by machine and path. The
    // trailing slash of /work/old/ is dropped on reading.
    EXPECT_EQ(library.projects(),
              (ThemeLibrary::ProjectThemes{{"/work/app", ThemeID("custom.P")},
                                           {"/work/old", ThemeID("custom.O")},
                                           {"0123456789ab:/srv/app", ThemeID("custom.R")}}));
    EXPECT_EQ(library.userProjects,
              (ThemeLibrary::UserProjectThemes{{UserProjectID("p1"), ThemeID("custom.U")}}));
    EXPECT_EQ(library.appChoice, ThemeChoice::fixed(ThemeID("custom.X")));

    // Clearing works across the conversation too: the theme was set through claude:b and is
    // removed through claude:a. The rows stay, with no theme in them; the LIKE filter keeps the
    // planted bad key out of the result.
    store.setTheme(std::nullopt, key("claude:a"));
    EXPECT_EQ(values<std::string>("SELECT session_key FROM session_user WHERE session_key LIKE "
                                  "'claude:%' AND theme_id IS NULL ORDER BY session_key"),
              (std::vector<std::string>{"claude:a", "claude:b", "claude:c"}));
}

TEST_F(StoreThemesTest, AMissingOrUnreadableAppChoiceIsTheDefault) {
    EXPECT_EQ(store.themeLibrary().appChoice, ThemeChoice::systemDefault());
    // Valid JSON, but the fixed choice names no theme, so it reads as the default instead of
    // failing.
    store.setUIState(bytes::fromText("{\"fixed\":{}}"), "theme.choice");
    EXPECT_EQ(store.themeLibrary().appChoice, ThemeChoice::systemDefault());
    // Saved under the same key as the text above, which it replaces. The comparison is on exact
    // text, so the order of the fields counts.
    store.setAppThemeChoice(ThemeChoice::matchSystem(ThemeID("custom.D"), ThemeID("custom.L")));
    EXPECT_EQ(value<std::string>("SELECT json FROM ui_state WHERE key = 'theme.choice'"),
              R"({"matchSystem":{"dark":"custom.D","light":"custom.L"}})");
}

TEST_F(StoreThemesTest, DeletingAThemeClearsEveryChoiceOfIt) {
    store.saveTheme(theme("custom.T"));
    store.saveTheme(theme("custom.K"));
    store.saveUserProject(project("p1", "One"));
    store.setTheme(ThemeID("custom.T"), key("claude:a"));
    store.setTheme(ThemeID("custom.T"), key("claude:b"));
    // A choice of another theme, there to show that the deletion clears by theme and not the whole
    // table.
    store.setTheme(ThemeID("custom.K"), key("claude:k"));
    store.setTheme(ThemeID("custom.T"), ProjectKey::local("/work"));
    store.setTheme(ThemeID("custom.T"), UserProjectID("p1"));
    store.setAppThemeChoice(ThemeChoice::fixed(ThemeID("custom.T")));

    store.deleteTheme(ThemeID("custom.T"));

    auto library = store.themeLibrary();
    EXPECT_EQ(customIDs(), std::vector<std::string>{"custom.K"});
    EXPECT_EQ(library.sessions,
              (ThemeLibrary::SessionThemes{{key("claude:k"), ThemeID("custom.K")}}));
    EXPECT_TRUE(library.projects().empty());
    EXPECT_TRUE(library.userProjects.empty());
    // The app-wide choice is not cleared and still names the deleted theme.
    EXPECT_EQ(library.appChoice, ThemeChoice::fixed(ThemeID("custom.T")));
    // Deleting clears the theme inside the rows and does not remove them: claude:a, claude:b and
    // claude:k make three, and /work makes one.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM session_user"), 3);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM project_user"), 1);
}

} // namespace
} // namespace corvane::core::testing
