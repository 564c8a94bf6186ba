#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include <stdexcept>

namespace corvane::core {

// Placeholder: the session user data are not written yet; every call fails loudly until they are.
namespace {

[[noreturn]] void notBuilt(const char *operation) {
    throw std::logic_error(std::string("session store: ") + operation + " is not built yet");
}

} // namespace

void SQLiteSessionStore::setUserName(const std::optional<std::string> &, const SessionKey &) const {
    notBuilt("setUserName");
}

void SQLiteSessionStore::setPinned(bool, const SessionKey &) const {
    notBuilt("setPinned");
}

void SQLiteSessionStore::setArchived(bool, const SessionKey &) const {
    notBuilt("setArchived");
}

void SQLiteSessionStore::setArchived(bool, const std::vector<SessionKey> &) const {
    notBuilt("setArchived");
}

void SQLiteSessionStore::setPinned(bool, const std::vector<SessionKey> &) const {
    notBuilt("setPinned");
}

void SQLiteSessionStore::setTags(const std::vector<std::string> &, const SessionKey &) const {
    notBuilt("setTags");
}

void SQLiteSessionStore::recordOpened(const SessionKey &, Date) const {
    notBuilt("recordOpened");
}

bool SQLiteSessionStore::hasOpenedAnySession() const {
    notBuilt("hasOpenedAnySession");
}

void SQLiteSessionStore::setProjectOverride(const std::optional<std::filesystem::path> &,
                                            const SessionKey &) const {
    notBuilt("setProjectOverride");
}

void SQLiteSessionStore::rebind(const SessionKey &, const SessionKey &) const {
    notBuilt("rebind");
}

} // namespace corvane::core
