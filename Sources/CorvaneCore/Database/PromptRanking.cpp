#include "CorvaneCore/Database/PromptRanking.h"

#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/HandlesInParallel.h"
#include "CorvaneCore/Database/PromptSizeTable.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/SQLiteVarint.h"
#include "CorvaneCore/Database/SuffixIndexTerms.h"
#include "CorvaneCore/Database/TermDoclist.h"
#include "CorvaneCore/Database/WordSuffixes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <thread>
#include <utility>

namespace corvane::core::promptRanking {

namespace {

constexpr const char *walkFunction = "corvane_prompt_walk";
constexpr const char *pointerType = "corvane_prompt_walk";

// bm25's constants, as SQLite's own function has them.
constexpr double k1 = 1.2;
constexpr double b = 0.75;

// Whether `a` ranks below `c`: a higher score, or an equal one with a later row.
bool ranksBelow(const Match &a, const Match &c) {
    return a.score > c.score || (a.score == c.score && a.rowID > c.rowID);
}

auto lowestFirst = [](const Match &a, const Match &c) { return ranksBelow(c, a); };

// bm25's weight of a phrase found `frequency` times in a prompt of `length` tokens, before the
// phrase's own weight multiplies it.
double termWeight(double frequency, double length, double averageLength) {
    return (frequency * (k1 + 1.0)) / (frequency + k1 * (1 - b + b * length / averageLength));
}

// What one walk of the index learns; handed to the walk function as a bound pointer.
struct Walk {
    std::size_t phraseCount = 0;
    // The phrase of the search that each phrase of the walk's expression counts for, when the
    // expression holds several for one (each term of the suffix index a phrase begins); empty
    // when its phrases are the search's.
    std::vector<std::size_t> phraseOf;
    bool ready = false;
    // Set beforehand when the walk goes over another table than the one whose bm25 it gives.
    bool statisticsGiven = false;
    sqlite3_int64 rows = 0;
    double averageLength = 0;
    // The prompts each phrase matches, as bm25 counts them for its weights.
    std::vector<sqlite3_int64> hits;
    // The stretch of row ids the walk takes, where it takes part of one. The full-text table
    // checks the bounds as it moves from row to row, but hands out its first row unchecked, and
    // takes an upper bound as inclusive.
    std::optional<sqlite3_int64> from;
    std::optional<sqlite3_int64> before;
    // The prompts that match every phrase: row, and (in `frequencies`, `phraseCount` a prompt)
    // how often each phrase matches.
    std::vector<std::int64_t> rowIDs;
    std::vector<int> frequencies;
    std::vector<int> frequency;
    std::vector<Fts5PhraseIter> iterators;
    std::vector<int> firstOffsets;
    std::vector<char> matched;

    std::size_t expressionPhrases() const {
        return phraseOf.empty() ? phraseCount : phraseOf.size();
    }
    std::size_t searchPhrase(std::size_t phrase) const {
        return phraseOf.empty() ? phrase : phraseOf[phrase];
    }

    // The table's statistics, as bm25 reads them.
    int prepare(const Fts5ExtensionApi *api, Fts5Context *context) {
        if (!statisticsGiven) {
            sqlite3_int64 tokens = 0;
            int result = api->xRowCount(context, &rows);
            if (result == SQLITE_OK)
                result = api->xColumnTotalSize(context, -1, &tokens);
            if (result != SQLITE_OK)
                return result;
            averageLength = static_cast<double>(tokens) / static_cast<double>(rows);
        }
        // The walk's expression must hold exactly the phrases asked for, one after another.
        const std::size_t phrases = expressionPhrases();
        if (static_cast<std::size_t>(api->xPhraseCount(context)) != phrases)
            return SQLITE_MISUSE;
        hits.assign(phraseCount, 0);
        frequency.assign(phraseCount, 0);
        matched.assign(phraseCount, 0);
        iterators.assign(phrases, Fts5PhraseIter{});
        firstOffsets.assign(phrases, 0);
        ready = true;
        return SQLITE_OK;
    }

    int take(const Fts5ExtensionApi *api, Fts5Context *context) {
        if (!ready) {
            if (int result = prepare(api, context); result != SQLITE_OK)
                return result;
        }
        const sqlite3_int64 rowID = api->xRowid(context);
        if ((from && rowID < *from) || (before && rowID >= *before))
            return SQLITE_OK;
        // Which phrases the prompt matches shows from each one's first match alone; only a
        // prompt that matches them all has its matches counted.
        std::fill(matched.begin(), matched.end(), 0);
        const std::size_t phrases = expressionPhrases();
        for (std::size_t phrase = 0; phrase < phrases; ++phrase) {
            int column = -1;
            int offset = -1;
            if (int result = api->xPhraseFirst(context, static_cast<int>(phrase),
                                               &iterators[phrase], &column, &offset);
                result != SQLITE_OK)
                return result;
            firstOffsets[phrase] = column >= 0 ? offset : -1;
            if (column >= 0)
                matched[searchPhrase(phrase)] = 1;
        }
        bool matchesAll = true;
        for (std::size_t phrase = 0; phrase < phraseCount; ++phrase) {
            if (matched[phrase])
                ++hits[phrase];
            else
                matchesAll = false;
        }
        if (!matchesAll)
            return SQLITE_OK;

        // Each phrase's matches, read on from its first one: the same instances the
        // instance list gives, without the list the full-text table would build and sort.
        std::fill(frequency.begin(), frequency.end(), 0);
        for (std::size_t phrase = 0; phrase < phrases; ++phrase) {
            if (firstOffsets[phrase] < 0)
                continue;
            int found = 0;
            int column = 0;
            for (int offset = firstOffsets[phrase]; column >= 0;
                 api->xPhraseNext(context, &iterators[phrase], &column, &offset))
                ++found;
            frequency[searchPhrase(phrase)] += found;
        }
        rowIDs.push_back(rowID);
        frequencies.insert(frequencies.end(), frequency.begin(), frequency.end());
        return SQLITE_OK;
    }
};

// bm25 of the phrases' frequencies in a prompt of `length` tokens.
class Scoring {
public:
    explicit Scoring(const Walk &walk) : averageLength_(walk.averageLength) {
        for (sqlite3_int64 hits : walk.hits) {
            double weight = std::log((walk.rows - hits + 0.5) / (hits + 0.5));
            if (weight <= 0.0)
                weight = 1e-6;
            inverseFrequency_.push_back(weight);
        }
    }

    double score(const int *frequencies, double length) const {
        double sum = 0.0;
        for (std::size_t i = 0; i < inverseFrequency_.size(); ++i)
            sum += inverseFrequency_[i] * termWeight(frequencies[i], length, averageLength_);
        return -1.0 * sum;
    }

private:
    double averageLength_;
    std::vector<double> inverseFrequency_;
};

void walkRow(const Fts5ExtensionApi *api, Fts5Context *context, sqlite3_context *result,
             int argumentCount, sqlite3_value **arguments) {
    auto *walk = argumentCount == 1
                     ? static_cast<Walk *>(sqlite3_value_pointer(arguments[0], pointerType))
                     : nullptr;
    if (!walk) {
        sqlite3_result_error(result, "corvane_prompt_walk needs its walk", -1);
        return;
    }
    try {
        if (int code = walk->take(api, context); code != SQLITE_OK)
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

// One statement of the ranking, finalised however the ranking ends.
class RawStatement {
public:
    RawStatement(sqlite3 *connection, std::string sql)
        : connection_(connection), sql_(std::move(sql)) {
        if (sqlite3_prepare_v2(connection, sql_.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
            fail();
    }
    ~RawStatement() { sqlite3_finalize(statement_); }
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;

    sqlite3_stmt *get() const { return statement_; }
    void check(int code) const {
        if (code != SQLITE_OK)
            fail();
    }
    // Steps once: true on a row, false at the end.
    bool step() const {
        int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW)
            return true;
        if (code != SQLITE_DONE)
            fail();
        return false;
    }
    [[noreturn]] void fail() const {
        throw DatabaseError(sqlite3_extended_errcode(connection_), sqlite3_errmsg(connection_),
                            sql_);
    }

private:
    sqlite3 *connection_;
    std::string sql_;
    sqlite3_stmt *statement_ = nullptr;
};

// Prompts' sizes in tokens, as bm25 reads them: from the size table, a row of it for a thousand
// prompts, and where it does not know a size from where the full-text table keeps it, its
// "docsize" table, one varint per column. The ranking's tests compare every score with bm25's
// own, so a change of either form shows there.
class PromptSizes {
public:
    explicit PromptSizes(sqlite3 *handle) : handle_(handle), table_(handle) {}
    ~PromptSizes() { sqlite3_blob_close(blob_); }
    PromptSizes(const PromptSizes &) = delete;
    PromptSizes &operator=(const PromptSizes &) = delete;

    int of(std::int64_t rowID) {
        if (const std::uint32_t known = table_.of(rowID); known > 0)
            return static_cast<int>(known);
        return fromDocsize(rowID);
    }

private:
    // Through one blob handle moved from row to row, which skips a statement's work each time.
    int fromDocsize(std::int64_t rowID) {
        int code = blob_ ? sqlite3_blob_reopen(blob_, rowID)
                         : sqlite3_blob_open(handle_, "main", "queries_fts_docsize", "sz", rowID, 0,
                                             &blob_);
        if (code != SQLITE_OK) {
            // A handle that failed to move is of no further use.
            sqlite3_blob_close(blob_);
            blob_ = nullptr;
            throw DatabaseError(SQLITE_CORRUPT_VTAB, "a matched prompt has no size");
        }
        const int length = sqlite3_blob_bytes(blob_);
        bytes_.resize(static_cast<std::size_t>(length));
        if (length > 0 && sqlite3_blob_read(blob_, bytes_.data(), length, 0) != SQLITE_OK)
            throw DatabaseError(sqlite3_extended_errcode(handle_), sqlite3_errmsg(handle_));
        return promptSizeTable::sizeOfDocsizeRecord(bytes_.data(), length);
    }

    sqlite3 *handle_;
    promptSizeTable::Reader table_;
    sqlite3_blob *blob_ = nullptr;
    std::vector<unsigned char> bytes_;
};

// The trigram table's prompt count and total size in tokens, as bm25 reads them: its averages
// record, the varints of the row count and of the column's total.
void readTrigramStatistics(sqlite3 *handle, Walk &walk) {
    RawStatement statement(handle, "SELECT block FROM queries_fts_data WHERE id = 1");
    std::uint64_t rows = 0;
    std::uint64_t tokens = 0;
    // A table that never held a row keeps an empty record, as good as zeros.
    if (statement.step() && sqlite3_column_bytes(statement.get(), 0) > 0) {
        const auto *bytes =
            static_cast<const unsigned char *>(sqlite3_column_blob(statement.get(), 0));
        const int length = sqlite3_column_bytes(statement.get(), 0);
        int at = 0;
        if (!readSQLiteVarint(bytes, length, at, rows) ||
            !readSQLiteVarint(bytes, length, at, tokens))
            throw DatabaseError(SQLITE_CORRUPT_VTAB, "the prompt index's totals do not read");
    }
    walk.rows = static_cast<sqlite3_int64>(rows);
    walk.averageLength = static_cast<double>(tokens) / static_cast<double>(rows);
    walk.statisticsGiven = true;
}

// The suffix index's prefix query for a trigram phrase that is one word, without ASCII digits, of
// a length the tokenizer keeps; nothing for any other phrase.
// Both tables hold the same folded prompts, so the word occurs where its trigrams follow one
// another, as often.
std::optional<std::string> suffixQuery(const std::string &phrase) {
    if (phrase.size() < 2 || phrase.front() != '"' || phrase.back() != '"')
        return std::nullopt;
    std::string_view word(phrase.data() + 1, phrase.size() - 2);
    std::size_t characters = 0;
    for (char c : word) {
        auto byte = static_cast<unsigned char>(c);
        if (!wordSuffixes::isWordByte(byte))
            return std::nullopt;
        if ((byte & 0xc0) != 0x80)
            ++characters;
    }
    if (characters < wordSuffixes::minimumLength || characters > wordSuffixes::maximumLength)
        return std::nullopt;
    return phrase + "*";
}

// Whether a sample of the newest prompts suggests that one of the trigram phrases is in more
// than a quarter of all prompts. The suffix index answers a word from one doclist, but as a
// prefix query it copies that doclist whole before the walk begins, which for a large part of a
// large index costs more than streaming the word's overlapping trigrams.
bool anyInManyPrompts(sqlite3 *handle, const std::vector<std::string> &phrases) {
    constexpr sqlite3_int64 sample = 4000;
    RawStatement last(handle, "SELECT max(rowid) FROM session_queries");
    if (!last.step() || sqlite3_column_type(last.get(), 0) == SQLITE_NULL)
        return false;
    const sqlite3_int64 from = sqlite3_column_int64(last.get(), 0) - sample;
    RawStatement count(handle, "SELECT count(*) FROM queries_fts WHERE queries_fts MATCH ?1 "
                               "AND rowid > ?2");
    for (const auto &phrase : phrases) {
        sqlite3_reset(count.get());
        count.check(sqlite3_bind_text(count.get(), 1, phrase.data(),
                                      static_cast<int>(phrase.size()), SQLITE_TRANSIENT));
        count.check(sqlite3_bind_int64(count.get(), 2, from));
        if (count.step() && sqlite3_column_int64(count.get(), 0) * 4 > sample)
            return true;
    }
    return false;
}

// The walk: every prompt that matches any of the phrases, once. When every phrase is one word
// the suffix index walks it, far fewer entries than the overlapping trigrams of each word; the
// scores stay the trigram table's.
struct WalkPlan {
    std::string table;
    std::string expression;
    // What every part of the walk starts from: the phrases and, on the suffix index, the
    // trigram table's statistics.
    Walk start;
    // Whether parts of the walk may go over stretches of row ids each: not for a prefix query,
    // which gathers its whole doclist first whatever the bounds.
    bool splits = true;
    // Whether a phrase is known to match no prompt, so that none matches them all.
    bool matchesNothing = false;
    // The expression's phrases as the single terms of the table that they are, as its tokenizer
    // writes them, when each is one; else empty.
    std::vector<std::string> terms;
};

// Beyond this many terms of the suffix index in all, their walk would merge more doclists at
// every row than the other ways read.
constexpr std::size_t mostWalkedTerms = 16;

// The walk of every term of the suffix index that one of the words begins, each queried whole,
// counted for its word: the prompts and the occurrences the words' prefix queries find. Nothing
// when the terms are too many or do not read.
std::optional<WalkPlan> planTermWalk(sqlite3 *handle, const std::vector<std::string> &phrases) {
    WalkPlan plan;
    plan.table = "queries_suffix_fts";
    for (std::size_t phrase = 0; phrase < phrases.size(); ++phrase) {
        // The tokenizer makes ASCII capitals small in the prompts' terms and in a query's.
        std::string word = phrases[phrase].substr(1, phrases[phrase].size() - 2);
        for (char &c : word) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        const std::size_t room = mostWalkedTerms - plan.start.phraseOf.size();
        auto terms = suffixIndexTerms::beginning(handle, word, room);
        if (!terms)
            return std::nullopt;
        if (terms->empty())
            plan.matchesNothing = true;
        for (const std::string &term : *terms) {
            if (!plan.expression.empty())
                plan.expression += " OR ";
            // Terms are runs of word bytes: never a quote.
            plan.expression += "\"" + term + "\"";
            plan.start.phraseOf.push_back(phrase);
            plan.terms.push_back(term);
        }
    }
    return plan;
}

// The one trigram of a phrase of three ASCII characters, as the trigram tokenizer writes it (with
// capitals made small); nothing for any other phrase.
std::optional<std::string> trigramTerm(const std::string &phrase) {
    if (phrase.size() != 5 || phrase.front() != '"' || phrase.back() != '"')
        return std::nullopt;
    std::string term = phrase.substr(1, 3);
    for (char &c : term) {
        if (c == '"' || static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return term;
}

WalkPlan planWalk(sqlite3 *handle, const std::vector<std::string> &phrases) {
    WalkPlan plan;
    std::vector<std::string> queries;
    for (const auto &phrase : phrases) {
        auto query = suffixQuery(phrase);
        if (!query)
            break;
        queries.push_back(std::move(*query));
    }
    if (queries.size() == phrases.size()) {
        if (auto byTerms = planTermWalk(handle, phrases)) {
            plan = std::move(*byTerms);
            plan.start.phraseCount = phrases.size();
            readTrigramStatistics(handle, plan.start);
            return plan;
        }
    }
    Walk &walk = plan.start;
    walk.phraseCount = phrases.size();
    const bool bySuffixes = queries.size() == phrases.size() && !anyInManyPrompts(handle, phrases);
    if (bySuffixes)
        readTrigramStatistics(handle, walk);
    plan.table = bySuffixes ? "queries_suffix_fts" : "queries_fts";
    plan.splits = !bySuffixes;
    for (const auto &phrase : bySuffixes ? queries : phrases) {
        if (!plan.expression.empty())
            plan.expression += " OR ";
        plan.expression += phrase;
    }
    if (!bySuffixes) {
        for (const auto &phrase : phrases) {
            auto term = trigramTerm(phrase);
            if (!term) {
                plan.terms.clear();
                break;
            }
            plan.terms.push_back(std::move(*term));
        }
    }
    return plan;
}

// The prompts of one stretch of row ids (all of them without bounds), walked on one connection.
void walkPart(sqlite3 *handle, const WalkPlan &plan, std::optional<sqlite3_int64> from,
              std::optional<sqlite3_int64> before, Walk &walk) {
    // The walk runs as a filter that passes no row: its rows stay inside SQLite rather than each
    // coming back here (a full-text function may not run inside an aggregate).
    std::string sql = "SELECT count(*) FROM " + plan.table + " WHERE " + plan.table +
                      " MATCH ?1 AND " + walkFunction + "(" + plan.table + ", ?2) IS NOT NULL";
    if (from)
        sql += " AND rowid >= ?3";
    if (before)
        sql += " AND rowid < ?4";
    walk.from = from;
    walk.before = before;
    RawStatement statement(handle, sql);
    statement.check(sqlite3_bind_text(statement.get(), 1, plan.expression.data(),
                                      static_cast<int>(plan.expression.size()), SQLITE_TRANSIENT));
    statement.check(sqlite3_bind_pointer(statement.get(), 2, &walk, pointerType, nullptr));
    if (from)
        statement.check(sqlite3_bind_int64(statement.get(), 3, *from));
    if (before)
        statement.check(sqlite3_bind_int64(statement.get(), 4, *before));
    while (statement.step()) {
    }
}

// The records a full-text table writes again whenever its content changes: its totals, and its
// structure (its segments and a count of writes). Connections that read the same records see
// the same index.
std::string indexRecords(sqlite3 *handle, const std::string &table) {
    RawStatement statement(handle, "SELECT id, block FROM " + table +
                                       "_data WHERE id IN (1, 10) ORDER BY id");
    std::string records;
    while (statement.step()) {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement.get(), 1));
        const int length = sqlite3_column_bytes(statement.get(), 1);
        records += std::to_string(sqlite3_column_int64(statement.get(), 0)) + ":" +
                   std::to_string(length) + ":";
        if (bytes)
            records.append(bytes, static_cast<std::size_t>(length));
    }
    return records;
}

// Below this many prompts a walk is not split: the threads would cost more than they save.
constexpr sqlite3_int64 smallestSplitWalk = 50'000;

// One part of a walk and the connection that walked it.
struct WalkedPart {
    sqlite3 *handle = nullptr;
    Walk walk;
};

// Two lists of one phrase's prompts as one: a prompt in both counts the occurrences of both.
std::vector<termDoclist::Entry> added(std::vector<termDoclist::Entry> some,
                                      std::vector<termDoclist::Entry> more) {
    if (some.empty())
        return more;
    if (more.empty())
        return some;
    std::vector<termDoclist::Entry> all;
    all.reserve(some.size() + more.size());
    auto one = some.begin();
    auto other = more.begin();
    while (one != some.end() && other != more.end()) {
        if (one->rowID < other->rowID) {
            all.push_back(*one++);
        } else if (other->rowID < one->rowID) {
            all.push_back(*other++);
        } else {
            all.push_back({one->rowID, one->frequency + other->frequency});
            ++one;
            ++other;
        }
    }
    all.insert(all.end(), one, some.end());
    all.insert(all.end(), other, more.end());
    return all;
}

// The walk of an expression of single terms read from the index's leaves, where they read:
// each phrase's prompts are its terms' together, and the walk notes those that every phrase's
// list holds. A term that most prompts hold costs there a small part of what the full-text
// table's walk of it costs.
std::optional<Walk> readTerms(const std::vector<sqlite3 *> &handles, const WalkPlan &plan) {
    if (plan.terms.empty())
        return std::nullopt;
    Walk walk = plan.start;
    const std::size_t phrases = walk.phraseCount;
    std::vector<std::vector<termDoclist::Entry>> byPhrase(phrases);
    for (std::size_t term = 0; term < plan.terms.size(); ++term) {
        auto entries = termDoclist::read(handles, plan.table, plan.terms[term]);
        if (!entries)
            return std::nullopt;
        auto &into = byPhrase[walk.searchPhrase(term)];
        into = added(std::move(into), std::move(*entries));
    }
    if (!walk.statisticsGiven)
        readTrigramStatistics(handles.front(), walk);
    walk.ready = true;
    walk.hits.clear();
    for (const auto &entries : byPhrase)
        walk.hits.push_back(static_cast<sqlite3_int64>(entries.size()));
    // The prompts of the first phrase that the others' lists hold too, each list read once.
    std::vector<std::size_t> at(phrases, 0);
    walk.rowIDs.reserve(byPhrase[0].size());
    walk.frequencies.reserve(byPhrase[0].size() * phrases);
    for (const termDoclist::Entry &entry : byPhrase[0]) {
        bool inAll = true;
        for (std::size_t phrase = 1; phrase < phrases && inAll; ++phrase) {
            const auto &list = byPhrase[phrase];
            while (at[phrase] < list.size() && list[at[phrase]].rowID < entry.rowID)
                ++at[phrase];
            inAll = at[phrase] < list.size() && list[at[phrase]].rowID == entry.rowID;
        }
        if (!inAll)
            continue;
        walk.rowIDs.push_back(entry.rowID);
        walk.frequencies.push_back(entry.frequency);
        for (std::size_t phrase = 1; phrase < phrases; ++phrase)
            walk.frequencies.push_back(byPhrase[phrase][at[phrase]].frequency);
    }
    return walk;
}

// A walk read whole, cut into as many stretches of prompts as there are connections, so that
// their sizes are read and their scores kept beside one another.
std::vector<WalkedPart> partsOf(Walk whole, const std::vector<sqlite3 *> &handles) {
    if (handles.size() == 1)
        return {WalkedPart{handles.front(), std::move(whole)}};
    const std::size_t phrases = whole.phraseCount;
    const std::size_t prompts = whole.rowIDs.size();
    std::vector<WalkedPart> parts;
    for (std::size_t part = 0; part < handles.size(); ++part) {
        WalkedPart walked{handles[part], Walk{}};
        Walk &walk = walked.walk;
        walk.phraseCount = phrases;
        walk.ready = true;
        walk.rows = whole.rows;
        walk.averageLength = whole.averageLength;
        walk.hits = whole.hits;
        const std::size_t from = prompts * part / handles.size();
        const std::size_t to = prompts * (part + 1) / handles.size();
        walk.rowIDs.assign(whole.rowIDs.begin() + static_cast<std::ptrdiff_t>(from),
                           whole.rowIDs.begin() + static_cast<std::ptrdiff_t>(to));
        walk.frequencies.assign(
            whole.frequencies.begin() + static_cast<std::ptrdiff_t>(from * phrases),
            whole.frequencies.begin() + static_cast<std::ptrdiff_t>(to * phrases));
        parts.push_back(std::move(walked));
    }
    return parts;
}

// The walk split by row id across the caller's connection and the ones beside it that see the
// same index, one thread each. Each part has the whole walk's statistics and counts, so that it
// scores its matches as the whole walk would.
std::vector<WalkedPart> walkIndex(sqlite3 *handle, const std::vector<std::string> &phrases,
                                  const std::vector<SQLiteConnection *> &beside) {
    const WalkPlan plan = planWalk(handle, phrases);
    if (plan.matchesNothing)
        return {WalkedPart{handle, plan.start}};
    std::vector<sqlite3 *> handles{handle};
    sqlite3_int64 first = 0;
    sqlite3_int64 last = 0;
    if (!beside.empty()) {
        // One aggregate a statement: SQLite reads a lone min() or max() from the end of the
        // table, but both together from every row.
        RawStatement span(handle, "SELECT (SELECT min(id) FROM session_queries), "
                                  "(SELECT max(id) FROM session_queries)");
        if (span.step() && sqlite3_column_type(span.get(), 0) != SQLITE_NULL) {
            first = sqlite3_column_int64(span.get(), 0);
            last = sqlite3_column_int64(span.get(), 1);
        }
    }
    if (plan.splits && last - first >= smallestSplitWalk) {
        // The trigram index's records cover the sizes the parts read as well.
        auto records = [&plan](sqlite3 *each) {
            std::string both = indexRecords(each, "queries_fts");
            if (plan.table != "queries_fts")
                both += indexRecords(each, plan.table);
            return both;
        };
        const std::string own = records(handle);
        for (SQLiteConnection *connection : beside) {
            // A connection whose snapshot began after a change of the prompts is left out.
            if (records(connection->handle()) == own)
                handles.push_back(connection->handle());
        }
    }
    if (auto read = readTerms(handles, plan))
        return partsOf(std::move(*read), handles);
    std::vector<WalkedPart> parts;
    for (sqlite3 *each : handles)
        parts.push_back({each, plan.start});
    if (parts.size() == 1) {
        walkPart(handle, plan, std::nullopt, std::nullopt, parts[0].walk);
        return parts;
    }

    // The first and the last part are open-ended, so that every row id is in exactly one part.
    std::vector<sqlite3_int64> bounds;
    for (std::size_t i = 1; i < parts.size(); ++i)
        bounds.push_back(first + (last - first + 1) * static_cast<sqlite3_int64>(i) /
                                     static_cast<sqlite3_int64>(parts.size()));
    inParallel(handles, [&](std::size_t part) {
        walkPart(handles[part], plan, part == 0 ? std::nullopt : std::optional(bounds[part - 1]),
                 part + 1 == parts.size() ? std::nullopt : std::optional(bounds[part]),
                 parts[part].walk);
    });

    // The same statistics (the parts read one index), and the counts of them all.
    const Walk *statistics = nullptr;
    std::vector<sqlite3_int64> hits(plan.start.phraseCount, 0);
    for (const WalkedPart &part : parts) {
        if (!part.walk.ready)
            continue;
        statistics = &part.walk;
        for (std::size_t phrase = 0; phrase < hits.size(); ++phrase)
            hits[phrase] += part.walk.hits[phrase];
    }
    for (WalkedPart &part : parts) {
        if (!statistics)
            break;
        if (&part.walk != statistics) {
            part.walk.rows = statistics->rows;
            part.walk.averageLength = statistics->averageLength;
        }
        part.walk.hits = hits;
    }
    return parts;
}

// The best `count` of the prompts the walk found matching every phrase. Their sizes come a
// thousand at a time, in the walk's order of row ids, so every one is scored exactly.
std::vector<Match> bestOfWalk(sqlite3 *handle, const Walk &walk, std::size_t count) {
    const Scoring scoring(walk);
    const std::size_t phrases = walk.phraseCount;
    PromptSizes sizes(handle);
    std::vector<Match> kept; // the lowest-ranked first (a heap)
    kept.reserve(std::min(count, walk.rowIDs.size()));
    for (std::size_t i = 0; i < walk.rowIDs.size(); ++i) {
        const std::int64_t rowID = walk.rowIDs[i];
        Match match{rowID, scoring.score(&walk.frequencies[i * phrases],
                                         static_cast<double>(sizes.of(rowID)))};
        if (kept.size() < count) {
            kept.push_back(match);
            std::push_heap(kept.begin(), kept.end(), lowestFirst);
        } else if (ranksBelow(kept.front(), match)) {
            std::pop_heap(kept.begin(), kept.end(), lowestFirst);
            kept.back() = match;
            std::push_heap(kept.begin(), kept.end(), lowestFirst);
        }
    }
    std::sort(kept.begin(), kept.end(),
              [](const Match &a, const Match &c) { return ranksBelow(c, a); });
    return kept;
}

// Holds one read transaction over the walk and the size lookups when the caller holds none, so
// that both see the same prompts.
class ReadSnapshot {
public:
    explicit ReadSnapshot(sqlite3 *handle) : handle_(handle) {
        if (!sqlite3_get_autocommit(handle))
            return;
        if (sqlite3_exec(handle, "SAVEPOINT corvane_prompt_walk", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            throw DatabaseError(sqlite3_extended_errcode(handle), sqlite3_errmsg(handle));
        owned_ = true;
    }
    ~ReadSnapshot() {
        if (owned_)
            sqlite3_exec(handle_, "RELEASE corvane_prompt_walk", nullptr, nullptr, nullptr);
    }
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

private:
    sqlite3 *handle_;
    bool owned_ = false;
};

void addFunction(sqlite3 *handle, fts5_api *api, const char *name,
                 fts5_extension_function function) {
    if (api->xCreateFunction(api, name, nullptr, function, nullptr) != SQLITE_OK)
        throw DatabaseError(sqlite3_extended_errcode(handle), sqlite3_errmsg(handle));
}

} // namespace

void registerFunctions(SQLiteConnection &connection) {
    fts5_api *api = fullTextInterface(connection.handle());
    if (!api)
        throw DatabaseError(SQLITE_ERROR, "the full-text extension is missing");
    addFunction(connection.handle(), api, walkFunction, &walkRow);
    wordSuffixes::registerTokenizer(api, connection.handle());
}

std::vector<Match> best(SQLiteConnection &connection, const std::vector<std::string> &phrases,
                        std::int64_t count, const std::vector<SQLiteConnection *> &beside) {
    if (count <= 0 || phrases.empty())
        return {};
    sqlite3 *handle = connection.handle();
    ReadSnapshot snapshot(handle);
    std::vector<WalkedPart> parts = walkIndex(handle, phrases, beside);
    if (parts.size() == 1) {
        if (parts[0].walk.rowIDs.empty())
            return {};
        return bestOfWalk(handle, parts[0].walk, static_cast<std::size_t>(count));
    }
    // The best of all are among the best of each part: each part's are found beside the others',
    // with its own connection's sizes.
    std::vector<sqlite3 *> handles;
    for (const WalkedPart &part : parts)
        handles.push_back(part.handle);
    std::vector<std::vector<Match>> kept(parts.size());
    inParallel(handles, [&](std::size_t part) {
        if (!parts[part].walk.rowIDs.empty())
            kept[part] =
                bestOfWalk(handles[part], parts[part].walk, static_cast<std::size_t>(count));
    });
    std::vector<Match> all;
    for (const auto &some : kept)
        all.insert(all.end(), some.begin(), some.end());
    std::sort(all.begin(), all.end(),
              [](const Match &a, const Match &c) { return ranksBelow(c, a); });
    if (all.size() > static_cast<std::size_t>(count))
        all.resize(static_cast<std::size_t>(count));
    return all;
}

std::vector<SQLiteConnection *> seeingSameIndex(SQLiteConnection &connection,
                                                const std::vector<SQLiteConnection *> &others) {
    // The suffix index changes with the trigram one, but a walk may go over either.
    auto records = [](sqlite3 *handle) {
        return indexRecords(handle, "queries_fts") + indexRecords(handle, "queries_suffix_fts");
    };
    const std::string own = records(connection.handle());
    std::vector<SQLiteConnection *> same;
    for (SQLiteConnection *other : others) {
        if (records(other->handle()) == own)
            same.push_back(other);
    }
    return same;
}

} // namespace corvane::core::promptRanking
