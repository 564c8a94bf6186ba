#pragma once

#include "CorvaneCore/Database/DatabaseValue.h"

#include "model/Bytes.h"
#include "model/IndexCursor.h"
#include "model/IngestCursor.h"
#include "model/Json.h"

#include <optional>

namespace corvane::core::storeCoding {

// Cursors are kept as a blob of their JSON text (dates as seconds since 2001, bytes as Base64).
Bytes encodeCursor(const Json &cursor);

// A cursor that is not there, or does not decode, reads as none.
std::optional<IndexCursor> decodeIndexCursor(const DatabaseValue &stored);
std::optional<IngestCursor> decodeIngestCursor(const DatabaseValue &stored);

} // namespace corvane::core::storeCoding
