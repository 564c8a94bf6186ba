#pragma once

#include "CorvaneCore/Database/PromptRanking.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include "model/Date.h"
#include "model/MachineID.h"
#include "model/ProjectKey.h"
#include "model/SearchHit.h"
#include "model/UserProjectID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::core {

class Row;
class SQLiteConnection;

// One run of the session search: the typed text, its folded words and the time of the search,
// with the sources that find sessions for them. Terms are runs of letters and digits only, and
// they reach SQL as bound values: quoted FTS5 strings or LIKE patterns.
struct SearchQuery {
    // As typed, without white space at either end; not folded.
    std::string original;
    std::vector<std::string> terms;
    Date now;

    // The query of a typed text.
    static SearchQuery make(std::string_view text, Date now);

    // Terms of at least three characters, which the trigram index serves.
    std::vector<std::string> trigramTerms() const;
    std::vector<std::string> shortTerms() const;
    // Every term as a quoted prefix query, joined into an AND of them.
    std::string metadataExpression() const;
    // The long terms, each quoted as a phrase.
    std::vector<std::string> trigramPhrases() const;
    // The long terms quoted, joined into an AND of them.
    std::string trigramExpression() const;

    // Sessions by their names, projects, paths and branches.
    std::vector<SearchHit> matchMetadata(SQLiteConnection &db, std::int64_t limit,
                                         const std::optional<MachineID> &machine,
                                         const std::optional<ProjectKey> &folder) const;
    // Sessions by the text of their prompts, one hit per matching prompt. A search without short
    // terms starts from the walk of the prompt index: `walked` when given, else one on `db`.
    std::vector<SearchHit>
    matchQueries(SQLiteConnection &db, std::int64_t limit, const std::optional<MachineID> &machine,
                 const std::optional<ProjectKey> &folder,
                 const std::vector<promptRanking::Match> *walked = nullptr) const;
    // The prompt source's trigram statement: every match ranked by bm25, the best that pass the
    // filters kept.
    std::vector<SearchHit>
    rankedQueries(SQLiteConnection &db, std::int64_t limit,
                  const SQLiteSessionStore::BoundQuery &narrow,
                  const std::vector<promptRanking::Match> *walked = nullptr) const;
    // The walk of the prompt index that matchQueries() of a query without short terms and the same
    // limit starts from, on `walker` and the readers `beside` it (each in a read transaction of
    // its own, used by one thread each). It may run on other connections than the rest of the
    // search, beside its other sources, when they see the same prompt index as the search's.
    std::vector<promptRanking::Match>
    walkPrompts(SQLiteConnection &walker, std::int64_t limit,
                const std::vector<SQLiteConnection *> &beside = {}) const;
    // The hit of a prompt row; its base comes from the bm25 score when there is one.
    SearchHit promptHit(const Row &row, SessionSummary summary, std::optional<double> score) const;
    // Sessions of the machines whose name the terms begin words of.
    std::vector<SearchHit> matchMachineNames(SQLiteConnection &db, std::int64_t limit,
                                             const std::optional<ProjectKey> &folder) const;
    // Sessions of the user projects whose name the terms begin words of.
    std::vector<SearchHit> matchUserProjectNames(SQLiteConnection &db, std::int64_t limit,
                                                 const std::optional<ProjectKey> &folder) const;
    std::vector<SearchHit> listedSessions(const MachineID &machine, SQLiteConnection &db,
                                          std::int64_t limit,
                                          const std::optional<ProjectKey> &folder) const;
    std::vector<SearchHit> listedSessions(const UserProjectID &project, SQLiteConnection &db,
                                          std::int64_t limit,
                                          const std::optional<ProjectKey> &folder) const;

    // The conditions (joined by AND, empty for none) that keep a statement to a machine and a
    // folder, with their arguments.
    static SQLiteSessionStore::BoundQuery narrowing(const std::optional<MachineID> &machine,
                                                    const std::optional<ProjectKey> &folder);

    // Whether the folded text holds every term; true without terms.
    bool contains(std::string_view text) const;

    // Base plus a bonus for recent activity: 100 now, nothing after a year.
    double rank(double base, const SessionSummary &summary) const;

    struct Snippet {
        std::string text;
        std::vector<SearchHit::Range> highlights;
    };
    // The stretch of a prompt around its first match, at most `window` characters and "…"
    // where cut, with every occurrence of every term marked.
    static Snippet snippet(std::string_view text, const std::vector<std::string> &terms,
                           std::size_t window);
};

} // namespace corvane::core
