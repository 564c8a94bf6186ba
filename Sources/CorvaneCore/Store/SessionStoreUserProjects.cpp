#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include <stdexcept>

namespace corvane::core {

// Placeholder: the user projects are not written yet; every call fails loudly until they are.
namespace {

[[noreturn]] void notBuilt(const char *operation) {
    throw std::logic_error(std::string("session store: ") + operation + " is not built yet");
}

} // namespace

std::vector<UserProject> SQLiteSessionStore::userProjects() const {
    notBuilt("userProjects");
}

void SQLiteSessionStore::saveUserProject(const UserProject &) const {
    notBuilt("saveUserProject");
}

std::optional<UserProject>
SQLiteSessionStore::updateUserProject(const UserProjectID &,
                                      const std::function<void(UserProject &)> &) const {
    notBuilt("updateUserProject");
}

void SQLiteSessionStore::deleteUserProject(const UserProjectID &) const {
    notBuilt("deleteUserProject");
}

void SQLiteSessionStore::setMembership(bool, const std::vector<SessionKey> &, const UserProjectID &,
                                       Date) const {
    notBuilt("setMembership");
}

void SQLiteSessionStore::setTheme(const std::optional<ThemeID> &, const UserProjectID &) const {
    notBuilt("setTheme");
}

} // namespace corvane::core
