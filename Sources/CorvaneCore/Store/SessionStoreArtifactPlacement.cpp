#include "CorvaneCore/Store/SQLiteSessionStore.h"

namespace corvane::core {

// Placeholder: pages are not stored yet, so a chunk's pages are passed over.
void SQLiteSessionStore::placeArtifacts(const std::vector<PublishedArtifact> &, std::int64_t,
                                        QueryChunk::Mode, SQLiteConnection &) {}

} // namespace corvane::core
