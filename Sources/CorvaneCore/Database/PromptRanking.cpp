#include "CorvaneCore/Database/PromptRanking.h"

#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/SQLiteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace corvane::core::promptRanking {

namespace {

constexpr const char *functionName = "corvane_best_prompts";
constexpr const char *pointerType = "corvane_best_prompts";

// bm25's constants, as SQLite's own function has them.
constexpr double k1 = 1.2;
constexpr double b = 0.75;

// Whether `a` ranks below `b`: a lower score, or an equal one with a later row.
bool ranksBelow(const Match &a, const Match &c) {
    return a.score > c.score || (a.score == c.score && a.rowID > c.rowID);
}

// The state of one search, handed to the function as a bound pointer.
struct Search {
    std::size_t count = 0;
    bool ready = false;
    double averageLength = 0;
    std::vector<double> inverseFrequency;
    std::vector<int> phraseLengths;
    std::vector<double> frequency;
    // The best matches so far, the lowest-ranked first (a heap).
    std::vector<Match> kept;

    // The table's statistics and each phrase's weight, as bm25 reads them on its first row.
    int prepare(const Fts5ExtensionApi *api, Fts5Context *context) {
        sqlite3_int64 rows = 0;
        sqlite3_int64 tokens = 0;
        int result = api->xRowCount(context, &rows);
        if (result == SQLITE_OK)
            result = api->xColumnTotalSize(context, -1, &tokens);
        if (result != SQLITE_OK)
            return result;
        averageLength = static_cast<double>(tokens) / static_cast<double>(rows);
        int phrases = api->xPhraseCount(context);
        for (int phrase = 0; phrase < phrases; ++phrase) {
            sqlite3_int64 hits = 0;
            result = api->xQueryPhrase(
                context, phrase, &hits,
                [](const Fts5ExtensionApi *, Fts5Context *, void *counter) -> int {
                    ++*static_cast<sqlite3_int64 *>(counter);
                    return SQLITE_OK;
                });
            if (result != SQLITE_OK)
                return result;
            double weight = std::log((rows - hits + 0.5) / (hits + 0.5));
            if (weight <= 0.0)
                weight = 1e-6;
            inverseFrequency.push_back(weight);
            phraseLengths.push_back(api->xPhraseSize(context, phrase));
        }
        frequency.assign(inverseFrequency.size(), 0.0);
        ready = true;
        return SQLITE_OK;
    }

    // bm25 of a row of `length` tokens with the phrase frequencies at hand.
    double score(double length) const {
        double sum = 0.0;
        for (std::size_t i = 0; i < inverseFrequency.size(); ++i) {
            sum +=
                inverseFrequency[i] * ((frequency[i] * (k1 + 1.0)) /
                                       (frequency[i] + k1 * (1 - b + b * length / averageLength)));
        }
        return -1.0 * sum;
    }

    void keep(Match match) {
        auto lowestFirst = [](const Match &a, const Match &c) { return ranksBelow(c, a); };
        if (kept.size() < count) {
            kept.push_back(match);
            std::push_heap(kept.begin(), kept.end(), lowestFirst);
        } else if (ranksBelow(kept.front(), match)) {
            std::pop_heap(kept.begin(), kept.end(), lowestFirst);
            kept.back() = match;
            std::push_heap(kept.begin(), kept.end(), lowestFirst);
        }
    }

    int take(const Fts5ExtensionApi *api, Fts5Context *context) {
        if (!ready) {
            if (int result = prepare(api, context); result != SQLITE_OK)
                return result;
        }
        std::fill(frequency.begin(), frequency.end(), 0.0);
        int instances = 0;
        int result = api->xInstCount(context, &instances);
        // The row holds at least as many tokens as its last match reaches.
        int reached = 0;
        for (int i = 0; result == SQLITE_OK && i < instances; ++i) {
            int phrase = 0;
            int column = 0;
            int offset = 0;
            result = api->xInst(context, i, &phrase, &column, &offset);
            if (result == SQLITE_OK) {
                frequency[static_cast<std::size_t>(phrase)] += 1.0;
                reached =
                    std::max(reached, offset + phraseLengths[static_cast<std::size_t>(phrase)]);
            }
        }
        if (result != SQLITE_OK)
            return result;
        Match match{api->xRowid(context), 0};
        if (kept.size() == count) {
            // Every operation of the score is monotonic, so the bound holds in floating point.
            match.score = score(static_cast<double>(reached));
            if (!ranksBelow(kept.front(), match))
                return SQLITE_OK;
        }
        int length = 0;
        result = api->xColumnSize(context, -1, &length);
        if (result != SQLITE_OK)
            return result;
        match.score = score(static_cast<double>(length));
        keep(match);
        return SQLITE_OK;
    }
};

void takeRow(const Fts5ExtensionApi *api, Fts5Context *context, sqlite3_context *result,
             int argumentCount, sqlite3_value **arguments) {
    auto *search = argumentCount == 1
                       ? static_cast<Search *>(sqlite3_value_pointer(arguments[0], pointerType))
                       : nullptr;
    if (!search) {
        sqlite3_result_error(result, "corvane_best_prompts needs its search", -1);
        return;
    }
    try {
        if (int code = search->take(api, context); code != SQLITE_OK)
            sqlite3_result_error_code(result, code);
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(result);
    }
}

fts5_api *fullTextInterface(sqlite3 *connection) {
    fts5_api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, static_cast<void *>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}

} // namespace

void registerFunction(SQLiteConnection &connection) {
    fts5_api *api = fullTextInterface(connection.handle());
    if (!api)
        throw DatabaseError(SQLITE_ERROR, "the full-text extension is missing");
    if (api->xCreateFunction(api, functionName, nullptr, &takeRow, nullptr) != SQLITE_OK)
        throw DatabaseError(sqlite3_extended_errcode(connection.handle()),
                            sqlite3_errmsg(connection.handle()));
}

std::vector<Match> best(SQLiteConnection &connection, const std::string &expression,
                        std::int64_t count) {
    if (count <= 0)
        return {};
    Search search;
    search.count = static_cast<std::size_t>(count);
    sqlite3 *handle = connection.handle();
    sqlite3_stmt *statement = nullptr;
    std::string sql = std::string("SELECT ") + functionName +
                      "(queries_fts, ?2) FROM queries_fts WHERE queries_fts MATCH ?1";
    auto fail = [&] {
        DatabaseError error(sqlite3_extended_errcode(handle), sqlite3_errmsg(handle), sql);
        sqlite3_finalize(statement);
        throw error;
    };
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        fail();
    if (sqlite3_bind_text(statement, 1, expression.data(), static_cast<int>(expression.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_bind_pointer(statement, 2, &search, pointerType, nullptr) != SQLITE_OK)
        fail();
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (result != SQLITE_DONE)
        fail();
    sqlite3_finalize(statement);
    std::sort(search.kept.begin(), search.kept.end(),
              [](const Match &a, const Match &c) { return ranksBelow(c, a); });
    return std::move(search.kept);
}

} // namespace corvane::core::promptRanking
