/*
 * User projects, their folder rules and their members are read and written here. The userRecords
 * functions work on a connection handed to them, so several can share one transaction; the
 * SQLiteSessionStore methods open that transaction and put the steps in order. Saving and updating
 * both write the project first, then call stampFolderRules and pruneRuleMembers on the new state.
 * Reading leaves out a project or rule whose required fields cannot be read, rather than failing
 * as a whole.
 */
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/UserRecordSteps.h"

#include "CorvaneCore/Database/DatabaseDate.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/StoredText.h"

#include <map>
#include <set>
#include <string>
#include <utility>

namespace corvane::core {

namespace {

using storedText::textOf;
using storedText::dateOf;

// The positions follow the folder SELECTs in readUserProjects: 1 is the folder, 2 the common git
// directory, 3 the time of inclusion. A rule may lack the git directory, but without a readable
// folder key or time it is dropped.
std::optional<ProjectFolderRule> folderRule(const Row &row) {
    auto folder = textOf(row.value(1));
    auto key = folder ? ProjectKey::fromRawValue(*folder) : std::nullopt;
    auto includedAt = dateOf(row.value(3));
    if (!key || !includedAt)
        return std::nullopt;
    return ProjectFolderRule{*key, textOf(row.value(2)), *includedAt};
}

} // namespace

// Two queries serve any number of projects: the folder rows are grouped by project in memory and
// then joined to the project rows. Both branches must select the same columns in the same order,
// because the code below reads them by position.
std::vector<UserProject> userRecords::readUserProjects(SQLiteConnection &db,
                                                       const std::optional<UserProjectID> &only) {
    std::vector<Row> projectRows;
    std::vector<Row> folderRows;
    if (only) {
        projectRows = db.fetchAll("SELECT id, name, created_at, archived_at, folds_older, "
                                  "last_folder FROM user_projects\n"
                                  "WHERE id = ?\n"
                                  "ORDER BY name COLLATE NOCASE, id",
                                  only->rawValue());
        folderRows = db.fetchAll("SELECT project_id, folder, common_git_dir, included_at FROM "
                                 "user_project_folders\n"
                                 "WHERE project_id = ?\n"
                                 "ORDER BY folder",
                                 only->rawValue());
    } else {
        projectRows = db.fetchAll("SELECT id, name, created_at, archived_at, folds_older, "
                                  "last_folder FROM user_projects\n"
                                  "ORDER BY name COLLATE NOCASE, id");
        folderRows = db.fetchAll("SELECT project_id, folder, common_git_dir, included_at FROM "
                                 "user_project_folders\n"
                                 "ORDER BY folder");
    }

    // The rows arrive sorted by folder, so each project's rules keep that order.
    std::map<std::string, std::vector<ProjectFolderRule>> folders;
    for (const auto &row : folderRows) {
        auto projectID = textOf(row.value(0));
        if (!projectID)
            continue;
        if (auto rule = folderRule(row))
            folders[*projectID].push_back(std::move(*rule));
    }

    std::vector<UserProject> projects;
    for (const auto &row : projectRows) {
        auto id = textOf(row.value(0));
        auto name = textOf(row.value(1));
        auto createdAt = dateOf(row.value(2));
        if (!id || !name || !createdAt)
            continue;
        // An archive time that is stored but does not read as a date leaves the project out
        // rather than showing it active.
        std::optional<Date> archivedAt;
        if (!isNull(row.value(3))) {
            archivedAt = dateOf(row.value(3));
            if (!archivedAt)
                continue;
        }
        // Older sessions are folded by default: a NULL or unreadable value counts as true.
        bool foldsOlder = true;
        if (!isNull(row.value(4)))
            foldsOlder = DatabaseValueConvertible<bool>::fromValue(row.value(4)).value_or(true);
        // A last folder that does not parse is just left unset; the project itself still appears.
        std::optional<ProjectKey> lastFolder;
        if (auto text = textOf(row.value(5)))
            lastFolder = ProjectKey::fromRawValue(*text);
        // The rules can be moved out of the map because a project id is unique and so comes up
        // once.
        auto found = folders.find(*id);
        auto rules =
            found == folders.end() ? std::vector<ProjectFolderRule>{} : std::move(found->second);
        projects.emplace_back(UserProjectID(*id), std::move(*name), *createdAt, archivedAt,
                              foldsOlder, std::move(rules), std::move(lastFolder));
    }
    return projects;
}

// Both checks throw before the first write. The normalized name is the one compared and stored,
// not the name as it stands in the project.
void userRecords::writeUserProject(const UserProject &project, SQLiteConnection &db) {
    auto name = UserProject::normalizedName(project.name);
    if (!name)
        throw CorvaneError::invalidName();
    const auto &id = project.id().rawValue();
    // The project's own row is excluded, so saving it under an unchanged name is no clash. NOCASE
    // ignores case for ASCII letters only: "Alpha" and "alpha" collide.
    auto taken = db.fetchValue<bool>(
        "SELECT EXISTS (SELECT 1 FROM user_projects WHERE name = ? COLLATE NOCASE AND id <> ?)",
        *name, id);
    if (taken.value_or(false))
        throw CorvaneError::nameTaken(*name);

    std::optional<std::string> lastFolder;
    if (project.lastFolder)
        lastFolder = project.lastFolder->rawValue();
    // On an existing id, created_at is left as first stored. The theme is not named here at all,
    // so a save keeps what setTheme wrote; replacing the whole row would lose it.
    db.execute("INSERT INTO user_projects (id, name, created_at, archived_at, folds_older, "
               "last_folder)\n"
               "VALUES (?, ?, ?, ?, ?, ?)\n"
               "ON CONFLICT(id) DO UPDATE SET name = excluded.name, archived_at = "
               "excluded.archived_at,\n"
               "    folds_older = excluded.folds_older, last_folder = excluded.last_folder",
               id, *name, project.createdAt, project.archivedAt, project.foldsOlderSessions,
               lastFolder);

    // The stored rules are replaced as a set, so a rule taken out of the project disappears here
    // without being looked for.
    db.execute("DELETE FROM user_project_folders WHERE project_id = ?", id);
    auto insert = db.prepare("INSERT OR REPLACE INTO user_project_folders (project_id, machine, "
                             "folder, common_git_dir, included_at)\n"
                             "VALUES (?, ?, ?, ?, ?)");
    for (const auto &rule : project.folders) {
        // This computer is stored as empty text, not as NULL.
        const auto &machine = rule.folder.machine();
        insert.bindAll(id, machine ? machine->rawValue() : std::string(), rule.folder.rawValue(),
                       rule.commonGitDirectory, rule.includedAt);
        insert.execute();
    }
}

// Members and rules go before the project, so at no step does a row point to a project that is
// gone.
void userRecords::deleteUserProject(const UserProjectID &id, SQLiteConnection &db) {
    db.execute("DELETE FROM user_project_members WHERE project_id = ?", id.rawValue());
    db.execute("DELETE FROM user_project_folders WHERE project_id = ?", id.rawValue());
    db.execute("DELETE FROM user_projects WHERE id = ?", id.rawValue());
}

// A member value of false is stored as a row, not as a deletion, so the decision to keep a session
// out is remembered. A repeated call replaces the decision, its time and the rule time together.
void userRecords::upsertMember(const UserProjectID &project, std::string_view sessionKey,
                               bool member, Date since, const std::optional<Date> &ruleIncludedAt,
                               SQLiteConnection &db) {
    db.execute("INSERT INTO user_project_members (project_id, session_key, member, since, "
               "rule_included_at)\n"
               "VALUES (?, ?, ?, ?, ?)\n"
               "ON CONFLICT(project_id, session_key) DO UPDATE SET member = excluded.member,\n"
               "    since = excluded.since, rule_included_at = excluded.rule_included_at",
               project.rawValue(), sessionKey, member, since, ruleIncludedAt);
}

std::vector<UserProject> SQLiteSessionStore::userProjects() const {
    return database_.writer.read(
        [](SQLiteConnection &db) { return userRecords::readUserProjects(db); });
}

void SQLiteSessionStore::saveUserProject(const UserProject &project) const {
    const auto now = clock_->now();
    database_.writer.write([&](SQLiteConnection &db) {
        // The write comes first so that the two steps after it find the new rules in the tables.
        // If the name is refused, the exception skips both.
        userRecords::writeUserProject(project, db);
        stampFolderRules(db, now, std::nullopt, std::nullopt);
        pruneRuleMembers(db);
    });
}

// Reading, editing and writing share one transaction, so the edit works on the current project and
// no other write falls in between. The returned project is the edited object, not a fresh read.
std::optional<UserProject>
SQLiteSessionStore::updateUserProject(const UserProjectID &id,
                                      const std::function<void(UserProject &)> &edit) const {
    const auto now = clock_->now();
    return database_.writer.write([&](SQLiteConnection &db) -> std::optional<UserProject> {
        auto stored = userRecords::readUserProjects(db, id);
        // An unknown id, or a project whose row cannot be read, ends here: the edit is not called
        // and nothing is created.
        if (stored.empty())
            return std::nullopt;
        auto project = std::move(stored.front());
        edit(project);
        userRecords::writeUserProject(project, db);
        stampFolderRules(db, now, std::nullopt, std::nullopt);
        pruneRuleMembers(db);
        return project;
    });
}

void SQLiteSessionStore::deleteUserProject(const UserProjectID &id) const {
    database_.writer.write([&](SQLiteConnection &db) { userRecords::deleteUserProject(id, db); });
}

void SQLiteSessionStore::setMembership(bool member, const std::vector<SessionKey> &keys,
                                       const UserProjectID &project, Date at) const {
    if (keys.empty())
        return;
    database_.writer.write([&](SQLiteConnection &db) {
        // Keys of the same thread lead to the same segments, so each one is written only once.
        std::set<std::string> written;
        for (const auto &key : keys) {
            for (const auto &keyText : userRecords::threadKeys(key.rawValue(), db)) {
                // No rule time is passed, so a time that an earlier row held is cleared by this
                // direct choice.
                if (written.insert(keyText).second)
                    userRecords::upsertMember(project, keyText, member, at, std::nullopt, db);
            }
        }
    });
}

// This is a plain update: an unknown project changes no row, and an absent theme stores NULL.
void SQLiteSessionStore::setTheme(const std::optional<ThemeID> &theme,
                                  const UserProjectID &userProject) const {
    std::optional<std::string> themeText;
    if (theme)
        themeText = theme->rawValue();
    database_.writer.write([&](SQLiteConnection &db) {
        db.execute("UPDATE user_projects SET theme_id = ? WHERE id = ?", themeText,
                   userProject.rawValue());
    });
}

} // namespace corvane::core
