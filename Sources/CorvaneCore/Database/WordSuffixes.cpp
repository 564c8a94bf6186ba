/*
 * Lets FTS5 index a prompt by the suffixes of its words while a query keeps its words whole, so
 * that a query word can match as a prefix of an indexed suffix. `registerTokenizer` hands the
 * callbacks to one connection; FTS5 then calls `tokenize`, which finds the words and passes each
 * token through `emit` to FTS5's own callback. A result other than SQLITE_OK from that callback
 * ends the text at once and goes back to FTS5. Nothing is kept from one text to the next.
 */
#include "CorvaneCore/Database/WordSuffixes.h"

#include "CorvaneCore/Database/DatabaseError.h"

#include <sqlite3.h>

#include <new>
#include <string>

namespace corvane::core::wordSuffixes {

namespace {

bool isSeparator(unsigned char byte) {
    return !isWordByte(byte);
}

// In UTF-8 the later bytes of a character have the form 10xxxxxx. For "é" (C3 A9), C3 masks to C0
// and starts a character, while A9 masks to 80 and does not.
bool startsCharacter(unsigned char byte) {
    return (byte & 0xc0) != 0x80;
}

// The tokenizer keeps no state of its own; FTS5 still wants an object to hand back.
struct Tokenizer {};

int create(void *, const char **, int, Fts5Tokenizer **made) {
    *made = reinterpret_cast<Fts5Tokenizer *>(new (std::nothrow) Tokenizer);
    // SQLite calls this from C, so a failed allocation comes back as a code rather than as an
    // exception.
    return *made ? SQLITE_OK : SQLITE_NOMEM;
}

void destroy(Fts5Tokenizer *tokenizer) {
    delete reinterpret_cast<Tokenizer *>(tokenizer);
}

using TokenCallback = int (*)(void *, int, const char *, int, int, int);

int emit(void *context, TokenCallback callback, std::string &token, const char *text, int from,
         int to) {
    // The capitals are changed in a copy, byte for byte, so `from` and `to` still give the token's
    // place in the original text.
    token.assign(text + from, text + to);
    for (char &c : token) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return callback(context, 0, token.data(), static_cast<int>(token.size()), from, to);
}

int tokenize(Fts5Tokenizer *, void *context, int flags, const char *text, int length,
             TokenCallback callback) {
    const bool query = (flags & FTS5_TOKENIZE_QUERY) != 0;
    std::string token;
    int at = 0;
    while (at < length) {
        while (at < length && isSeparator(static_cast<unsigned char>(text[at])))
            ++at;
        int end = at;
        while (end < length && !isSeparator(static_cast<unsigned char>(text[end])))
            ++end;
        // A query's word is neither cut nor held to the minimum length here.
        if (query) {
            if (end > at) {
                if (int result = emit(context, callback, token, text, at, end); result != SQLITE_OK)
                    return result;
            }
            at = end;
            continue;
        }
        // "Prompts" gives "prompts", "rompts", "ompts" and "mpts"; "pts" has three characters and
        // ends the loop.
        for (int from = at; from < end; ++from) {
            if (!startsCharacter(static_cast<unsigned char>(text[from])))
                continue;
            // The rest of the word from this character, at most `maximumLength` characters.
            int to = from;
            std::size_t characters = 0;
            while (to < end) {
                // Only a character's first byte is counted, so a cut never splits one: the 16th is
                // taken with all its bytes, and the 17th stops the loop.
                if (startsCharacter(static_cast<unsigned char>(text[to])) &&
                    characters++ == maximumLength)
                    break;
                ++to;
            }
            // Later characters leave still fewer.
            if (characters < minimumLength)
                break;
            if (int result = emit(context, callback, token, text, from, to); result != SQLITE_OK)
                return result;
        }
        at = end;
    }
    return SQLITE_OK;
}

} // namespace

void registerTokenizer(fts5_api *api, sqlite3 *handle) {
    static fts5_tokenizer methods{&create, &destroy, &tokenize};
    // A string_view need not end in a null byte, which the C interface needs.
    const std::string name(tokenizerName);
    if (api->xCreateTokenizer(api, name.c_str(), nullptr, &methods, nullptr) != SQLITE_OK)
        throw DatabaseError(sqlite3_extended_errcode(handle), sqlite3_errmsg(handle));
}

} // namespace corvane::core::wordSuffixes
