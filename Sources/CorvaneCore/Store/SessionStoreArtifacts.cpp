#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include <stdexcept>

namespace corvane::core {

// Placeholder: the published pages of sessions are not written yet; every call fails loudly until
// they are.
namespace {

[[noreturn]] void notBuilt(const char *operation) {
    throw std::logic_error(std::string("session store: ") + operation + " is not built yet");
}

} // namespace

std::vector<SessionArtifact> SQLiteSessionStore::artifacts(const std::vector<SessionKey> &) const {
    notBuilt("artifacts");
}

std::vector<ArtifactHit> SQLiteSessionStore::artifactHits(const std::optional<ProjectKey> &) const {
    notBuilt("artifactHits");
}

} // namespace corvane::core
