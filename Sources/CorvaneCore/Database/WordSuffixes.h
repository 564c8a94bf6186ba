#pragma once

#include <cstddef>
#include <string_view>

struct fts5_api;
struct sqlite3;

namespace corvane::core {

// The full-text tokenizer "corvane_suffixes" of the prompts' suffix index: every substring of at
// least `minimumLength` characters of a word of a folded prompt begins one of its tokens, so a
// prefix query finds where a word is typed whole, where one begins with it and where it lies
// inside a longer word, each occurrence once, from one short doclist instead of the long ones of
// its overlapping trigrams. Shorter terms are single trigrams, or too short for either index.
//
// A word is a maximal run of bytes that are ASCII letters or not ASCII at all: a term of
// letters (of any script) never has an occurrence that crosses a word's edge. ASCII digits end
// words, so that numbered names ("item1" ... "item49999") do not give one prefix thousands of
// terms to merge; terms with ASCII digits go to the trigram index. Each character of a word with
// at least `minimumLength` characters from it to the word's end starts one token: the rest of
// the word, cut after `maximumLength` characters, with ASCII capitals made small. Tokens take
// positions one after another, so a token's position is never greater than its character's
// offset in the prompt. A query is tokenized into its words, whole.
namespace wordSuffixes {

// The tokenizer's name, as a table's "tokenize" option names it.
inline constexpr std::string_view tokenizerName = "corvane_suffixes";

// The shortest and the longest token, in characters; other terms go to the trigram index.
inline constexpr std::size_t minimumLength = 4;
inline constexpr std::size_t maximumLength = 16;

// Whether a byte belongs to a word: an ASCII letter, or any byte of a character beyond ASCII.
constexpr bool isWordByte(unsigned char byte) {
    return byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// Adds the tokenizer to one connection, through its full-text interface. The prompt ranking
// adds it with its own functions (promptRanking::registerFunctions).
void registerTokenizer(fts5_api *api, sqlite3 *handle);

} // namespace wordSuffixes

} // namespace corvane::core
