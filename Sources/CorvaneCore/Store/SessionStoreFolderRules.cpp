#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include "CorvaneCore/Database/DatabaseDate.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/Statement.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

namespace {

// Which sessions a folder rule may claim: every session of a thread (the stamping pass files
// sessions before their first prompt is known), or only those with a first prompt (the count
// the user is shown).
enum class Started { all, prompted };

// Above this many keys a pass narrowed to keys considers every session instead: one bound
// parameter a key would grow without bound.
constexpr std::size_t maximumNarrowingKeys = 500;

std::string joined(const std::vector<std::string> &parts, std::string_view separator) {
    std::string text;
    for (const auto &part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

// One row a session that is not automated and whose transcript is not gone: its key, machine,
// conversation, the common git directory of its project, its folder's canonical key text (the
// user's chosen folder first) and when its thread began (the earliest creation of its segments).
std::string startedSessions(Started started, std::vector<std::string> conditions) {
    conditions.emplace_back("s.origin <> 'automated'");
    conditions.emplace_back("s.availability IN ('ok', 'folder_missing')");
    if (started == Started::prompted)
        conditions.emplace_back("s.first_query IS NOT NULL");
    return "SELECT s.session_key AS session_key, s.machine AS machine,\n"
           "    s.conversation_id AS conversation_id, p.common_git_dir AS common_git_dir,\n"
           "    corvane_project_key(COALESCE(u.project_override,\n"
           "        CASE WHEN s.machine = '' THEN COALESCE(s.project_dir, s.cwd)\n"
           "        ELSE s.machine || ':' || COALESCE(s.project_dir, s.cwd) END)) AS folder,\n"
           "    COALESCE(CASE WHEN s.conversation_id IS NOT NULL THEN\n"
           "        (SELECT MIN(o.created_at) FROM sessions o\n"
           "         WHERE o.machine = s.machine AND o.conversation_id = s.conversation_id) END,\n"
           "        s.created_at) AS began\n"
           "FROM sessions s\n"
           "LEFT JOIN projects p ON p.id = s.project_id\n"
           "LEFT JOIN session_user u ON u.session_key = s.session_key\n"
           "WHERE " +
           joined(conditions, " AND ");
}

// The started row's folder is the rule's, lies below it, lies below the root the rule names,
// or belongs to the repository whose common git directory the rule names. Exact comparisons:
// /a/b covers /a/b/c but neither /a/bc nor /A/b.
std::string folderMatch(std::string_view rule, std::string_view commonGitDir,
                        std::string_view started) {
    const std::string r(rule), g(commonGitDir), s(started);
    return "(" + s + ".folder = " + r + "\n" + "    OR substr(" + s + ".folder, 1, length(" + r +
           ") + 1) = " + r + " || '/'\n" + "    OR (substr(" + r + ", -1) = '/' AND substr(" + s +
           ".folder, 1, length(" + r + ")) = " + r + ")\n" + "    OR (" + g + " IS NOT NULL AND " +
           s + ".common_git_dir = " + g + "))";
}

// A row of the project exists for the started session or, when it has a conversation, for any
// segment of its thread: by hand or by rule, member or not.
std::string anyRow(std::string_view project, std::string_view started) {
    const std::string p(project), s(started);
    return "SELECT 1 FROM user_project_members m\n"
           "WHERE m.project_id = " +
           p + "\n  AND (m.session_key = " + s + ".session_key\n" + "    OR (" + s +
           ".conversation_id IS NOT NULL AND m.session_key IN (\n" +
           "        SELECT o.session_key FROM sessions o\n" + "        WHERE o.machine = " + s +
           ".machine AND o.conversation_id = " + s + ".conversation_id)))";
}

const std::string &stampStatementTail() {
    static const std::string text =
        "INSERT OR IGNORE INTO user_project_members (project_id, session_key, member, since, "
        "rule_included_at)\n"
        "SELECT r.project_id, st.session_key, 1, ?, MIN(r.included_at)\n"
        "FROM user_project_folders r\n"
        "JOIN user_projects up ON up.id = r.project_id AND up.archived_at IS NULL\n"
        "JOIN started st ON st.machine = r.machine\n"
        "WHERE st.began >= r.included_at\n"
        "  AND " +
        folderMatch("r.folder", "r.common_git_dir", "st") + "\n  AND NOT EXISTS (" +
        anyRow("r.project_id", "st") +
        ")\n"
        "GROUP BY r.project_id, st.session_key";
    return text;
}

const std::string &countStatement() {
    static const std::string text =
        "WITH r AS (SELECT ? AS machine, ? AS folder, ? AS common_git_dir, ? AS included_at, ? "
        "AS project_id),\n"
        "started AS (" +
        startedSessions(Started::prompted, {}) +
        ")\n"
        "SELECT DISTINCT COALESCE(st.machine || char(31) || st.conversation_id, st.session_key)\n"
        "FROM started st, r\n"
        "WHERE st.machine = r.machine AND st.began >= r.included_at\n"
        "  AND " +
        folderMatch("r.folder", "r.common_git_dir", "st") + "\n  AND NOT EXISTS (" +
        anyRow("r.project_id", "st") + ")";
    return text;
}

} // namespace

void SQLiteSessionStore::stampFolderRules(SQLiteConnection &db, Date at,
                                          const std::optional<std::vector<std::string>> &keys,
                                          const std::optional<MachineID> &machine) {
    auto rules = db.fetchValue<std::int64_t>(
        "SELECT COUNT(*) FROM user_project_folders r\n"
        "JOIN user_projects up ON up.id = r.project_id AND up.archived_at IS NULL");
    if (rules.value_or(0) < 1)
        return;

    std::vector<std::string> conditions;
    std::vector<DatabaseValue> arguments;
    if (keys) {
        if (keys->empty())
            return;
        if (keys->size() > maximumNarrowingKeys) {
            stampFolderRules(db, at, std::nullopt, machine);
            return;
        }
        std::vector<std::string> placeholders(keys->size(), "?");
        conditions.push_back("s.session_key IN (" + joined(placeholders, ", ") + ")");
        for (const auto &key : *keys)
            arguments.emplace_back(key);
    }
    if (machine) {
        conditions.emplace_back("s.machine = ?");
        arguments.emplace_back(machine->rawValue());
    }
    arguments.emplace_back(databaseDate::text(at));

    auto statement =
        db.prepare("WITH started AS (" + startedSessions(Started::all, std::move(conditions)) +
                   ")\n" + stampStatementTail());
    bindArguments(statement, arguments);
    statement.execute();
}

void SQLiteSessionStore::pruneRuleMembers(SQLiteConnection &db) {
    // A rule row goes when the user decided on the thread by hand in that project, or when the
    // thread turned out to have begun before the rule was included.
    db.execute(
        "DELETE FROM user_project_members\n"
        "WHERE rule_included_at IS NOT NULL\n"
        "  AND EXISTS (\n"
        "    SELECT 1 FROM sessions s\n"
        "    WHERE s.session_key = user_project_members.session_key\n"
        "      AND s.conversation_id IS NOT NULL\n"
        "      AND (EXISTS (\n"
        "             SELECT 1 FROM user_project_members h\n"
        "             JOIN sessions o ON o.session_key = h.session_key\n"
        "             WHERE h.project_id = user_project_members.project_id\n"
        "               AND h.rule_included_at IS NULL\n"
        "               AND o.machine = s.machine AND o.conversation_id = s.conversation_id)\n"
        "        OR (SELECT MIN(o.created_at) FROM sessions o\n"
        "            WHERE o.machine = s.machine AND o.conversation_id = s.conversation_id)\n"
        "           < user_project_members.rule_included_at))");
}

void SQLiteSessionStore::applyFolderRules() const {
    const auto now = clock_->now();
    database_.writer.write([&](SQLiteConnection &db) {
        stampFolderRules(db, now, std::nullopt, std::nullopt);
        pruneRuleMembers(db);
    });
}

int SQLiteSessionStore::folderMatchCount(const std::vector<ProjectFolderRule> &rules,
                                         const std::optional<UserProjectID> &besides) const {
    if (rules.empty())
        return 0;
    const std::string project = besides ? besides->rawValue() : std::string();
    auto threads = database_.writer.read([&](SQLiteConnection &db) {
        std::set<std::string> identities;
        auto statement = db.prepare(countStatement());
        for (const auto &rule : rules) {
            const auto &machine = rule.folder.machine();
            statement.bindAll(machine ? machine->rawValue() : std::string(), rule.folder.rawValue(),
                              rule.commonGitDirectory, rule.includedAt, project);
            while (statement.step())
                identities.insert(statement.column<std::string>(0));
        }
        return identities;
    });
    return static_cast<int>(threads.size());
}

} // namespace corvane::core
