/*
 * Checks the migration that turns favourite folders into user projects by running it on a file put
 * back to the state before it. The helper opens a current database, removes the tables and the
 * record of that migration, and inserts older rows; opening the file again then migrates them. One
 * test has no favourites and expects empty tables, the other follows nine favourites through
 * naming, machine, theme and dates. Both read the marker that holds the number of projects made.
 */
#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/DatabaseDate.h"
#include "DatabaseTestSupport.h"
#include "model/Json.h"
#include "model/Uuid.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corvane;
using namespace corvane::core;
using corvane::core::testing::TemporaryFolder;

namespace {

// A database file as it stood before user projects existed, filled by `fill`; opening it runs
// only the migration that brings them.
std::filesystem::path fileBeforeUserProjects(const TemporaryFolder &folder,
                                             const std::function<void(SQLiteConnection &)> &fill) {
    auto location = folder / "corvane.sqlite";
    // The database is a temporary that goes away at the end of this statement, so the test's own
    // open is a fresh one and looks for migrations again.
    CorvaneDatabase::open(location).writer.write([&](SQLiteConnection &db) {
        db.executeScript("DROP TABLE user_project_members;"
                         "DROP TABLE user_project_folders;"
                         "DROP TABLE user_projects;");
        // While this row is there the migrator takes the step as done, and the dropped tables
        // would not come back.
        db.execute("DELETE FROM " + std::string(Migrator::appliedTable) + " WHERE identifier = ?",
                   "v4.durable");
        // Runs after the tables are gone, so it can only fill those that existed before the
        // migration.
        fill(db);
    });
    return location;
}

// The path is the favourite's whole key: a folder on another machine carries the machine in front,
// as in 0123456789ab:/srv/api.
void favorite(SQLiteConnection &db, const char *path, std::optional<std::string> theme = {}) {
    db.execute("INSERT INTO project_user (path, favorite, theme_id) VALUES (?, 1, ?)", path, theme);
}

// Here the machine has its own column and is empty for local folders, unlike in the favourites.
void indexed(SQLiteConnection &db, const char *machine, const char *path, const char *name) {
    db.execute("INSERT INTO projects (machine, path, name) VALUES (?, ?, ?)", machine, path, name);
}

// Gives nullopt when no marker row was written, which differs from a marker that holds a count of
// zero.
std::optional<std::string> marker(const CorvaneDatabase &database) {
    return database.writer.read([](SQLiteConnection &db) {
        return db.fetchValue<std::string>("SELECT json FROM ui_state WHERE key = ?",
                                          CorvaneDatabase::favoritesBecameProjectsKey);
    });
}

} // namespace

TEST(UserProjectsFromFavoritesTest, WithoutFavouritesOnlyTheTablesAreMade) {
    TemporaryFolder folder;
    auto location = fileBeforeUserProjects(folder, [](SQLiteConnection &db) {
        // The folder has a row and an indexed name but is not marked, so it must not become a
        // project.
        db.execute("INSERT INTO project_user (path, favorite) VALUES (?, 0)", "/x/app");
        indexed(db, "", "/x/app", "App");
    });
    auto database = CorvaneDatabase::open(location);
    database.writer.read([](SQLiteConnection &db) {
        // SQLite drops a table's indexes and triggers along with it, so the two names beyond the
        // three tables also count only if the migration makes them again.
        EXPECT_EQ(*db.fetchValue<int>("SELECT count(*) FROM sqlite_master WHERE name IN "
                                      "('user_projects', 'user_projects_on_name', "
                                      "'user_project_folders', 'user_project_members', "
                                      "'user_project_members_on_session')"),
                  5);
        EXPECT_EQ(*db.fetchValue<int>("SELECT count(*) FROM user_projects"), 0);
    });
    // With nothing to convert, no marker is written at all.
    EXPECT_EQ(marker(database), std::nullopt);
}

TEST(UserProjectsFromFavoritesTest, EveryFavouriteBecomesAProjectHoldingItsFolder) {
    TemporaryFolder folder;
    auto location = fileBeforeUserProjects(folder, [](SQLiteConnection &db) {
        favorite(db, "/a/one");
        favorite(db, "/b/two");
        favorite(db, "/m/./lib");
        favorite(db, "/w/blank");
        favorite(db, "/x/app");
        favorite(db, "/y/app", "dusk");
        favorite(db, "/z/site");
        favorite(db, "0123456789ab:/srv/api");
        // Neither an absolute path nor one with a machine in front, so no project comes of it:
        // nine favourites give eight projects.
        favorite(db, "relative/folder");
        db.execute("INSERT INTO project_user (path, favorite) VALUES (?, 0)", "/not/marked");
        indexed(db, "", "/a/one", "App");
        // Differs from App only in case, which is enough for a clash: this one becomes app 2. The
        // two folders named app without an indexed name follow as app 3 and app 4.
        indexed(db, "", "/b/two", "app");
        // Names are noted under canonical folders but looked up under the favourite's own text.
        indexed(db, "", "/m/lib", "Library");
        // A name of nothing but spaces counts as none, so the folder's last part, blank, is used.
        indexed(db, "", "/w/blank", "   ");
        // Surrounding white space is trimmed, leaving Site.
        indexed(db, "", "/z/site", "Site  \n");
        // Noted under the canonical /srv/api, which is just how the favourite spells it, so the
        // name API is found.
        indexed(db, "0123456789ab", "/srv/./api/", "API");
    });
    auto before = std::chrono::system_clock::now();
    auto database = CorvaneDatabase::open(location);
    auto after = std::chrono::system_clock::now();

    struct Expected {
        const char *folder;
        const char *name;
        const char *machine;
        std::optional<std::string> theme;
    };
    // In the favourites' path order: numbers count on from the name chosen, whatever its case.
    const Expected expected[] = {
        {"/a/one", "App", "", {}},   {"/b/two", "app 2", "", {}},
        {"/m/./lib", "lib", "", {}}, {"/w/blank", "blank", "", {}},
        {"/x/app", "app 3", "", {}}, {"/y/app", "app 4", "", "dusk"},
        {"/z/site", "Site", "", {}}, {"0123456789ab:/srv/api", "API", "0123456789ab", {}},
    };

    // The join gives one row per project and folder, so a project with a second folder would show
    // up as a surplus row. In text order a slash sorts before the digit 0, which puts the folder
    // on the other machine last.
    auto rows = database.writer.read([](SQLiteConnection &db) {
        return db.fetchAll(
            "SELECT p.id, p.name, p.created_at, p.theme_id, p.folds_older, "
            "p.archived_at, p.last_folder, f.machine, f.folder, f.included_at, "
            "f.common_git_dir "
            "FROM user_projects p JOIN user_project_folders f ON f.project_id = p.id "
            "ORDER BY f.folder");
    });
    // Must stop the test on a mismatch, because the loop indexes the expected list by row.
    ASSERT_EQ(rows.size(), std::size(expected));
    std::set<std::string> ids;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto &row = rows[i];
        const auto &want = expected[i];
        EXPECT_EQ(row.get<std::string>("folder"), want.folder);
        EXPECT_EQ(row.get<std::string>("name"), want.name) << want.folder;
        EXPECT_EQ(row.get<std::string>("machine"), want.machine) << want.folder;
        EXPECT_EQ(row.get<std::optional<std::string>>("theme_id"), want.theme) << want.folder;
        // The folder's own date is the epoch, not the moment of the migration that created_at
        // holds.
        EXPECT_EQ(row.get<std::string>("included_at"), "1970-01-01 00:00:00.000");
        EXPECT_EQ(row.get<int>("folds_older"), 1);
        EXPECT_TRUE(isNull(row.value("archived_at")) && isNull(row.value("last_folder")) &&
                    isNull(row.value("common_git_dir")));

        auto id = row.get<std::string>("id");
        auto uuid = Uuid::parse(id);
        ASSERT_TRUE(uuid) << id;
        // Parsing and printing again must give the same text, so IDs are stored in lower case.
        EXPECT_EQ(uuid->lowercaseText(), id);
        ids.insert(id);

        // One moment dates every project; stored to the millisecond.
        EXPECT_EQ(row.get<std::string>("created_at"), rows[0].get<std::string>("created_at"));
        auto created = row.get<Date>("created_at");
        // The stored date has lost its microseconds: a start at .1234 seconds may be stored as
        // .123, which would seem earlier than the start unless that is cut to the millisecond too.
        EXPECT_GE(created, std::chrono::floor<std::chrono::milliseconds>(before));
        EXPECT_LE(created, after);
    }
    // A set drops duplicates, so equal sizes mean that every project has its own ID.
    EXPECT_EQ(ids.size(), rows.size());
    // Counts the projects made, not the nine marks found.
    EXPECT_EQ(marker(database), "8");

    // The favourite marks themselves stay as they were.
    EXPECT_EQ(database.writer.read([](SQLiteConnection &db) {
        // Nine includes the relative folder that gave no project; the unmarked row is left out.
        return *db.fetchValue<int>("SELECT count(*) FROM project_user WHERE favorite = 1");
    }),
              9);
}
