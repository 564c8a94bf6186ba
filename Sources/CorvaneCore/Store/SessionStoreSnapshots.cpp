#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include <stdexcept>

namespace corvane::core {

// Placeholder: the user project snapshots are not written yet; every call fails loudly until they
// are.
namespace {

[[noreturn]] void notBuilt(const char *operation) {
    throw std::logic_error(std::string("session store: ") + operation + " is not built yet");
}

} // namespace

std::optional<UserProjectSnapshot> SQLiteSessionStore::snapshot(const UserProjectID &) const {
    notBuilt("snapshot");
}

void SQLiteSessionStore::revertUserProject(const UserProjectID &,
                                           const std::optional<UserProjectSnapshot> &,
                                           const std::optional<UserProjectSnapshot> &) const {
    notBuilt("revertUserProject");
}

} // namespace corvane::core
