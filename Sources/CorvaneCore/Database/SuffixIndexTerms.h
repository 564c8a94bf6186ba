#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace corvane::core {

// The terms of the prompts' suffix index (CorvaneCore/Database/WordSuffixes.h) that begin with a
// prefix, read from the leaves of the index's segments.
//
// A prefix query on that index copies the doclists of all its terms into one before it yields a
// row, and cannot be split by row id; the terms themselves, each queried whole, stream and split.
// FTS5 lists its terms only with their counts, which reads every doclist through; the leaves
// give them without that: each segment's b-tree ("<table>_idx") names the pages where terms
// start, and each page's index lists the terms on it.
//
// Every term some segment holds is listed, so also one whose prompts were all deleted since: it
// matches nothing. Nothing is returned when more than `most` terms begin with the prefix, or when
// a page does not read as FTS5 writes them: the caller then asks the index with a prefix query.
// The caller holds a read transaction, so that the pages are of one index. Errors are the
// database's.
namespace suffixIndexTerms {

std::optional<std::vector<std::string>> beginning(sqlite3 *handle, std::string_view prefix,
                                                  std::size_t most);

} // namespace suffixIndexTerms

} // namespace corvane::core
