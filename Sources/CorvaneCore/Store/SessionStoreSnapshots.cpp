/*
 * Captures a user project with its theme and members as one snapshot, and later moves the stored
 * project from one snapshot to another. A revert deletes the project when there is no target,
 * writes the target whole when there is no starting snapshot or no stored project, and otherwise
 * applies just the differences between the two snapshots. That last path keeps edits made since to
 * parts the snapshots agree on. Each revert does its work inside one write block.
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

// Skips a row whose session key does not parse or whose `since` is missing. A row left out of both
// snapshots is in neither key set of mergeMembers, so a merge leaves it as it is.
std::vector<UserProjectMember> readMembers(const UserProjectID &id, SQLiteConnection &db) {
    std::vector<UserProjectMember> members;
    for (const auto &row : db.fetchAll("SELECT session_key, member, since, rule_included_at "
                                       "FROM user_project_members\n"
                                       "WHERE project_id = ?\n"
                                       "ORDER BY session_key",
                                       id.rawValue())) {
        auto keyText = textOf(row.value(0));
        auto key = keyText ? SessionKey::fromRawValue(*keyText) : std::nullopt;
        auto since = dateOf(row.value(2));
        if (!key || !since)
            continue;
        // A null or unreadable flag counts as false: the row stays in the snapshot as a non-member
        // instead of being dropped.
        bool member = false;
        if (!isNull(row.value(1)))
            member = DatabaseValueConvertible<bool>::fromValue(row.value(1)).value_or(false);
        members.push_back(UserProjectMember{*key, member, *since, dateOf(row.value(3))});
    }
    return members;
}

std::optional<std::string> themeText(const std::optional<ThemeID> &theme) {
    if (theme)
        return theme->rawValue();
    return std::nullopt;
}

// An UPDATE changes nothing if the project has no row, so the project must be written before its
// theme.
void writeTheme(const UserProjectID &id, const std::optional<ThemeID> &theme,
                SQLiteConnection &db) {
    db.execute("UPDATE user_projects SET theme_id = ? WHERE id = ?", themeText(theme),
               id.rawValue());
}

// A row with isMember false is stored too, which is not the same as having no row: mergeMembers
// deletes rows that the target lacks.
void writeMember(const UserProjectID &id, const UserProjectMember &member, SQLiteConnection &db) {
    userRecords::upsertMember(id, member.session.rawValue(), member.isMember, member.since,
                              member.ruleIncludedAt, db);
}

// The project of a snapshot under the id being reverted: the ids inside snapshots do not count.
UserProject underID(const UserProjectID &id, const UserProject &project) {
    return UserProject(id, project.name, project.createdAt, project.archivedAt,
                       project.foldsOlderSessions, project.folders, project.lastFolder);
}

std::optional<std::string> keyText(const std::optional<ProjectKey> &key) {
    if (key)
        return key->rawValue();
    return std::nullopt;
}

// Two rules for one folder that differ only in includedAt count as different, so a revert also
// brings back the earlier time.
bool sameRule(const ProjectFolderRule &a, const ProjectFolderRule &b) {
    return a.folder.rawValue() == b.folder.rawValue() &&
           a.commonGitDirectory == b.commonGitDirectory && a.includedAt == b.includedAt;
}

// Brings the current project to `to` where the two snapshots differ, and leaves alone what the
// change between them did not touch.
UserProject merged(UserProject current, const UserProjectSnapshot &from,
                   const UserProjectSnapshot &to) {
    // If the snapshots go from "A" to "B", a current name "C" becomes "B"; if both say "A", "C"
    // stays. The id and createdAt are not compared and remain those of the current project.
    const auto &a = from.project;
    const auto &b = to.project;
    if (a.name != b.name)
        current.name = b.name;
    if (a.archivedAt != b.archivedAt)
        current.archivedAt = b.archivedAt;
    if (a.foldsOlderSessions != b.foldsOlderSessions)
        current.foldsOlderSessions = b.foldsOlderSessions;
    if (keyText(a.lastFolder) != keyText(b.lastFolder))
        current.lastFolder = b.lastFolder;

    // Rules are matched by the raw text of their folder. If a list held the same folder twice, the
    // later entry would win.
    std::map<std::string, ProjectFolderRule> fromRules, toRules, rules;
    for (const auto &rule : a.folders)
        fromRules.insert_or_assign(rule.folder.rawValue(), rule);
    for (const auto &rule : b.folders)
        toRules.insert_or_assign(rule.folder.rawValue(), rule);
    for (const auto &rule : current.folders)
        rules.insert_or_assign(rule.folder.rawValue(), rule);
    std::set<std::string> keys;
    for (const auto &[key, rule] : fromRules)
        keys.insert(key);
    for (const auto &[key, rule] : toRules)
        keys.insert(key);
    // Only folders named by a snapshot are visited, so a rule added since for another folder
    // survives.
    for (const auto &key : keys) {
        auto before = fromRules.find(key);
        auto after = toRules.find(key);
        bool inFrom = before != fromRules.end();
        bool inTo = after != toRules.end();
        if (inFrom && inTo && sameRule(before->second, after->second))
            continue;
        // The target's rule replaces whatever is there now, even if it was edited since. A folder
        // only in `from` is erased, which does nothing if it is already gone.
        if (inTo)
            rules.insert_or_assign(key, after->second);
        else
            rules.erase(key);
    }
    // The map hands the rules back sorted by folder text, so the earlier order of the list is not
    // kept.
    current.folders.clear();
    for (auto &[key, rule] : rules)
        current.folders.push_back(std::move(rule));
    return current;
}

// Makes the same comparison as the folder rules in merged, but writes straight to the table
// without reading the current rows. Where the snapshots differ, the target's row wins over later
// edits; where they agree, the stored row is untouched.
void mergeMembers(const UserProjectID &id, const UserProjectSnapshot &from,
                  const UserProjectSnapshot &to, SQLiteConnection &db) {
    // The maps point into the members of `from` and `to`, so neither list may change while they
    // are in use.
    std::map<std::string, const UserProjectMember *> before, after;
    for (const auto &member : from.members)
        before.insert_or_assign(member.session.rawValue(), &member);
    for (const auto &member : to.members)
        after.insert_or_assign(member.session.rawValue(), &member);
    std::set<std::string> keys;
    for (const auto &[key, member] : before)
        keys.insert(key);
    for (const auto &[key, member] : after)
        keys.insert(key);
    for (const auto &key : keys) {
        auto was = before.find(key);
        auto will = after.find(key);
        bool inFrom = was != before.end();
        bool inTo = will != after.end();
        if (inFrom && inTo && *was->second == *will->second)
            continue;
        if (inTo) {
            writeMember(id, *will->second, db);
        } else {
            db.execute("DELETE FROM user_project_members WHERE project_id = ? AND session_key = ?",
                       id.rawValue(), key);
        }
    }
}

} // namespace

// Returns nothing when no project has this id. Passed on to revertUserProject, such an empty
// snapshot means that the project did not exist at that point.
std::optional<UserProjectSnapshot> SQLiteSessionStore::snapshot(const UserProjectID &id) const {
    return database_.writer.read([&](SQLiteConnection &db) -> std::optional<UserProjectSnapshot> {
        auto projects = userRecords::readUserProjects(db, id);
        if (projects.empty())
            return std::nullopt;
        std::optional<ThemeID> theme;
        if (auto text = db.fetchValue<std::string>(
                "SELECT theme_id FROM user_projects WHERE id = ?", id.rawValue()))
            theme = ThemeID(*text);
        return UserProjectSnapshot{std::move(projects.front()), std::move(theme),
                                   readMembers(id, db)};
    });
}

void SQLiteSessionStore::revertUserProject(const UserProjectID &id,
                                           const std::optional<UserProjectSnapshot> &from,
                                           const std::optional<UserProjectSnapshot> &to) const {
    const auto now = clock_->now();
    database_.writer.write([&](SQLiteConnection &db) {
        if (!to) {
            userRecords::deleteUserProject(id, db);
            return;
        }
        auto stored = userRecords::readUserProjects(db, id);
        // Without both a starting snapshot and a stored project there is nothing to merge. The
        // delete has to come first, as it would otherwise remove what the next lines write.
        if (!from || stored.empty()) {
            userRecords::deleteUserProject(id, db);
            userRecords::writeUserProject(underID(id, to->project), db);
            writeTheme(id, to->theme, db);
            for (const auto &member : to->members)
                writeMember(id, member, db);
        } else {
            // The stored project already carries the right id, so this branch needs no underID.
            userRecords::writeUserProject(merged(std::move(stored.front()), *from, *to), db);
            if (from->theme != to->theme)
                writeTheme(id, to->theme, db);
            mergeMembers(id, *from, *to, db);
        }
        // Runs after either branch has written its rules and members, so both steps work on the
        // final state. A plain delete has returned before this.
        stampFolderRules(db, now, std::nullopt, std::nullopt);
        pruneRuleMembers(db);
    });
}

} // namespace corvane::core
