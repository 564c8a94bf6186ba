/*
 * Turns each favourite in project_user that has a readable path into a user project holding that
 * one folder. The schema script runs first, then the favourites are read into memory, and each
 * gives one row in user_projects and one in user_project_folders, tied by a fresh id. A project
 * takes its name from the projects table where the folder is known there, else from the last part
 * of its path. The number of projects made is left in ui_state at the end.
 */
#include "CorvaneCore/Database/CorvaneDatabase.h"

#include "CorvaneCore/Database/DatabaseSchema.h"
#include "model/MachineID.h"
#include "model/ProjectKey.h"
#include "model/Unicode.h"
#include "model/UserProject.h"
#include "model/Uuid.h"

#include <chrono>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace corvane::core {

namespace {

// The last component of a folder path ("/x/app/" gives "app"); the path itself when that is
// empty (the root).
std::string lastComponent(const std::string &path) {
    std::string_view trimmed = path;
    // Stops at one character, so "/" stays whole rather than becoming empty.
    while (trimmed.size() > 1 && trimmed.ends_with('/'))
        trimmed.remove_suffix(1);
    auto slash = trimmed.rfind('/');
    std::string_view last = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    // For "/" the slash is at 0 and nothing follows it, so the path itself comes back; "app"
    // without a slash comes back whole too.
    return last.empty() ? path : std::string(last);
}

// The names of the indexed project folders, under the key text of their canonical folder.
std::unordered_map<std::string, std::string> knownFolderNames(SQLiteConnection &connection) {
    std::unordered_map<std::string, std::string> names;
    auto statement = connection.prepare("SELECT machine, path, name FROM projects");
    while (statement.step()) {
        auto path = statement.column<std::optional<std::string>>(1);
        auto name = statement.column<std::optional<std::string>>(2);
        if (!path || !name)
            continue;
        auto machineText = statement.column<std::optional<std::string>>(0).value_or("");
        auto machine = MachineID::fromRawValue(machineText);
        // Rows that give the same key overwrite one another: the last one read stays.
        names[ProjectKey(machine, *path).rawValue()] = *name;
    }
    return names;
}

} // namespace

void CorvaneDatabase::addUserProjects(SQLiteConnection &connection) {
    // Runs before the early return below, so the schema is applied even when there are no
    // favourites.
    connection.executeScript(schema::durableV4);

    struct Favorite {
        std::optional<std::string> path;
        std::optional<std::string> themeID;
    };
    std::vector<Favorite> favorites;
    {
        // The order by path decides which of several equal names stays without a number.
        auto statement = connection.prepare(
            "SELECT path, theme_id FROM project_user WHERE favorite = 1 ORDER BY path");
        while (statement.step())
            favorites.push_back({statement.column<std::optional<std::string>>(0),
                                 statement.column<std::optional<std::string>>(1)});
    }
    if (favorites.empty())
        return;

    auto names = knownFolderNames(connection);
    auto now = std::chrono::system_clock::now();
    std::unordered_set<std::string> taken;
    int count = 0;

    auto insertProject = connection.prepare(
        "INSERT INTO user_projects (id, name, created_at, theme_id) VALUES (?, ?, ?, ?)");
    auto insertFolder =
        connection.prepare("INSERT INTO user_project_folders (project_id, machine, folder, "
                           "included_at)\nVALUES (?, ?, ?, ?)");

    for (const auto &favorite : favorites) {
        if (!favorite.path)
            continue;
        auto key = ProjectKey::fromRawValue(*favorite.path);
        if (!key)
            continue;

        std::string name = lastComponent(key->path());
        // Looked up and stored under the text as the favourite holds it, not made canonical.
        const std::string &folder = *favorite.path;
        // When the noted name normalizes to nothing, the path's last component stays.
        if (auto noted = names.find(folder); noted != names.end())
            if (auto normalized = UserProject::normalizedName(noted->second))
                name = *normalized;

        // Numbers go after the chosen name, never after an earlier numbered candidate.
        std::string unique = name;
        // Compared in lower case: folders named "App", "app" and "App 2", in that order, become
        // "App", "app 2" and "App 2 2".
        for (int number = 2; taken.contains(unicode::lowercased(unique)); ++number)
            unique = name + " " + std::to_string(number);
        taken.insert(unicode::lowercased(unique));

        std::string id = Uuid::random().lowercaseText();
        insertProject.bindAll(id, unique, now, favorite.themeID).execute();
        insertFolder
            .bindAll(id, key->machine() ? key->machine()->rawValue() : std::string(), folder,
                     ProjectFolderRule::includesExisting)
            .execute();
        ++count;
    }

    // Favourites that were all skipped leave no entry, just as having none does.
    if (count > 0)
        connection.execute("INSERT OR REPLACE INTO ui_state (key, json) VALUES (?, ?)",
                           favoritesBecameProjectsKey, std::to_string(count));
}

} // namespace corvane::core
