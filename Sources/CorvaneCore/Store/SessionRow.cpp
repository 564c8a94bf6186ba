/*
 * Builds the SQL that reads sessions with their project, user data and thread-wide values, and
 * turns each resulting row into a SessionSummary. The SQL fragments share the aliases s, p, u, tu
 * and tp, so columns and conditions work only beside the joins that define them. Columns maps
 * names to places, Fields reads a row through those places, and summaryOf() derives the folders,
 * then the shown name, then the earlier titles, each needing the one before. The same reading code
 * serves a fetched Row and the current row of a Statement, whose project columns may come from a
 * separately loaded Projects table instead of a join.
 */
#include "CorvaneCore/Store/SessionRow.h"

#include "CorvaneCore/Database/DatabaseDate.h"

#include "model/DateFormatting.h"
#include "model/ProjectKey.h"
#include "model/ProviderID.h"
#include "model/RemoteControlName.h"
#include "model/Unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace corvane::core {

namespace {

// These two must stay equal to char(31) and char(30) in the SQL below. The first parts the entries
// of a packed list, the second parts the time from the project id within one entry.
constexpr char unitSeparator = '\x1f';
constexpr char recordSeparator = '\x1e';

bool isBlank(std::string_view text) {
    // Most texts start with a visible ASCII character, which no white space trims away.
    if (!text.empty()) {
        auto first = static_cast<unsigned char>(text.front());
        // Bytes from 0x80 up may begin a non-ASCII space such as U+00A0, so they go on to the full
        // trim, as do the space and 0x09 to 0x0D. An empty text counts as blank.
        if (first < 0x80 && first != ' ' && (first < '\t' || first > '\r'))
            return false;
    }
    return unicode::trimmingWhitespace(text).empty();
}

std::string_view trimmingSpacesAndTabs(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The pieces of a packed list between separators, empty pieces left out.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    // The pieces are views into the text, which must outlive them. With '/' as separator, "/a//b/"
    // gives "a" and "b".
    std::vector<std::string_view> result;
    std::size_t start = 0;
    // The bound includes size() itself, so a text that ends in a separator takes one last turn
    // with an empty piece. After the final piece, start becomes size() + 1 and the loop ends.
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// The last component of a folder path, ignoring trailing "/"; nothing for a path without one.
std::optional<std::string> lastComponent(std::string_view path) {
    auto components = pieces(path, '/');
    if (components.empty())
        return std::nullopt;
    return std::string(components.back());
}

// The statement resolved the place of each of its column names once, for all its rows.
const DatabaseValue *columnValue(const Row &row, std::string_view column) {
    // Null stands for a column that the statement does not select.
    auto index = row.columnIndex(column);
    if (!index)
        return nullptr;
    return &row.value(*index);
}

} // namespace

// A session outside a thread reads its own memberships; one in a thread takes the list that
// joins() worked out for the whole thread, so this text needs the aliases s and tp. group_concat
// over no rows gives NULL, which listedInProject() relies on to tell that there is no membership.
const std::string &SessionRow::userProjectsExpression() {
    static const std::string text =
        "CASE WHEN s.conversation_id IS NULL THEN (\n"
        "    SELECT group_concat(m.since || char(30) || m.project_id, char(31))\n"
        "    FROM user_project_members m\n"
        "    WHERE m.session_key = s.session_key AND m.member = 1)\n"
        "  ELSE tp.user_projects END";
    return text;
}

const std::string &SessionRow::branchExpression() {
    // The agents write a branch ("HEAD") for folders that are not in a git repository; the
    // stored value is what the agent said, and only a project with a git folder shows it.
    static const std::string text = "CASE WHEN p.git_dir IS NOT NULL THEN s.git_branch END";
    return text;
}

// The aliases here are the names that Columns::resolve() looks up; renaming one on one side only
// makes the field read as absent. project_id is not among them, so rows of these columns key their
// folders by the project's own columns.
const std::string &SessionRow::columns() {
    // MAX with two arguments is SQLite's scalar function, not the aggregate, and gives NULL if
    // either argument is NULL, hence the COALESCE around both. A session thus shows as pinned when
    // it or another session of its thread is. Its own name and non-empty tags win over the
    // thread's, while archived comes from the session alone.
    static const std::string text =
        "s.id, s.session_key, s.provider, s.cwd, s.project_dir,\n" + branchExpression() +
        " AS git_branch, s.created_at,\n"
        "s.last_activity_at, s.provider_title, s.inferred_title, s.first_query, s.last_query,\n"
        "s.origin, s.availability, s.conversation_id,\n"
        "p.path AS project_path, p.name AS project_name, p.repo_root, p.git_dir,\n"
        "p.common_git_dir, p.missing AS project_missing,\n"
        "COALESCE(u.user_name, tu.user_name) AS user_name,\n"
        "MAX(COALESCE(u.pinned, 0), COALESCE(tu.pinned, 0)) AS pinned,\n"
        "u.archived,\n"
        "CASE WHEN COALESCE(u.tags, '[]') = '[]' THEN COALESCE(tu.tags, '[]') ELSE u.tags END "
        "AS tags,\n"
        "u.last_opened_at, u.project_override,\n" +
        userProjectsExpression() + " AS user_projects";
    return text;
}

// Left joins, so that a session without a project or without user data still gives a row, with
// NULL in those columns.
const std::string &SessionRow::ownJoins() {
    static const std::string text = "LEFT JOIN projects p ON p.id = s.project_id\n"
                                    "LEFT JOIN session_user u ON u.session_key = s.session_key";
    return text;
}

// Both subqueries give at most one row per machine and conversation, so joining them never
// multiplies a session. In the first, each window value is the same across a partition, which lets
// DISTINCT fold it to one row. Ordering by "IS NULL" puts 0 before 1: a session with a name comes
// first, then the most recently active, and the session key settles ties.
const std::string &SessionRow::joins() {
    // The thread's user data and memberships are computed in the statement itself, so that a
    // list stays one query however many threads it shows.
    static const std::string text =
        ownJoins() +
        "\nLEFT JOIN (\n"
        "  SELECT DISTINCT s2.machine AS machine, s2.conversation_id AS conversation_id,\n"
        "    MAX(u2.pinned) OVER segments AS pinned,\n"
        "    FIRST_VALUE(u2.user_name) OVER (segments ORDER BY u2.user_name IS NULL,\n"
        "      s2.last_activity_at DESC, s2.session_key DESC) AS user_name,\n"
        "    FIRST_VALUE(u2.tags) OVER (segments ORDER BY (u2.tags IS NULL OR u2.tags = '[]'),\n"
        "      s2.last_activity_at DESC, s2.session_key DESC) AS tags\n"
        "  FROM session_user u2\n"
        "  JOIN sessions s2 ON s2.session_key = u2.session_key\n"
        "  WHERE s2.conversation_id IS NOT NULL\n"
        "  WINDOW segments AS (PARTITION BY s2.machine, s2.conversation_id)\n"
        ") tu ON tu.machine = s.machine AND tu.conversation_id = s.conversation_id\n"
        "LEFT JOIN (\n"
        "  SELECT machine, conversation_id,\n"
        "    group_concat(since || char(30) || project_id, char(31)) AS user_projects\n"
        "  FROM (\n"
        "    SELECT s2.machine AS machine, s2.conversation_id AS conversation_id,\n"
        "      m.project_id AS project_id, m.member AS member, m.since AS since,\n"
        "      ROW_NUMBER() OVER (PARTITION BY s2.machine, s2.conversation_id, m.project_id\n"
        "        ORDER BY m.since DESC, m.session_key DESC) AS rn\n"
        "    FROM user_project_members m\n"
        "    JOIN sessions s2 ON s2.session_key = m.session_key\n"
        "    WHERE s2.conversation_id IS NOT NULL\n"
        "  )\n"
        "  WHERE rn = 1 AND member = 1\n"
        "  GROUP BY machine, conversation_id\n"
        ") tp ON tp.machine = s.machine AND tp.conversation_id = s.conversation_id";
    return text;
}

// The text ends with the joins, so a WHERE or ORDER BY can follow it directly.
const std::string &SessionRow::selection() {
    static const std::string text = "SELECT " + columns() + "\nFROM sessions s\n" + joins();
    return text;
}

// The statement around this text has to supply two things it only refers to: a table or CTE named
// visible with id, machine and conversation_id, and a join that follows it under the alias t with
// segment_count. The titles of the other visible sessions of the thread are packed with char(31),
// oldest first, and earlierTitles() unpacks them.
const std::string &SessionRow::groupedSelection() {
    static const std::string text =
        "SELECT " + columns() +
        ", t.segment_count,\n"
        "CASE WHEN t.segment_count > 1 THEN (\n"
        "  SELECT group_concat(title, char(31)) FROM (\n"
        "    SELECT s2.provider_title AS title\n"
        "    FROM visible v\n"
        "    JOIN sessions s2 ON s2.id = v.id\n"
        "    WHERE v.machine = s.machine AND v.conversation_id = s.conversation_id\n"
        "      AND v.id <> s.id\n"
        "      AND s2.provider_title IS NOT NULL AND TRIM(s2.provider_title) <> ''\n"
        "    ORDER BY s2.created_at, s2.session_key)\n"
        ") END AS earlier_titles\n"
        "FROM sessions s\n" +
        joins();
    return text;
}

// To be used with joins(), since the membership test reads tp. A session whose origin is NULL
// fails the first condition, because a comparison with NULL is not true. The parentheses keep the
// CASE whole before IS NOT NULL.
const std::string &SessionRow::listedInProject() {
    static const std::string text = "s.origin <> 'automated'\n"
                                    "AND s.availability IN ('ok', 'folder_missing')\n"
                                    "AND s.first_query IS NOT NULL\n"
                                    "AND (" +
                                    userProjectsExpression() + ") IS NOT NULL";
    return text;
}

namespace {

// A text, a NULL or an absent column gives nothing; numbers in text form are not converted.
std::optional<std::int64_t> integerValue(const DatabaseValue *value) {
    if (!value)
        return std::nullopt;
    if (const auto *number = std::get_if<std::int64_t>(value))
        return *number;
    if (const auto *real = std::get_if<double>(value)) {
        // Only whole numbers pass: 3.0 gives 3, 3.5 gives nothing. The bound lies just under 2^63,
        // about 9.223e18, beyond which the cast would be undefined; isfinite() keeps out NaN and
        // the infinities.
        if (std::isfinite(*real) && std::floor(*real) == *real && std::fabs(*real) < 9.2e18)
            return static_cast<std::int64_t>(*real);
    }
    return std::nullopt;
}

// One row read through its columns' resolved places, without copying what is only looked at:
// a fetched row, or the current row of a statement, read where SQLite holds it.
class Fields {
public:
    using Projects = SessionRow::Projects;

    // The row or statement and the columns are only referred to, so they must outlive this object.
    Fields(const Row &row, const SessionRow::Columns &columns) : at(columns), row_(&row) {}
    Fields(const Statement &statement, const SessionRow::Columns &columns,
           const Projects *projects = nullptr)
        : at(columns), statement_(&statement) {
        // The project is looked up once per row. With project columns read apart but no table
        // given, or with an id the table does not hold, project_ stays null and each project
        // column reads as absent.
        if (projects && at.projectsFrom >= 0) {
            if (auto id = projectID())
                project_ = projects->find(*id);
        }
    }

    // Read once: the row's project and the key of its folders both need it.
    std::optional<std::int64_t> projectID() const {
        // The separate flag lets an absent id be remembered too; the empty optional alone could
        // not tell "not read" from "read and absent".
        if (!projectIDRead_) {
            projectID_ = integer(at.projectID);
            projectIDRead_ = true;
        }
        return projectID_;
    }

    // The view lasts only while the row does; for a statement, that means until it steps on, so
    // what is kept must be copied through ownedText().
    std::optional<std::string_view> text(int place) const {
        // From projectsFrom up, a place is not a column of the statement but an offset into the
        // project's values. The statement then cannot test the project's git folder for the
        // branch, so the rule of branchExpression() is applied here instead.
        if (at.projectsFrom >= 0) {
            if (place >= at.projectsFrom)
                return projectText(place - at.projectsFrom);
            // The branch shows only in a git work tree.
            if (place >= 0 && place == at.gitBranch && !projectText(Projects::gitDir))
                return std::nullopt;
        }
        if (!holds(place))
            return std::nullopt;
        if (statement_)
            return statement_->textInPlace(place);
        const auto *stored =
            std::get_if<std::string>(&row_->values()[static_cast<std::size_t>(place)]);
        return stored ? std::optional<std::string_view>(*stored) : std::nullopt;
    }
    std::optional<std::int64_t> integer(int place) const {
        // Of the values read apart, only the missing flag is a number; asking for another one, or
        // for a row without a project, gives nothing.
        if (at.projectsFrom >= 0 && place >= at.projectsFrom) {
            if (place - at.projectsFrom != Projects::missing || !project_)
                return std::nullopt;
            return project_->isMissing;
        }
        if (!holds(place))
            return std::nullopt;
        if (statement_) {
            DatabaseValue stored = statement_->value(place);
            return integerValue(&stored);
        }
        return integerValue(&row_->values()[static_cast<std::size_t>(place)]);
    }
    std::optional<std::string> ownedText(int place) const {
        if (auto stored = text(place))
            return std::string(*stored);
        return std::nullopt;
    }
    std::optional<Date> date(int place) const {
        auto stored = text(place);
        return stored ? databaseDate::parse(*stored) : std::nullopt;
    }
    // An absent column, a NULL and a value that is not a whole number all read as false.
    bool flag(int place) const {
        auto number = integer(place);
        return number && *number != 0;
    }

    // Public so that the functions below can name a column as row.at.cwd. A place of -1 means the
    // row has no such column.
    const SessionRow::Columns &at;

private:
    // Turns away the -1 of an unresolved column before it could be used as an index.
    bool holds(int place) const {
        return place >= 0 && place < (statement_ ? statement_->columnCount() : row_->size());
    }
    // The missing flag comes right after the texts and is not one of them, so the range stops
    // before it; integer() answers for it.
    std::optional<std::string_view> projectText(int column) const {
        if (!project_ || column < 0 || column >= Projects::missing)
            return std::nullopt;
        const auto &stored = project_->texts[static_cast<std::size_t>(column)];
        return stored ? std::optional<std::string_view>(*stored) : std::nullopt;
    }

    // Each constructor sets exactly one of these two pointers, and the readers choose their source
    // by whether statement_ is set.
    const Row *row_ = nullptr;
    const Statement *statement_ = nullptr;
    // Points into the Projects table, which must stay alive while the row is read.
    const Projects::Project *project_ = nullptr;
    // Filled by a const method without a lock, so one Fields belongs to one thread.
    mutable std::optional<std::int64_t> projectID_;
    mutable bool projectIDRead_ = false;
};

bool isNonBlank(const std::optional<std::string_view> &text) {
    return text && !isBlank(*text);
}

// A stored override may be a plain path or the raw value of a ProjectKey. A leading "/" settles it
// as a path without parsing; a text that is neither is taken as a path as it stands.
std::optional<std::string> overridePathOf(const Fields &row) {
    auto stored = row.text(row.at.projectOverride);
    if (!stored)
        return std::nullopt;
    if (stored->starts_with('/'))
        return std::string(*stored);
    if (auto key = ProjectKey::fromRawValue(*stored))
        return key->path();
    return std::string(*stored);
}

std::optional<ProjectRef> projectOf(const Fields &row, const std::optional<std::string> &override,
                                    const std::optional<MachineID> &machine) {
    // The row's git folders and missing flag describe the project that the override replaces, so
    // none of them is carried over.
    if (override) {
        return ProjectRef{SessionRow::directory(*override),
                          std::nullopt,
                          std::nullopt,
                          std::nullopt,
                          false,
                          machine};
    }
    auto path = row.text(row.at.projectPath);
    if (!path)
        return std::nullopt;
    auto optionalDirectory = [&](int place) -> std::optional<std::filesystem::path> {
        if (auto stored = row.text(place))
            return SessionRow::directory(*stored);
        return std::nullopt;
    };
    return ProjectRef{SessionRow::directory(*path),     optionalDirectory(row.at.repoRoot),
                      optionalDirectory(row.at.gitDir), optionalDirectory(row.at.commonGitDir),
                      row.flag(row.at.projectMissing),  machine};
}

std::vector<std::string> placesOf(const std::optional<ProjectRef> &project, const Fields &row) {
    // Only remote-control titles end with a place; ordinary rows pay nothing for this.
    auto mentionsSeparator = [&](int place) {
        auto stored = row.text(place);
        return stored && stored->find(RemoteControlName::separator) != std::string_view::npos;
    };
    // The earlier titles count as well, because earlierTitles() shortens them with the same list.
    // A row without that column simply fails its half of the test.
    if (!mentionsSeparator(row.at.providerTitle) && !mentionsSeparator(row.at.earlierTitles))
        return {};
    std::vector<std::string> result;
    if (project) {
        result.push_back(project->displayName());
        // The project's path ends in "/" from directory(), which lastComponent() ignores:
        // "/home/x/api/" gives "api".
        if (auto last = lastComponent(project->path.native()))
            result.push_back(*last);
    }
    if (auto name = row.text(row.at.projectName))
        result.emplace_back(*name);
    // These are the recorded folders even when an override is set. The project above then names
    // the located folder, so the list holds names of both. Repeated names are harmless here, as
    // the list is only matched against.
    for (int place : {row.at.cwd, row.at.projectDir}) {
        if (auto stored = row.text(place)) {
            if (auto last = lastComponent(*stored))
                result.push_back(*last);
        }
    }
    return result;
}

// Gives the project's name, or else the provider's, with the day of creation or of last activity
// added when one can be read. summaryOf() turns away rows without a known provider, so the plain
// "Session" is reached through SessionRow::displayName().
std::string fallbackNameOf(const Fields &row) {
    std::string base;
    if (auto name = row.text(row.at.projectName); isNonBlank(name)) {
        base = *name;
    } else {
        auto provider = row.text(row.at.provider);
        auto id = provider ? fromRawValue<ProviderID>(*provider) : std::nullopt;
        base = id ? std::string(corvane::displayName(*id)) + " session" : "Session";
    }
    auto when = row.date(row.at.createdAt);
    if (!when)
        when = row.date(row.at.lastActivityAt);
    if (!when)
        return base;
    return base + " \u2014 " + abbreviatedMonthAndDay(*when);
}

// The first source with text wins, and the source returned tells which one it was. Stored names
// are tested for blanks but handed on untrimmed.
std::pair<std::string, SessionSummary::DisplayNameSource>
displayNameOf(const Fields &row, const std::vector<std::string> &places) {
    using Source = SessionSummary::DisplayNameSource;
    if (auto name = row.text(row.at.userName); isNonBlank(name))
        return {std::string(*name), Source::userEntered};
    if (auto title = row.text(row.at.providerTitle); isNonBlank(title)) {
        // No result means the title has no place to take off, and it is shown whole. If nothing
        // visible is left after shortening, the inferred title gets its turn.
        std::string shown = RemoteControlName::title(*title, places).value_or(std::string(*title));
        if (!isBlank(shown))
            return {std::move(shown), Source::providerTitle};
    }
    if (auto inferred = row.text(row.at.inferredTitle); isNonBlank(inferred))
        return {std::string(*inferred), Source::inferred};
    if (auto query = row.text(row.at.firstQuery); isNonBlank(query))
        return {SessionRow::summarise(*query, 80), Source::firstQuery};
    return {fallbackNameOf(row), Source::projectAndDate};
}

// Appends a text that may be absent so that no two different lists of them append alike.
void appendKeyPart(std::string &key, std::optional<std::string_view> text) {
    if (!text) {
        key += '-';
        return;
    }
    // The length as its bytes: a list builds a key for every row.
    std::size_t size = text->size();
    // The mark tells an empty text from an absent one, and the length tells where a text ends:
    // "ab", "c" and "a", "bc" would otherwise give the same key.
    key += ':';
    key.append(reinterpret_cast<const char *>(&size), sizeof size);
    key.append(*text);
}

// Everything the row's folders are built from.
const std::string &foldersKey(const Fields &row, const std::optional<std::string> &override,
                              const std::optional<MachineID> &machine, std::string &key) {
    // The key is built in the caller's buffer and returned by reference, so it holds only until
    // the buffer's next use.
    key.clear();
    appendKeyPart(key,
                  machine ? std::optional<std::string_view>(machine->rawValue()) : std::nullopt);
    appendKeyPart(key, override ? std::optional<std::string_view>(*override) : std::nullopt);
    // With an override, foldersOf() builds all three folders from it, so the override and the
    // machine already decide the result.
    if (override)
        return key;
    for (int place : {row.at.cwd, row.at.projectDir})
        appendKeyPart(key, row.text(place));
    // An id stands for its columns only as long as they do not change. Shared folders should
    // therefore not be carried over to a later read of the projects table, where the same id may
    // have other paths.
    if (row.at.projectID >= 0) {
        // One statement reads a project alike on every row that joins it: its id stands for
        // its columns, which then need no reading.
        auto id = row.projectID();
        key += id ? 'p' : '-';
        if (id)
            key.append(reinterpret_cast<const char *>(&*id), sizeof *id);
        return key;
    }
    for (int place : {row.at.projectPath, row.at.repoRoot, row.at.gitDir, row.at.commonGitDir})
        appendKeyPart(key, row.text(place));
    key += row.flag(row.at.projectMissing) ? '1' : '0';
    return key;
}

// What is read here must also be in foldersKey(). A column used here but left out there would let
// two rows with different folders share one entry.
SessionSummary::Folders foldersOf(const Fields &row, const std::optional<std::string> &override,
                                  const std::optional<MachineID> &machine) {
    auto folder = [&](int place) -> std::optional<std::filesystem::path> {
        // The override also fills in for a folder that the row does not have.
        if (override)
            return SessionRow::directory(*override);
        if (auto stored = row.text(place))
            return SessionRow::directory(*stored);
        return std::nullopt;
    };
    return {projectOf(row, override, machine), folder(row.at.cwd), folder(row.at.projectDir)};
}

// Without a valid session key, a known provider and a readable last activity there is no summary.
// All other fields have a fallback, so older or unexpected values do not lose the session.
std::optional<SessionSummary> summaryOf(const Fields &fields,
                                        SessionRow::SharedFolders *shared = nullptr) {
    const SessionRow::Columns &columns = fields.at;
    auto keyText = fields.text(columns.sessionKey);
    auto key = keyText ? SessionKey::fromRawValue(*keyText) : std::nullopt;
    if (!key)
        return std::nullopt;
    auto providerText = fields.text(columns.provider);
    auto provider = providerText ? fromRawValue<ProviderID>(*providerText) : std::nullopt;
    if (!provider)
        return std::nullopt;
    auto lastActivity = fields.date(columns.lastActivityAt);
    if (!lastActivity)
        return std::nullopt;

    // The machine comes out of the session key; columns() selects none of its own.
    auto machine = key->machine();
    auto override = overridePathOf(fields);
    // Handed to get() as a function, so that it can be left uncalled when the folders of that key
    // are already there.
    auto build = [&] { return foldersOf(fields, override, machine); };
    auto folders =
        shared ? shared->get(foldersKey(fields, override, machine, shared->keyBuffer()), build)
               : std::make_shared<const SessionSummary::Folders>(build());
    // The order matters: the places need the project, the name needs the places, and the earlier
    // titles below need both the places and the final name.
    auto placeNames = placesOf(folders->project, fields);
    auto [name, source] = displayNameOf(fields, placeNames);

    auto origin = fields.text(columns.origin);
    SessionOrigin sessionOrigin = !origin                    ? SessionOrigin::unknown
                                  : *origin == "interactive" ? SessionOrigin::interactive
                                  : *origin == "automated"   ? SessionOrigin::automated
                                                             : SessionOrigin::unknown;
    auto availability = fields.text(columns.availability);
    SessionAvailability sessionAvailability =
        !availability                           ? SessionAvailability::ok
        : *availability == "transcript_deleted" ? SessionAvailability::transcriptDeleted
        : *availability == "folder_missing"     ? SessionAvailability::folderMissing
                                                : SessionAvailability::ok;
    // A folder the user located stands in for the one that went, as the project does above:
    // the session is available in it. The index keeps the folder it ran in marked gone, so
    // clearing the override marks it missing again.
    if (override && sessionAvailability == SessionAvailability::folderMissing)
        sessionAvailability = SessionAvailability::ok;
    // Only a grouped selection has this column; a session read without it counts as a single
    // segment.
    auto segments = fields.integer(columns.segmentCount);
    // Must come before the return, where name is moved away: each earlier title is compared with
    // it.
    auto earlier =
        SessionRow::earlierTitles(fields.ownedText(columns.earlierTitles), name, placeNames);

    // The arguments may be evaluated in any order, so no other argument may read key, name,
    // folders or earlier, which are moved from here.
    return SessionSummary(
        std::move(*key), *provider, std::move(name), source, std::move(folders),
        fields.ownedText(columns.gitBranch), fields.text(columns.firstQuery),
        fields.text(columns.lastQuery), fields.date(columns.createdAt), *lastActivity,
        fields.date(columns.lastOpenedAt), sessionOrigin, sessionAvailability,
        fields.flag(columns.pinned), fields.flag(columns.archived),
        SessionRow::tags(fields.ownedText(columns.tags)), fields.ownedText(columns.conversationID),
        segments ? static_cast<int>(*segments) : 1, std::move(earlier),
        SessionRow::userProjects(fields.ownedText(columns.userProjects)));
}

} // namespace

// Serves both name lookups, as each gives an optional index. A name that is not found becomes -1,
// which Fields reads as an absent value, so statements may select just some of these columns.
template <typename Find> void SessionRow::Columns::resolve(const Find &find) {
    auto place = [&](std::string_view name) { return find(name).value_or(-1); };
    sessionKey = place("session_key");
    provider = place("provider");
    cwd = place("cwd");
    projectDir = place("project_dir");
    gitBranch = place("git_branch");
    createdAt = place("created_at");
    lastActivityAt = place("last_activity_at");
    providerTitle = place("provider_title");
    inferredTitle = place("inferred_title");
    firstQuery = place("first_query");
    lastQuery = place("last_query");
    origin = place("origin");
    availability = place("availability");
    conversationID = place("conversation_id");
    projectPath = place("project_path");
    projectName = place("project_name");
    repoRoot = place("repo_root");
    gitDir = place("git_dir");
    commonGitDir = place("common_git_dir");
    projectMissing = place("project_missing");
    projectID = place("project_id");
    userName = place("user_name");
    pinned = place("pinned");
    archived = place("archived");
    tags = place("tags");
    lastOpenedAt = place("last_opened_at");
    projectOverride = place("project_override");
    userProjects = place("user_projects");
    segmentCount = place("segment_count");
    earlierTitles = place("earlier_titles");
    rowID = place("id");
    edition = place("edition");
}

SessionRow::Columns::Columns(const ColumnNames &names) {
    resolve([&](std::string_view name) { return names.index(name); });
}

SessionRow::Columns::Columns(const Statement &statement) : Columns(*statement.columnNames()) {}

// Looks up each name again, so for many rows of one statement it pays to build the Columns once
// and pass it on.
SessionRow::Columns::Columns(const Row &row) {
    resolve([&](std::string_view name) { return row.columnIndex(name); });
}

// To be called after the names are resolved, as it replaces the project places. The count must be
// that of the statement's columns: with 25, places 0 to 24 stay real columns and those from 25 up
// go to the project. The statement still has to select project_id, by which each row finds its
// project.
void SessionRow::Columns::readProjectsApart(int statementColumns) {
    projectsFrom = statementColumns;
    projectPath = projectsFrom + Projects::path;
    projectName = projectsFrom + Projects::name;
    repoRoot = projectsFrom + Projects::repoRoot;
    gitDir = projectsFrom + Projects::gitDir;
    commonGitDir = projectsFrom + Projects::commonGitDir;
    projectMissing = projectsFrom + Projects::missing;
}

// The statement must select the id first, then the texts in the order of the enumeration, then the
// missing flag; hence the + 1 on each place. The constructor steps it to its end.
SessionRow::Projects::Projects(Statement &statement) {
    while (statement.step()) {
        Project project;
        for (int column = path; column < missing; ++column) {
            if (auto text = statement.textInPlace(column + 1))
                project.texts[static_cast<std::size_t>(column)].emplace(*text);
        }
        auto flag = statement.value(missing + 1);
        project.isMissing = integerValue(&flag).value_or(0);
        byID_.emplace(statement.column<std::int64_t>(0), std::move(project));
    }
}

// The pointer leads into the table itself and is good only while the table lives.
const SessionRow::Projects::Project *SessionRow::Projects::find(std::int64_t id) const {
    auto found = byID_.find(id);
    return found == byID_.end() ? nullptr : &found->second;
}

// A number is not turned into text; it gives nothing, like an absent column.
std::optional<std::string> SessionRow::text(const Row &row, std::string_view column) {
    const DatabaseValue *value = columnValue(row, column);
    if (!value)
        return std::nullopt;
    if (const auto *text = std::get_if<std::string>(value))
        return *text;
    return std::nullopt;
}

std::optional<std::int64_t> SessionRow::integer(const Row &row, std::string_view column) {
    return integerValue(columnValue(row, column));
}

std::optional<Date> SessionRow::date(const Row &row, std::string_view column) {
    auto stored = text(row, column);
    if (!stored)
        return std::nullopt;
    return databaseDate::parse(*stored);
}

bool SessionRow::flag(const Row &row, std::string_view column) {
    auto value = integer(row, column);
    return value && *value != 0;
}

// The closing "/" gives each folder one form: std::filesystem::path holds "/a" and "/a/" to be
// different, so without it equal folders could compare unequal.
std::filesystem::path SessionRow::directory(std::string_view path) {
    // Room for the "/" from the start: a list makes six of these a row, and appending to a
    // string made to the path's size would allocate it twice.
    std::string marked;
    marked.reserve(path.size() + 1);
    marked.append(path);
    if (!marked.ends_with('/'))
        marked += '/';
    return std::filesystem::path(std::move(marked));
}

std::optional<std::string> SessionRow::overridePath(const Row &row) {
    Columns columns(row);
    return overridePathOf(Fields(row, columns));
}

std::optional<ProjectRef> SessionRow::project(const Row &row,
                                              const std::optional<MachineID> &machine) {
    Columns columns(row);
    Fields fields(row, columns);
    return projectOf(fields, overridePathOf(fields), machine);
}

std::vector<std::string> SessionRow::places(const std::optional<ProjectRef> &project,
                                            const Row &row) {
    Columns columns(row);
    return placesOf(project, Fields(row, columns));
}

// Skips leading newlines, takes the text up to the next one and trims it. With a limit of 6,
// "\nHello world\nmore" gives the line "Hello world", cut to "Hello " and shown as "Hello…". The
// "…" comes on top of the limit, and a text of newlines alone gives an empty string.
std::string SessionRow::summarise(std::string_view text, std::size_t limit) {
    auto start = text.find_first_not_of('\n');
    std::string_view line;
    if (start != std::string_view::npos) {
        auto end = text.find('\n', start);
        line = text.substr(start,
                           end == std::string_view::npos ? std::string_view::npos : end - start);
    }
    line = trimmingSpacesAndTabs(line);
    // A character takes at least one byte, so a short line needs no counting.
    if (line.size() <= limit)
        return std::string(line);
    // The limit counts characters as the reader sees them, so the cut never splits one. Thirty
    // characters of three bytes are 90 bytes, over a limit of 80, yet the prefix covers the whole
    // line and it is returned uncut.
    auto cut = line.substr(0, unicode::prefixGraphemesSize(line, limit));
    if (cut.size() == line.size())
        return std::string(line);
    // Most first prompts are longer than a name: the cut is made once, at its final size.
    auto kept = trimmingSpacesAndTabs(cut);
    constexpr std::string_view ellipsis = "\u2026";
    std::string shown;
    shown.reserve(kept.size() + ellipsis.size());
    shown.append(kept).append(ellipsis);
    return shown;
}

std::pair<std::string, SessionSummary::DisplayNameSource>
SessionRow::displayName(const Row &row, const std::vector<std::string> &places) {
    Columns columns(row);
    return displayNameOf(Fields(row, columns), places);
}

std::vector<std::string> SessionRow::tags(const std::optional<std::string> &text) {
    // Most sessions carry no tags: their empty list needs no parser.
    if (!text || *text == "[]")
        return {};
    // With exceptions turned off, malformed JSON comes back as a discarded value and simply gives
    // no tags.
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array())
        return {};
    std::vector<std::string> result;
    for (const auto &element : parsed) {
        // All or nothing: ["a", 1] gives no tags rather than only "a".
        if (!element.is_string())
            return {};
        result.push_back(element.get<std::string>());
    }
    return result;
}

// Keeps the stored order and drops what would show twice. With the name "Plan", the pieces "Fix",
// "Fix " and "Plan" leave just "Fix": the second equals the first once trimmed, the third is the
// name itself.
std::vector<std::string> SessionRow::earlierTitles(const std::optional<std::string> &packed,
                                                   std::string_view displayName,
                                                   const std::vector<std::string> &places) {
    if (!packed || packed->empty())
        return {};
    std::vector<std::string> kept;
    for (auto piece : pieces(*packed, unitSeparator)) {
        std::string title = unicode::trimmingWhitespace(piece);
        // Shortened before the comparison, because the display name went through the same
        // shortening; otherwise the same title in its long form would be listed as an earlier one.
        if (auto shortened = RemoteControlName::title(title, places))
            title = *shortened;
        if (title.empty() || title == displayName ||
            std::find(kept.begin(), kept.end(), title) != kept.end())
            continue;
        kept.push_back(std::move(title));
    }
    return kept;
}

// Gives each project once, in the order of its earliest entry. The entries (2, b), (1, a) and (3,
// b) sort to (1, a), (2, b), (3, b) and give a, b. An entry without a separator or without an id
// is passed over.
std::vector<UserProjectID> SessionRow::userProjects(const std::optional<std::string> &packed) {
    if (!packed || packed->empty())
        return {};
    std::vector<std::pair<std::string_view, std::string_view>> entries;
    for (auto entry : pieces(*packed, unitSeparator)) {
        auto split = entry.find(recordSeparator);
        if (split == std::string_view::npos)
            continue;
        auto id = entry.substr(split + 1);
        if (id.empty())
            continue;
        entries.emplace_back(entry.substr(0, split), id);
    }
    // The times are compared as text, and equal times fall back to the id, so the order does not
    // depend on the one in which group_concat joined them.
    std::stable_sort(entries.begin(), entries.end());
    std::vector<UserProjectID> result;
    // Holds views into the packed text, as the entries do; both are gone before the text is.
    std::unordered_set<std::string_view> seen;
    for (const auto &[since, id] : entries) {
        if (seen.insert(id).second)
            result.emplace_back(std::string(id));
    }
    return result;
}

std::optional<SessionSummary> SessionRow::summary(const Row &row) {
    // The temporary Columns lives until the call returns, which is as long as the Fields inside
    // refers to it.
    return summary(row, Columns(row));
}

std::optional<SessionSummary> SessionRow::summary(const Row &row, const Columns &columns) {
    return summaryOf(Fields(row, columns));
}

// The statement must stand on a row and must not step while the summary is being built, since the
// texts are read where SQLite holds them.
std::optional<SessionSummary> SessionRow::summary(const Statement &statement,
                                                  const Columns &columns) {
    return summaryOf(Fields(statement, columns));
}

// For lists: rows with an equal folders key go through the same shared store. If the columns were
// set by readProjectsApart(), projects must be given, or the rows come out without a project and a
// branch.
std::optional<SessionSummary> SessionRow::summary(const Statement &statement,
                                                  const Columns &columns, SharedFolders &shared,
                                                  const Projects *projects) {
    return summaryOf(Fields(statement, columns, projects), &shared);
}

} // namespace corvane::core
