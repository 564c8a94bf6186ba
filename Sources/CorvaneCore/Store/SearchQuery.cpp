/*
 * Turns typed text into folded terms and finds sessions by them in names, projects, branches,
 * prompts, machine names and user project names. Names go through one full-text table by word
 * prefix; prompts go through a trigram table, or through LIKE when a term is too short for
 * trigrams. When a machine or user project name accounts for some of the terms, a narrower query
 * runs with the remaining ones. Rows are decoded by SessionRow and scored as a base for the kind
 * of match plus a bonus for recent activity. Results of the separate searches are neither merged
 * nor cut to one common limit here.
 */
#include "CorvaneCore/Store/SearchQuery.h"

#include "CorvaneCore/Database/PromptRanking.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/SessionRow.h"
#include "CorvaneCore/Store/StoredText.h"

#include "model/Json.h"
#include "model/SearchText.h"
#include "model/Unicode.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

namespace corvane::core {

namespace {

using storedText::machineText;

// Counted in characters as the reader sees them, not in bytes.
constexpr std::size_t snippetWindow = 160;
// Ranked prompts are checked against the filters this many at a time at first, twice as many
// each further time, up to the largest step.
constexpr std::size_t firstFilterStep = 64;
constexpr std::size_t largestFilterStep = 8192;

// An FTS5 string: the term in double quotes, a quote inside doubled. Terms hold letters and
// digits only, so this is a second line of defence, not the first.
std::string ftsString(std::string_view term) {
    // For example, fix becomes "fix", and a"b would become "a""b".
    std::string text = "\"";
    for (char c : term) {
        if (c == '"')
            text += '"';
        text += c;
    }
    return text + "\"";
}

// An empty narrowing gives no text, so no AND is left dangling. Whoever adds this text must add
// the narrowing's arguments at the matching place in the argument list.
std::string andTail(const SQLiteSessionStore::BoundQuery &narrowing) {
    return narrowing.sql.empty() ? std::string() : "\n  AND " + narrowing.sql;
}

void append(std::vector<DatabaseValue> &arguments, const std::vector<DatabaseValue> &more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
}

// Decodes each row of a statement; rows that do not make a summary are skipped.
template <typename Make>
std::vector<SearchHit> hits(SQLiteConnection &db, const std::string &sql,
                            const std::vector<DatabaseValue> &arguments, Make make) {
    auto statement = db.prepare(sql);
    SQLiteSessionStore::bindArguments(statement, arguments);
    std::vector<SearchHit> result;
    std::optional<SessionRow::Columns> columns;
    while (statement.step()) {
        auto row = statement.row();
        // The columns are the same for all rows of a statement, so they are looked up once, on the
        // first row. An empty result never needs them.
        if (!columns)
            columns.emplace(row);
        auto summary = SessionRow::summary(row, *columns);
        if (!summary)
            continue;
        // The row is passed along with the summary because some statements select extra columns,
        // such as the matched prompt text.
        result.push_back(make(row, std::move(*summary)));
    }
    return result;
}

// One prompt that matched every long term, with its bm25 score (lower is better).
struct RankedPrompt {
    std::int64_t id = 0;
    double score = 0;
};

// Keeps the prompts of `batch` that pass the filters, in the batch's order, until `best` holds
// `limit` prompts.
void keepPassing(const std::vector<RankedPrompt> &batch, Statement &filter,
                 const SQLiteSessionStore::BoundQuery &narrow, std::int64_t limit,
                 std::vector<RankedPrompt> &best) {
    // The ids travel as one JSON array in a single parameter, so the same prepared statement
    // serves batches of any size.
    Json ids = Json::array();
    for (const auto &prompt : batch)
        ids.push_back(prompt.id);
    std::vector<DatabaseValue> arguments{ids.dump()};
    append(arguments, narrow.arguments);
    SQLiteSessionStore::bindArguments(filter, arguments);
    // The statement returns the passing ids in no promised order. They are gathered in a set
    // first, and the batch is then walked again to keep its rank order.
    std::unordered_set<std::int64_t> passed;
    while (filter.step())
        passed.insert(filter.column<std::int64_t>(0));
    for (const auto &prompt : batch) {
        if (passed.contains(prompt.id) && static_cast<std::int64_t>(best.size()) < limit)
            best.push_back(prompt);
    }
}

// How many of the best prompts the walk of the index gives a ranked search of `limit`: enough
// that most searches find as many that pass the filters among them.
std::int64_t walkWindow(std::int64_t limit) {
    // A limit of 50 gives a window of 164.
    return 2 * limit + static_cast<std::int64_t>(firstFilterStep);
}

// The prompts that match the trigram expression and pass the filters, best bm25 score first, at
// most `limit` of them: every match is ranked, so an old prompt that matches best is found
// however many newer ones match. The filters cost a lookup per prompt, so they are checked in
// rank order only until enough prompts passed.
std::vector<RankedPrompt> bestPrompts(SQLiteConnection &db, const SearchQuery &query,
                                      const SQLiteSessionStore::BoundQuery &narrow,
                                      std::int64_t limit,
                                      const std::vector<promptRanking::Match> *walked) {
    // Prepared once and bound again for each batch. User data and project are joined with LEFT
    // JOIN so that a session without such a row can still pass. The batch's ids are the first
    // argument, those of the narrowing follow.
    auto filter = db.prepare("SELECT q.id FROM session_queries q\n"
                             "JOIN sessions s ON s.id = q.session_id\n"
                             "LEFT JOIN session_user u ON u.session_key = s.session_key\n"
                             "LEFT JOIN projects p ON p.id = s.project_id\n"
                             "WHERE q.id IN (SELECT value FROM json_each(?))\n  AND " +
                             SQLiteSessionStore::listedCondition() + andTail(narrow));
    std::vector<RankedPrompt> best;
    if (limit <= 0)
        return best;

    // Most searches find enough among the best few, which the ranking finds without reading the
    // size of every match. Ties go by row id, so both ways give the same prompts.
    const std::int64_t window = walkWindow(limit);
    // A walk handed in must have been made for this query and this limit, as walkPrompts does: the
    // test below reads a list shorter than the window as the end of the matches.
    std::vector<RankedPrompt> leaders;
    for (const auto &match :
         walked ? *walked : promptRanking::best(db, query.trigramPhrases(), window))
        leaders.push_back({match.rowID, match.score});
    keepPassing(leaders, filter, narrow, limit, best);
    // Fewer leaders than the window means that no match was left out, so reading on would find
    // nothing new. With a limit of 20 the window is 104: if 60 leaders came and 5 passed, those 5
    // are the full answer.
    if (static_cast<std::int64_t>(best.size()) >= limit ||
        static_cast<std::int64_t>(leaders.size()) < window)
        return best;

    // The filters turned too many away: go through every match in rank order, a step at a time.
    best.clear();
    // This reading starts again at the best match and meets the leaders a second time, which is
    // why the list was emptied: keeping it would give the same prompts twice.
    auto ranked = db.prepare("SELECT rowid, bm25(queries_fts) AS score FROM queries_fts\n"
                             "WHERE queries_fts MATCH ?\nORDER BY score, rowid");
    ranked.bindAll(query.trigramExpression());
    std::size_t step = firstFilterStep;
    bool more = true;
    while (more && static_cast<std::int64_t>(best.size()) < limit) {
        std::vector<RankedPrompt> batch;
        // The size is tested before the step, so a full batch does not swallow a row that belongs
        // to the next one. Once the statement is done, `more` turns false and the outer loop ends
        // after this last, shorter batch.
        while (batch.size() < step && (more = ranked.step()))
            batch.push_back({ranked.column<std::int64_t>(0), ranked.column<double>(1)});
        if (batch.empty())
            break;
        keepPassing(batch, filter, narrow, limit, best);
        // 64, 128, 256 and so on; after seven doublings the step stays at 8192.
        step = std::min(step * 2, largestFilterStep);
    }
    return best;
}

// A text folded character by character, remembering which character each folded byte came
// from, so that matches of folded terms can be located in the text as written.
struct FoldedText {
    std::string folded;
    // For each byte of `folded`, the index of its character.
    std::vector<std::size_t> owner;
    // Byte offsets at which the characters start, and the text's end.
    std::vector<std::size_t> starts;

    explicit FoldedText(std::string_view text) {
        // Pure ASCII text needs no search for grapheme boundaries. Empty text takes this way too.
        bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) {
            // In ASCII every byte is a character of its own, except a carriage return that a
            // line feed follows.
            starts.reserve(text.size() + 1);
            for (std::size_t i = 0; i < text.size(); ++i) {
                // The pair counts as one character, as it does in Unicode's grapheme rules.
                // "a\r\nb" has its starts at 0, 1 and 3, so both ways of splitting agree.
                if (i > 0 && text[i] == '\n' && text[i - 1] == '\r')
                    continue;
                starts.push_back(i);
            }
        } else {
            starts = unicode::graphemeBoundaries(text);
        }
        // The closing offset lets the last character be cut like the others, and it is why
        // characterCount subtracts one. For empty text it is the sole entry, and the count is 0.
        starts.push_back(text.size());
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
            auto character = text.substr(starts[i], starts[i + 1] - starts[i]);
            std::string piece;
            if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
                // Plain ASCII folds to its lower case; this keeps long prompts cheap.
                char c = character[0];
                piece.assign(1, (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
            } else {
                piece = SearchText::fold(character);
            }
            folded += piece;
            // A character may fold to more or fewer bytes than it had. Each folded byte gets the
            // character's index, so `owner` and `folded` stay equally long.
            owner.insert(owner.end(), piece.size(), i);
        }
    }

    std::size_t characterCount() const { return starts.size() - 1; }

    // The characters [first, last) that an occurrence at folded bytes [at, at + length) spans.
    std::pair<std::size_t, std::size_t> characters(std::size_t at, std::size_t length) const {
        // The length must be at least 1, which is why snippet passes over empty terms. In "Fix
        // Bug" the term "bug" lies at folded byte 4 with length 3 and gives the characters [4, 7).
        // An occurrence that ends inside a character's folded bytes takes in the whole character.
        return {owner[at], owner[at + length - 1] + 1};
    }
};

} // namespace

// The trimmed text is kept beside the terms because matchMetadata compares it with whole names.
// `now` is fixed here, so all hits of a search are aged from the same instant.
SearchQuery SearchQuery::make(std::string_view text, Date now) {
    std::string original = unicode::trimmingWhitespace(text);
    auto terms = SearchText::words(original);
    return {std::move(original), std::move(terms), now};
}

std::vector<std::string> SearchQuery::trigramTerms() const {
    // Length is measured in characters, not bytes, so a short word in a script with long encodings
    // still counts as short.
    std::vector<std::string> result;
    for (const auto &term : terms) {
        if (unicode::graphemeCount(term) >= SearchText::minimumTrigramLength)
            result.push_back(term);
    }
    return result;
}

// The exact complement of trigramTerms. A single term in this list makes matchQueries match all
// the terms with LIKE.
std::vector<std::string> SearchQuery::shortTerms() const {
    std::vector<std::string> result;
    for (const auto &term : terms) {
        if (unicode::graphemeCount(term) < SearchText::minimumTrigramLength)
            result.push_back(term);
    }
    return result;
}

// Each term becomes a prefix, and FTS5 reads the space between them as AND: the terms "fix" and
// "log" give "fix"* "log"*, which finds a name with the words "fixing" and "login" in either
// order.
std::string SearchQuery::metadataExpression() const {
    std::string expression;
    for (const auto &term : terms) {
        if (!expression.empty())
            expression += ' ';
        expression += ftsString(term) + "*";
    }
    return expression;
}

std::vector<std::string> SearchQuery::trigramPhrases() const {
    std::vector<std::string> phrases;
    for (const auto &term : trigramTerms())
        phrases.push_back(ftsString(term));
    return phrases;
}

// Without a star, unlike the metadata expression: a trigram index already finds a phrase in the
// middle of a word. The space again means AND.
std::string SearchQuery::trigramExpression() const {
    std::string expression;
    for (const auto &phrase : trigramPhrases()) {
        if (!expression.empty())
            expression += ' ';
        expression += phrase;
    }
    return expression;
}

// Looks for the terms as plain substrings, in any order and also inside words, which is looser
// than the prefix match of the index. A query without terms is contained in every text.
bool SearchQuery::contains(std::string_view text) const {
    if (terms.empty())
        return true;
    std::string folded = SearchText::fold(text);
    return std::all_of(terms.begin(), terms.end(), [&](const std::string &term) {
        return folded.find(term) != std::string::npos;
    });
}

double SearchQuery::rank(double base, const SessionSummary &summary) const {
    // The age in days; 86400 is the number of seconds in a day.
    double age = std::chrono::duration<double>(now - summary.lastActivityAt()).count() / 86400.0;
    // The bonus falls in a straight line from 100 for activity now to 0 after 365 days. Activity
    // 73 days ago adds 80, so a base of 700 becomes 780. A date in the future counts as now, and
    // an older one than a year takes nothing away. Since the bonus reaches 100, bases that lie
    // closer together than that can change places.
    return base + 100.0 * std::max(0.0, 1.0 - std::max(0.0, age) / 365.0);
}

SQLiteSessionStore::BoundQuery SearchQuery::narrowing(const std::optional<MachineID> &machine,
                                                      const std::optional<ProjectKey> &folder) {
    // Stays empty when neither limit is given. The arguments are added in the order of the
    // placeholders: the machine, then the folder's own machine and its path key. The texts refer
    // to the aliases that the statements above and below share.
    SQLiteSessionStore::BoundQuery result;
    if (machine) {
        result.sql = "s.machine = ?";
        result.arguments.emplace_back(machine->rawValue());
    }
    if (folder) {
        if (!result.sql.empty())
            result.sql += " AND ";
        result.sql += SessionRow::projectKeyCondition;
        result.arguments.emplace_back(machineText(folder->machine()));
        result.arguments.emplace_back(folder->rawValue());
    }
    return result;
}

std::vector<SearchHit> SearchQuery::matchMetadata(SQLiteConnection &db, std::int64_t limit,
                                                  const std::optional<MachineID> &machine,
                                                  const std::optional<ProjectKey> &folder) const {
    // The limit cuts inside the subquery, before decoding, so rows that do not decode leave the
    // result shorter than the limit. The outer ORDER BY is needed because the joins do not promise
    // to keep the inner order.
    auto narrow = narrowing(machine, folder);
    // The sessions are ranked and cut first; only those kept pay for the session columns and
    // their thread-wide joins.
    std::string sql = "SELECT " + SessionRow::columns() +
                      ", m.fts_rank\n"
                      "FROM (\n"
                      "SELECT meta_fts.rowid AS id, bm25(meta_fts) AS fts_rank\n"
                      "FROM meta_fts\n"
                      "JOIN sessions s ON s.id = meta_fts.rowid\n" +
                      SessionRow::ownJoins() + "\nWHERE meta_fts MATCH ?\n  AND " +
                      SQLiteSessionStore::listedCondition() + andTail(narrow) +
                      "\nORDER BY fts_rank\nLIMIT ?\n) m\n"
                      "JOIN sessions s ON s.id = m.id\n" +
                      SessionRow::joins() + "\nORDER BY m.fts_rank";
    // Follows the placeholders of the text: the expression, the narrowing, then the limit.
    std::vector<DatabaseValue> arguments{metadataExpression()};
    append(arguments, narrow.arguments);
    arguments.emplace_back(limit);

    using Source = SessionSummary::DisplayNameSource;
    std::string foldedOriginal = SearchText::fold(original);
    return hits(db, sql, arguments, [&](const Row &, SessionSummary summary) {
        // The index says that a session matched but not where, so the fields are tested again one
        // after another and the first that holds all the terms decides. These starting values
        // remain when no single field does, for instance when one term is in the name and another
        // in the branch.
        SearchHit::Match match = SearchHit::Match::projectPath;
        double base = 700;
        auto source = summary.displayNameSource();
        const auto &project = summary.project();
        // A display name from another source does not count as a name. One taken from the first
        // prompt is handled last, as a prompt match with a base of 500.
        if ((source == Source::userEntered || source == Source::providerTitle ||
             source == Source::inferred) &&
            contains(summary.displayName())) {
            match = SearchHit::Match::name;
            // Typing the whole name, apart from case and other folding, lifts the hit above names
            // that merely contain the terms: "fix login" gives a session named "Fix Login" 1500,
            // and "Fix login page" 1000.
            base = SearchText::fold(summary.displayName()) == foldedOriginal ? 1500 : 1000;
        } else if (project && contains(project->displayName())) {
            match = SearchHit::Match::projectName;
            base = 800;
        } else if (summary.gitBranch() && contains(*summary.gitBranch())) {
            match = SearchHit::Match::branch;
            base = 650;
        } else if (project && contains(project->path.native())) {
            match = SearchHit::Match::projectPath;
            base = 700;
        } else if (source == Source::firstQuery) {
            match = SearchHit::Match::queryText;
            base = 500;
        }
        // Scored before the summary is moved into the hit; afterwards there would be nothing left
        // to read the date from.
        double score = rank(base, summary);
        return SearchHit{std::move(summary), match, std::nullopt, {}, score};
    });
}

std::vector<SearchHit>
SearchQuery::matchQueries(SQLiteConnection &db, std::int64_t limit,
                          const std::optional<MachineID> &machine,
                          const std::optional<ProjectKey> &folder,
                          const std::vector<promptRanking::Match> *walked) const {
    auto narrow = narrowing(machine, folder);
    if (shortTerms().empty())
        return rankedQueries(db, limit, narrow, walked);

    // A term under three characters has no trigram: every term is matched with LIKE on the
    // folded text. Terms hold no "%" or "_", so they match literally.
    std::string likes;
    // The patterns come first because their placeholders stand before those of the narrowing. The
    // terms "ui" and "fix" give two LIKE conditions with "%ui%" and "%fix%", joined by AND.
    std::vector<DatabaseValue> arguments;
    for (const auto &term : terms) {
        likes += likes.empty() ? "q.text_folded LIKE ?" : " AND q.text_folded LIKE ?";
        arguments.emplace_back("%" + term + "%");
    }
    std::string sql = "SELECT " + SessionRow::columns() +
                      ", q.text AS matched_text\n"
                      "FROM session_queries q\n"
                      "JOIN sessions s ON s.id = q.session_id\n" +
                      SessionRow::joins() + "\nWHERE " + likes + "\n  AND " +
                      SQLiteSessionStore::listedCondition() + andTail(narrow) +
                      "\nORDER BY s.last_activity_at DESC\nLIMIT ?";
    append(arguments, narrow.arguments);
    arguments.emplace_back(limit);
    // LIKE yields no score, so these hits get the plain base of 500, and the statement picks the
    // most recently active sessions when it cuts at the limit.
    return hits(db, sql, arguments, [&](const Row &row, SessionSummary summary) {
        return promptHit(row, std::move(summary), std::nullopt);
    });
}

// Does the index part of a ranked prompt search ahead of time, on a connection of its own. The
// result is meant for `walked` of matchQueries, with the same limit, because the window is derived
// from it.
std::vector<promptRanking::Match>
SearchQuery::walkPrompts(SQLiteConnection &walker, std::int64_t limit,
                         const std::vector<SQLiteConnection *> &beside) const {
    if (limit <= 0)
        return {};
    return promptRanking::best(walker, trigramPhrases(), walkWindow(limit), beside);
}

std::vector<SearchHit>
SearchQuery::rankedQueries(SQLiteConnection &db, std::int64_t limit,
                           const SQLiteSessionStore::BoundQuery &narrow,
                           const std::vector<promptRanking::Match> *walked) const {
    // The filters are settled in this call, so the statement below selects by id alone.
    auto best = bestPrompts(db, *this, narrow, limit, walked);
    if (best.empty())
        return {};
    // Only the prompts kept pay for the session columns and their thread-wide joins.
    std::unordered_map<std::int64_t, std::size_t> place;
    // `place` remembers the rank of each id, since the statement returns its rows in whatever
    // order suits the database.
    Json ids = Json::array();
    for (std::size_t i = 0; i < best.size(); ++i) {
        place.emplace(best[i].id, i);
        ids.push_back(best[i].id);
    }
    std::string sql = "SELECT " + SessionRow::columns() +
                      ", q.id AS query_id, q.text AS matched_text\n"
                      "FROM session_queries q\n"
                      "JOIN sessions s ON s.id = q.session_id\n" +
                      SessionRow::joins() + "\nWHERE q.id IN (SELECT value FROM json_each(?))";
    auto statement = db.prepare(sql);
    SQLiteSessionStore::bindArguments(statement, {ids.dump()});
    // Back in rank order; a row that does not make a summary is skipped.
    std::vector<std::optional<SearchHit>> ordered(best.size());
    std::optional<SessionRow::Columns> columns;
    while (statement.step()) {
        auto row = statement.row();
        if (!columns)
            columns.emplace(row);
        auto summary = SessionRow::summary(row, *columns);
        auto at = place.find(SessionRow::integer(row, "query_id").value_or(-1));
        if (!summary || at == place.end())
            continue;
        // Each hit goes into the slot of its rank. A slot whose row is missing or does not decode
        // stays empty and is dropped below.
        ordered[at->second] = promptHit(row, std::move(*summary), best[at->second].score);
    }
    std::vector<SearchHit> result;
    for (auto &hit : ordered) {
        if (hit)
            result.push_back(std::move(*hit));
    }
    return result;
}

SearchHit SearchQuery::promptHit(const Row &row, SessionSummary summary,
                                 std::optional<double> score) const {
    std::string matched = SessionRow::text(row, "matched_text").value_or("");
    // SQLite's bm25 is lower, and so more negative, for better matches; subtracting it raises the
    // base. A score of -7.5 gives 507.5.
    double base = score ? 500 - *score : 500;
    auto excerpt = snippet(matched, terms, snippetWindow);
    // Taken while the summary is still whole, as it is moved into the hit on the next line.
    double ranked = rank(base, summary);
    return SearchHit{std::move(summary), SearchHit::Match::queryText, std::move(excerpt.text),
                     std::move(excerpt.highlights), ranked};
}

namespace {

// The terms with which some word of the name begins, and the other terms.
std::pair<std::vector<std::string>, std::vector<std::string>>
splitByName(const std::vector<std::string> &terms, std::string_view name) {
    // The name is split by the same routine as the query, so both sides are compared in the same
    // form. For the terms "stu" and "login" and the name "Studio Mac", "stu" is matched and
    // "login" is left over. Both lists keep the order of the terms.
    auto words = SearchText::words(name);
    std::vector<std::string> matched;
    for (const auto &term : terms) {
        if (std::any_of(words.begin(), words.end(),
                        [&](const std::string &word) { return word.starts_with(term); }))
            matched.push_back(term);
    }
    std::vector<std::string> rest;
    for (const auto &term : terms) {
        if (std::find(matched.begin(), matched.end(), term) == matched.end())
            rest.push_back(term);
    }
    return {std::move(matched), std::move(rest)};
}

void appendHits(std::vector<SearchHit> &to, std::vector<SearchHit> from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

} // namespace

// Treats the terms that name a machine as a choice of that machine and searches its sessions for
// the others. The limit holds for each search of each machine, so the result can be longer, and a
// session can appear both by name and by prompt.
std::vector<SearchHit>
SearchQuery::matchMachineNames(SQLiteConnection &db, std::int64_t limit,
                               const std::optional<ProjectKey> &folder) const {
    std::vector<SearchHit> result;
    for (const auto &row : db.fetchAll("SELECT id, name FROM machines")) {
        auto id = MachineID::fromRawValue(SessionRow::text(row, "id").value_or(""));
        auto name = SessionRow::text(row, "name");
        if (!id || !name)
            continue;
        auto [matched, rest] = splitByName(terms, *name);
        if (matched.empty())
            continue;
        // Nothing is left to search for once the name took all the terms, so the machine's latest
        // sessions are the answer.
        if (rest.empty()) {
            appendHits(result, listedSessions(*id, db, limit, folder));
            continue;
        }
        // Keeps the full typed text, so the bonus for an exact name still compares with all that
        // was typed. Its terms differ from this query's, so it makes its own walk of the prompts.
        SearchQuery narrower{original, std::move(rest), now};
        appendHits(result, narrower.matchMetadata(db, limit, id, folder));
        appendHits(result, narrower.matchQueries(db, limit, id, folder));
    }
    return result;
}

std::vector<SearchHit>
SearchQuery::matchUserProjectNames(SQLiteConnection &db, std::int64_t limit,
                                   const std::optional<ProjectKey> &folder) const {
    std::vector<SearchHit> result;
    for (const auto &row : db.fetchAll("SELECT id, name FROM user_projects")) {
        auto id = SessionRow::text(row, "id");
        auto name = SessionRow::text(row, "name");
        if (!id || !name)
            continue;
        auto [matched, rest] = splitByName(terms, *name);
        if (matched.empty())
            continue;
        UserProjectID project(*id);
        if (rest.empty()) {
            appendHits(result, listedSessions(project, db, limit, folder));
            continue;
        }
        // Membership is known only after decoding, so the sub-search reads more to keep enough.
        SearchQuery narrower{original, std::move(rest), now};
        // With a limit of 50, up to 200 hits are read from each of the two searches. More than the
        // limit can remain after the membership test, and sessions outside the project are dropped
        // even if nothing else was found.
        std::vector<SearchHit> found = narrower.matchMetadata(db, 4 * limit, std::nullopt, folder);
        appendHits(found, narrower.matchQueries(db, 4 * limit, std::nullopt, folder));
        for (auto &hit : found) {
            const auto &memberships = hit.summary.userProjects();
            if (std::find(memberships.begin(), memberships.end(), project) != memberships.end())
                result.push_back(std::move(hit));
        }
    }
    return result;
}

std::vector<SearchHit> SearchQuery::listedSessions(const MachineID &machine, SQLiteConnection &db,
                                                   std::int64_t limit,
                                                   const std::optional<ProjectKey> &folder) const {
    // The machine has its own condition in the text below, so the narrowing carries the folder
    // alone.
    auto narrow = narrowing(std::nullopt, folder);
    std::string sql = SessionRow::selection() + "\nWHERE s.machine = ?\n  AND " +
                      SQLiteSessionStore::listedCondition() + andTail(narrow) +
                      "\nORDER BY s.last_activity_at DESC\nLIMIT ?";
    std::vector<DatabaseValue> arguments{machine.rawValue()};
    append(arguments, narrow.arguments);
    arguments.emplace_back(limit);
    return hits(db, sql, arguments, [&](const Row &, SessionSummary summary) {
        // The base is the same for all these hits, so their scores follow the order of last
        // activity.
        double score = rank(700, summary);
        return SearchHit{
            std::move(summary), SearchHit::Match::projectPath, std::nullopt, {}, score};
    });
}

std::vector<SearchHit> SearchQuery::listedSessions(const UserProjectID &project,
                                                   SQLiteConnection &db, std::int64_t limit,
                                                   const std::optional<ProjectKey> &folder) const {
    auto narrow = narrowing(std::nullopt, folder);
    // The id is looked for between char(30) and char(31), so "p1" is not found inside "p12". The
    // char(31) added to the list lets its last entry match as well, and COALESCE turns a session
    // without projects into an empty list that matches nothing.
    std::string sql = SessionRow::selection() + "\nWHERE " + SQLiteSessionStore::listedCondition() +
                      "\n  AND instr(COALESCE(" + SessionRow::userProjectsExpression() +
                      ", '') || char(31), char(30) || ? || char(31)) > 0" + andTail(narrow) +
                      "\nORDER BY s.last_activity_at DESC\nLIMIT ?";
    // The listed condition has no placeholders, so the project id comes first although it stands
    // after that condition.
    std::vector<DatabaseValue> arguments{project.rawValue()};
    append(arguments, narrow.arguments);
    arguments.emplace_back(limit);
    return hits(db, sql, arguments, [&](const Row &, SessionSummary summary) {
        double score = rank(800, summary);
        return SearchHit{
            std::move(summary), SearchHit::Match::projectName, std::nullopt, {}, score};
    });
}

SearchQuery::Snippet SearchQuery::snippet(std::string_view rawText,
                                          const std::vector<std::string> &terms,
                                          std::size_t window) {
    // Repaired first because all later offsets are byte positions in valid text. The highlights
    // refer to the returned text, not to the raw one.
    std::string text =
        unicode::isValidUtf8(rawText) ? std::string(rawText) : unicode::repairUtf8(rawText);
    FoldedText whole(text);
    std::size_t count = whole.characterCount();

    // The smallest position over all terms, whatever their order in the query.
    std::optional<std::size_t> earliest;
    for (const auto &term : terms) {
        if (term.empty())
            continue;
        auto at = whole.folded.find(term);
        if (at == std::string::npos)
            continue;
        std::size_t character = whole.owner[at];
        if (!earliest || character < *earliest)
            earliest = character;
    }

    Snippet result;
    if (earliest && count > window) {
        // About a third of the window goes before the match. With a window of 160 and a match at
        // character 200 of 1000, the cut is [147, 307); a match at character 40 starts the cut at
        // 0.
        std::size_t low = *earliest >= window / 3 ? *earliest - window / 3 : 0;
        // Near the end the cut gets shorter instead of moving back: with 210 characters in that
        // example it is [147, 210).
        std::size_t high = std::min(count, low + window);
        std::string_view cut = std::string_view(text).substr(
            whole.starts[low], whole.starts[high] - whole.starts[low]);
        if (low > 0)
            result.text += "\u2026";
        result.text += unicode::trimmingWhitespace(cut);
        if (high < count)
            result.text += "\u2026";
    } else {
        // The text fits, or no term was found in it: its beginning is shown, untrimmed and without
        // an ellipsis. `starts` has one entry more than there are characters, so the index is
        // valid even for empty text.
        result.text = text.substr(0, whole.starts[std::min(count, window)]);
    }

    // Folded anew, since cutting, trimming and the ellipsis have shifted the offsets found in the
    // whole text.
    FoldedText shown(result.text);
    for (const auto &term : terms) {
        if (term.empty())
            continue;
        std::size_t from = 0;
        while (true) {
            auto at = shown.folded.find(term, from);
            if (at == std::string::npos)
                break;
            auto [first, last] = shown.characters(at, term.size());
            // Byte offsets into the shown text, the end excluded. In "…fix it" the ellipsis takes
            // three bytes, so the term "fix" gives 3 to 6.
            result.highlights.push_back({shown.starts[first], shown.starts[last]});
            // Occurrences of one term do not overlap: "aa" is found once in "aaa". Those of
            // different terms may.
            from = at + term.size();
        }
    }
    // The ranges were gathered term by term and are put in text order here. Equal starts keep the
    // order of the terms, and overlapping ranges are not joined.
    std::stable_sort(result.highlights.begin(), result.highlights.end(),
                     [](const auto &a, const auto &b) { return a.lower < b.lower; });
    return result;
}

} // namespace corvane::core
