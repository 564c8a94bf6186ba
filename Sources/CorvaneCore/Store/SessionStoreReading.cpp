#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/ListedSummaries.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/SessionRow.h"
#include "CorvaneCore/Store/StoredText.h"

#include "model/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>
#include <variant>

namespace corvane::core {

namespace {

using storedText::machineText;

constexpr std::string_view pinnedExpression = "MAX(COALESCE(u.pinned, 0), COALESCE(tu.pinned, 0))";

// Where a list statement finds what its order reads: the session's own columns are `s` in both.
struct SortColumns {
    std::string_view pinned;
    std::string_view lastOpened;
    // One or more names, the first that is there wins.
    std::string_view userName;
};

constexpr SortColumns collapsingSort{pinnedExpression, "u.last_opened_at",
                                     "u.user_name, tu.user_name"};
constexpr SortColumns listTableSort{"s.pinned", "s.last_opened_at", "s.user_name"};

std::string orderBy(SessionFilter::Sort sort, bool pinnedFirst, const SortColumns &columns) {
    std::string text;
    if (pinnedFirst)
        text = std::string(columns.pinned) + " DESC, ";
    switch (sort) {
    case SessionFilter::Sort::lastActivity:
        text += "s.last_activity_at DESC";
        break;
    case SessionFilter::Sort::lastOpened:
        text += fmt::format("{0} IS NULL, {0} DESC, s.last_activity_at DESC", columns.lastOpened);
        break;
    case SessionFilter::Sort::created:
        text += "s.created_at IS NULL, s.created_at DESC";
        break;
    case SessionFilter::Sort::name:
        text += fmt::format("COALESCE({}, s.provider_title, s.inferred_title, "
                            "s.first_query, p.name, s.session_key)\n"
                            "COLLATE NOCASE",
                            columns.userName);
        break;
    }
    return text + ", s.session_key";
}

// The list table holds the listed, unarchived threads of every provider and computer; the
// filters that ask for exactly those (in any order, pinned only or not, limited or not) read it.
bool listTableCovers(const SessionFilter &filter) {
    bool everyProvider =
        filter.providers.empty() || filter.providers.size() >= allProviderIDs.size();
    return everyProvider && !filter.project && !filter.machine && !filter.includeUnlisted &&
           !filter.userProjectMembers && !filter.showArchived && !filter.archivedOnly;
}

// The columns SessionRow reads, under the names it reads them by; the branch shows only in a git
// work tree, as SessionRow::branchExpression says.
constexpr std::string_view listTableSelection =
    "SELECT s.id, s.session_key, s.provider, s.cwd, s.project_dir,\n"
    "CASE WHEN p.git_dir IS NOT NULL THEN s.git_branch END AS git_branch, s.created_at,\n"
    "s.last_activity_at, s.provider_title, s.inferred_title, s.first_query, s.last_query,\n"
    "s.origin, s.availability, s.conversation_id,\n"
    "p.path AS project_path, p.name AS project_name, p.repo_root, p.git_dir,\n"
    "p.common_git_dir, p.missing AS project_missing,\n"
    "s.user_name, s.pinned, s.archived, s.tags, s.last_opened_at, s.project_override,\n"
    "s.user_projects, s.segment_count, s.earlier_titles, s.project_id\n"
    "FROM session_list s\n"
    "LEFT JOIN projects p ON p.id = s.project_id";

// The same without the projects, which a list sorted after reading reads apart: the branch
// is the stored one, shown or not by the project's git folder as the row is decoded.
constexpr std::string_view listTableOwnSelection =
    "SELECT s.id, s.session_key, s.provider, s.cwd, s.project_dir, s.git_branch, s.created_at,\n"
    "s.last_activity_at, s.provider_title, s.inferred_title, s.first_query, s.last_query,\n"
    "s.origin, s.availability, s.conversation_id,\n"
    "s.user_name, s.pinned, s.archived, s.tags, s.last_opened_at, s.project_override,\n"
    "s.user_projects, s.segment_count, s.earlier_titles, s.project_id, s.edition\n"
    "FROM session_list s";

// The rows of the list table a filter it covers reads, in no particular order.
std::string listTableRows(const SessionFilter &filter,
                          std::string_view selection = listTableSelection) {
    std::string sql(selection);
    // A thread is pinned when any segment is, so the pin never picks another segment.
    if (filter.pinnedOnly)
        sql += "\nWHERE s.pinned = 1";
    return sql;
}

// Where a row of a list sorted after reading goes: what the statement's ORDER BY would have
// compared, read as SQLite compares it (NULL before numbers, numbers before texts, texts before
// blobs; texts and blobs byte by byte). By activity newest first, or by creation newest first
// with the rows created at no known moment last; the session key settles the rest.
class ReadOrder {
public:
    enum class By { activity, creation };

    ReadOrder(By by, bool pinnedFirst, std::size_t rows) : by_(by), pinnedFirst_(pinnedFirst) {
        keys_.reserve(rows);
    }

    void add(const Statement &statement, const SessionRow::Columns &columns) {
        auto pinned = statement.value(columns.pinned);
        const auto *number = std::get_if<std::int64_t>(&pinned);
        Key key;
        key.pinned = number ? *number : 0;
        const int moment = by_ == By::activity ? columns.lastActivityAt : columns.createdAt;
        if (auto text = statement.textInPlace(moment)) {
            key.kind = Kind::text;
            keep(key, *text);
        } else {
            readOther(key, statement.value(moment));
        }
        keys_.push_back(key);
    }

    // Puts the summaries, read in the same order as `add`, in the list's order.
    void sort(std::vector<SessionSummary> &summaries) const {
        std::vector<std::size_t> positions(summaries.size());
        for (std::size_t i = 0; i < positions.size(); ++i)
            positions[i] = i;
        std::sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
            const Key &first = keys_[a];
            const Key &second = keys_[b];
            if (pinnedFirst_ && first.pinned != second.pinned)
                return first.pinned > second.pinned;
            if (by_ == By::creation) {
                const bool firstNull = first.kind == Kind::null;
                if (firstNull != (second.kind == Kind::null))
                    return !firstNull;
            }
            if (int order = compare(second, first); order != 0)
                return order < 0;
            return summaries[a].key().rawValue() < summaries[b].key().rawValue();
        });
        // Each cycle of the order moves its summaries one step, by swaps.
        for (std::size_t start = 0; start < positions.size(); ++start) {
            std::size_t at = start;
            while (positions[at] != start) {
                std::size_t from = positions[at];
                swap(summaries[at], summaries[from]);
                positions[at] = at;
                at = from;
            }
            positions[at] = at;
        }
    }

private:
    // In SQLite's order of storage classes.
    enum class Kind : std::uint8_t { null, number, text, blob };
    // The moment is kept in the key itself: stored as "YYYY-MM-DD HH:MM:SS.mmm", it fits.
    struct Key {
        std::int64_t pinned = 0;
        Kind kind = Kind::null;
        double number = 0;
        std::array<char, 24> bytes{};
        std::size_t size = 0;
        std::size_t longer = 0;
    };

    void keep(Key &key, std::string_view bytes) {
        key.size = bytes.size();
        if (bytes.size() <= key.bytes.size()) {
            std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
        } else {
            key.longer = longer_.size();
            longer_.emplace_back(bytes);
        }
    }

    void readOther(Key &key, const DatabaseValue &value) {
        if (const auto *integer = std::get_if<std::int64_t>(&value)) {
            key.kind = Kind::number;
            key.number = static_cast<double>(*integer);
        } else if (const auto *real = std::get_if<double>(&value)) {
            key.kind = Kind::number;
            key.number = *real;
        } else if (const auto *blob = std::get_if<Bytes>(&value)) {
            key.kind = Kind::blob;
            keep(key, {reinterpret_cast<const char *>(blob->data()), blob->size()});
        } else if (const auto *text = std::get_if<std::string>(&value)) {
            key.kind = Kind::text;
            keep(key, *text);
        }
    }

    std::string_view bytes(const Key &key) const {
        if (key.size <= key.bytes.size())
            return {key.bytes.data(), key.size};
        return longer_[key.longer];
    }

    // Below zero when `a` comes before `b` in ascending order.
    int compare(const Key &a, const Key &b) const {
        if (a.kind != b.kind)
            return a.kind < b.kind ? -1 : 1;
        switch (a.kind) {
        case Kind::null:
            return 0;
        case Kind::number:
            return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
        case Kind::text:
        case Kind::blob:
            return bytes(a).compare(bytes(b));
        }
        return 0;
    }

    By by_;
    bool pinnedFirst_;
    std::vector<Key> keys_;
    std::vector<std::string> longer_;
};

// The summaries a list reading the whole list table uses again from the last such list, and
// those it keeps for the next one.
class KeptRows {
public:
    KeptRows(ListedSummaries &listed, const SessionRow::Projects &projects, SQLiteConnection &db,
             std::size_t rows)
        : listed_(listed), walk_(nullptr) {
        now_->schemaVersion = db.fetchValue<std::int64_t>("PRAGMA schema_version").value_or(-1);
        now_->rows.reserve(rows);
        auto before = listed.kept();
        if (before && before->schemaVersion == now_->schemaVersion && before->projects == projects)
            walk_ = ListedSummaries::Walk(std::move(before));
    }

    // The summary kept for the statement's row, as it stands now.
    std::optional<SessionSummary> find(const Statement &statement,
                                       const SessionRow::Columns &columns) {
        id_ = integer(statement, columns.rowID);
        edition_ = integer(statement, columns.edition);
        if (!id_ || !edition_)
            return std::nullopt;
        if (const auto *summary = walk_.find(*id_, *edition_))
            return *summary;
        return std::nullopt;
    }

    // Keeps the summary of the row `find` last looked at.
    void add(const SessionSummary &summary) {
        if (!id_ || !edition_ ||
            summary.displayNameSource() == SessionSummary::DisplayNameSource::projectAndDate)
            return;
        now_->rows.push_back({*id_, *edition_, summary});
    }

    // Hands the rows kept over to the next list, with the projects they were made with.
    void keep(SessionRow::Projects projects) {
        auto byID = [](const auto &a, const auto &b) { return a.id < b.id; };
        if (!std::is_sorted(now_->rows.begin(), now_->rows.end(), byID))
            std::sort(now_->rows.begin(), now_->rows.end(), byID);
        now_->projects = std::move(projects);
        listed_.keep(std::move(now_));
    }

private:
    static std::optional<std::int64_t> integer(const Statement &statement, int column) {
        if (column < 0)
            return std::nullopt;
        auto value = statement.value(column);
        const auto *number = std::get_if<std::int64_t>(&value);
        return number ? std::optional<std::int64_t>(*number) : std::nullopt;
    }

    ListedSummaries &listed_;
    ListedSummaries::Walk walk_;
    std::shared_ptr<ListedSummaries::Kept> now_ = std::make_shared<ListedSummaries::Kept>();
    std::optional<std::int64_t> id_;
    std::optional<std::int64_t> edition_;
};

} // namespace

SQLiteSessionStore::BoundQuery SQLiteSessionStore::query(const SessionFilter &filter) {
    if (auto fromTable = listTableQuery(filter))
        return std::move(*fromTable);
    return collapsingQuery(filter);
}

std::optional<SQLiteSessionStore::BoundQuery>
SQLiteSessionStore::listTableQuery(const SessionFilter &filter) {
    if (!listTableCovers(filter))
        return std::nullopt;
    BoundQuery bound{listTableRows(filter), {}};
    bound.sql += "\nORDER BY " + orderBy(filter.sort, filter.pinnedFirst, listTableSort);
    if (filter.limit) {
        bound.sql += "\nLIMIT ?";
        bound.arguments.emplace_back(static_cast<std::int64_t>(*filter.limit));
    }
    return bound;
}

SQLiteSessionStore::BoundQuery SQLiteSessionStore::collapsingQuery(const SessionFilter &filter) {
    std::vector<std::string> conditions;
    std::vector<DatabaseValue> arguments;

    if (!filter.providers.empty() && filter.providers.size() < allProviderIDs.size()) {
        std::vector<std::string> providers;
        for (ProviderID provider : filter.providers)
            providers.emplace_back(rawValue(provider));
        std::sort(providers.begin(), providers.end());
        std::string condition = "s.provider IN (";
        for (std::size_t i = 0; i < providers.size(); ++i) {
            condition += i == 0 ? "?" : ", ?";
            arguments.emplace_back(providers[i]);
        }
        conditions.push_back(condition + ")");
    }
    if (filter.project) {
        conditions.emplace_back(SessionRow::projectKeyCondition);
        arguments.emplace_back(machineText(filter.project->machine()));
        arguments.emplace_back(filter.project->rawValue());
    }
    if (filter.machine) {
        conditions.emplace_back("s.machine = ?");
        arguments.emplace_back(machineText(filter.machine->machine()));
    }
    if (filter.userProjectMembers) {
        conditions.push_back(SessionRow::listedInProject());
    } else if (!filter.includeUnlisted) {
        conditions.push_back(listedCondition());
    }
    if (filter.archivedOnly) {
        conditions.emplace_back("COALESCE(u.archived, 0) = 1");
    } else if (!filter.showArchived) {
        conditions.emplace_back("COALESCE(u.archived, 0) = 0");
    }
    if (filter.pinnedOnly)
        conditions.push_back(std::string(pinnedExpression) + " = 1");

    std::string where;
    if (!conditions.empty()) {
        where = "\n  WHERE ";
        for (std::size_t i = 0; i < conditions.size(); ++i) {
            if (i > 0)
                where += "\n    AND ";
            where += conditions[i];
        }
    }

    // The filter sits inside `visible`, so a thread's representative, its segment count and its
    // earlier titles only take the segments that pass it into account. The thread-wide tables
    // join at most one row to a session, so they are left out where no condition reads them.
    bool readsThreads = filter.pinnedOnly || filter.userProjectMembers;
    std::string sql = "WITH visible AS (\n"
                      "SELECT s.id, s.session_key, s.machine, s.conversation_id, "
                      "s.last_activity_at\n"
                      "FROM sessions s\n" +
                      (readsThreads ? SessionRow::joins() : SessionRow::ownJoins()) + where +
                      "\n),\n"
                      "thread AS (\n"
                      "SELECT id, 1 AS segment_count FROM visible WHERE conversation_id IS NULL\n"
                      "UNION ALL\n"
                      "SELECT id, segment_count FROM (\n"
                      "  SELECT id,\n"
                      "    ROW_NUMBER() OVER (PARTITION BY machine, conversation_id\n"
                      "      ORDER BY last_activity_at DESC, session_key DESC) AS rn,\n"
                      "    COUNT(*) OVER (PARTITION BY machine, conversation_id) AS segment_count\n"
                      "  FROM visible WHERE conversation_id IS NOT NULL)\n"
                      "WHERE rn = 1\n"
                      ")\n" +
                      SessionRow::groupedSelection() +
                      "\nJOIN thread t ON t.id = s.id"
                      "\nORDER BY " +
                      orderBy(filter.sort, filter.pinnedFirst, collapsingSort);
    if (filter.limit) {
        sql += "\nLIMIT ?";
        arguments.emplace_back(static_cast<std::int64_t>(*filter.limit));
    }
    return {std::move(sql), std::move(arguments)};
}

SQLiteSessionStore::ListStatement SQLiteSessionStore::listStatement(const SessionFilter &filter) {
    if (!listTableCovers(filter))
        return {query(filter), std::nullopt};
    BoundQuery rowCount{"SELECT COUNT(*) FROM session_list", {}};
    if (filter.pinnedOnly)
        rowCount.sql += " WHERE pinned = 1";
    if (filter.limit) {
        rowCount.sql = "SELECT MIN((" + rowCount.sql + "), ?)";
        rowCount.arguments.emplace_back(static_cast<std::int64_t>(*filter.limit));
    }
    ListStatement list{query(filter), std::move(rowCount)};
    const bool byMoment = filter.sort == SessionFilter::Sort::lastActivity ||
                          filter.sort == SessionFilter::Sort::created;
    if (byMoment && !filter.limit) {
        list.query.sql = listTableRows(filter, listTableOwnSelection);
        list.projectsApart = true;
        list.reusesRows = !filter.pinnedOnly;
        list.order = filter.sort == SessionFilter::Sort::created ? ListStatement::Order::creation
                                                                 : ListStatement::Order::activity;
        list.pinnedFirst = filter.pinnedFirst;
    }
    return list;
}

std::vector<SessionSummary> SQLiteSessionStore::fetchSessions(const ListStatement &list,
                                                              SQLiteConnection &db,
                                                              ListedSummaries *listed) {
    std::vector<SessionSummary> summaries;
    if (list.rowCount) {
        auto counter = db.prepare(list.rowCount->sql);
        bindArguments(counter, list.rowCount->arguments);
        if (counter.step()) {
            auto rows = counter.column<std::int64_t>(0);
            summaries.reserve(static_cast<std::size_t>(std::max<std::int64_t>(rows, 0)));
        }
    }
    std::optional<SessionRow::Projects> projects;
    if (list.projectsApart) {
        auto projectRows = db.prepare(SessionRow::Projects::selection);
        projects.emplace(projectRows);
    }
    std::optional<KeptRows> kept;
    if (listed && list.reusesRows && projects)
        kept.emplace(*listed, *projects, db, summaries.capacity());
    auto statement = db.prepare(list.query.sql);
    bindArguments(statement, list.query.arguments);
    std::optional<SessionRow::Columns> columns;
    SessionRow::SharedFolders folders;
    std::optional<ReadOrder> order;
    if (list.order != ListStatement::Order::asRead)
        order.emplace(list.order == ListStatement::Order::creation ? ReadOrder::By::creation
                                                                   : ReadOrder::By::activity,
                      list.pinnedFirst, summaries.capacity());
    while (statement.step()) {
        // Every row of the statement shares the first one's names.
        if (!columns) {
            columns.emplace(statement);
            if (projects)
                columns->readProjectsApart(statement.columnCount());
        }
        std::optional<SessionSummary> summary;
        if (kept)
            summary = kept->find(statement, *columns);
        if (!summary)
            summary =
                SessionRow::summary(statement, *columns, folders, projects ? &*projects : nullptr);
        if (summary) {
            if (order)
                order->add(statement, *columns);
            if (kept)
                kept->add(*summary);
            summaries.push_back(std::move(*summary));
        }
    }
    if (kept)
        kept->keep(std::move(*projects));
    if (order)
        order->sort(summaries);
    return summaries;
}

std::vector<SessionSummary> SQLiteSessionStore::sessions(const SessionFilter &filter) const {
    auto statement = listStatement(filter);
    return database_.writer.read(
        [&](SQLiteConnection &db) { return fetchSessions(statement, db, listed_.get()); });
}

std::optional<SessionSummary> SQLiteSessionStore::session(const SessionKey &key) const {
    return database_.writer.read([&](SQLiteConnection &db) -> std::optional<SessionSummary> {
        auto row =
            db.fetchOne(SessionRow::selection() + " WHERE s.session_key = ?", key.rawValue());
        if (!row)
            return std::nullopt;
        return SessionRow::summary(*row);
    });
}

std::vector<ProjectRef> SQLiteSessionStore::projects() const {
    return database_.writer.read([](SQLiteConnection &db) {
        std::vector<ProjectRef> result;
        for (const auto &row : db.fetchAll(
                 "SELECT p.machine, p.path AS project_path, p.name AS project_name, p.repo_root,\n"
                 "p.git_dir, p.common_git_dir, p.missing AS project_missing\n"
                 "FROM projects p\n"
                 "WHERE EXISTS (SELECT 1 FROM sessions s WHERE s.project_id = p.id)\n"
                 "ORDER BY p.name COLLATE NOCASE")) {
            auto machine = MachineID::fromRawValue(SessionRow::text(row, "machine").value_or(""));
            if (auto project = SessionRow::project(row, machine))
                result.push_back(std::move(*project));
        }
        return result;
    });
}

std::vector<UserQuery> SQLiteSessionStore::queries(const SessionKey &key, int limit) const {
    return database_.writer.read([&](SQLiteConnection &db) {
        std::vector<UserQuery> result;
        for (const auto &row : db.fetchAll("SELECT q.seq, q.text, q.text_folded, q.ts\n"
                                           "FROM session_queries q\n"
                                           "JOIN sessions s ON s.id = q.session_id\n"
                                           "WHERE s.session_key = ?\n"
                                           "ORDER BY q.seq\n"
                                           "LIMIT ?",
                                           key.rawValue(), limit)) {
            std::string text = SessionRow::text(row, "text").value_or("");
            auto folded = SessionRow::text(row, "text_folded");
            result.emplace_back(SessionRow::integer(row, "seq").value_or(0), text,
                                folded ? *folded : text, SessionRow::date(row, "ts"));
        }
        return result;
    });
}

Stream<SessionListResult> SQLiteSessionStore::observeSessions(const SessionFilter &filter) const {
    auto [stream, continuation] = Stream<SessionListResult>::make();
    auto statement = std::make_shared<const ListStatement>(listStatement(filter));
    // The observation runs on a thread of its own and re-runs the whole statement after every
    // committed change of a table it read; each list is handed over whole, unchanged or not.
    auto observation = std::make_shared<DatabaseObservation>(database_.writer.observe(
        [statement, listed = listed_](SQLiteConnection &db) {
            return fetchSessions(*statement, db, listed.get());
        },
        [continuation](std::vector<SessionSummary> list) mutable {
            continuation.yield(SessionListResult(std::move(list)));
        },
        [continuation](const std::exception &error) mutable {
            Log::store().error("session observation stopped: {}", Log::priv(error));
            continuation.yield(SessionListResult(CorvaneError::databaseUnavailable(error.what())));
            continuation.finish();
        }));
    // When the consumer drops the stream, the observation stops with it.
    continuation.onCancel([observation] { observation->cancel(); });
    return std::move(stream);
}

} // namespace corvane::core
