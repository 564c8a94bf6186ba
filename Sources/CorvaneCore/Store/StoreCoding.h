#pragma once

#include "CorvaneCore/Database/DatabaseValue.h"

#include "model/Bytes.h"
#include "model/IndexCursor.h"
#include "model/IngestCursor.h"
#include "model/Json.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::core::storeCoding {

// Cursors are kept as a blob of their JSON text (dates as seconds since 2001, bytes as Base64).
Bytes encodeCursor(const Json &cursor);

// A cursor that is not there, or does not decode, reads as none.
std::optional<IndexCursor> decodeIndexCursor(const DatabaseValue &stored);
std::optional<IngestCursor> decodeIngestCursor(const DatabaseValue &stored);

// A list of texts bound as one argument and read in SQL as "json_each(?)", so that a list of any
// length is one statement within SQLite's limit of bound variables. The texts' bytes pass as they
// are: only quotes, backslashes and control characters are escaped, so that a stored text that
// is not UTF-8 still matches itself.
std::string textList(const std::vector<std::string> &texts);
// Pairs of texts the same way, each a two-element array: "json_extract(value, '$[0]')" and
// "'$[1]'" read them.
std::string textPairList(const std::vector<std::pair<std::string, std::string>> &pairs);

} // namespace corvane::core::storeCoding
