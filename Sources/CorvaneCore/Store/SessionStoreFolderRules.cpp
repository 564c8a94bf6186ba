#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include <stdexcept>

namespace corvane::core {

// Placeholder: the folder rules of user projects are not written yet; every call fails loudly until
// they are.
namespace {

[[noreturn]] void notBuilt(const char *operation) {
    throw std::logic_error(std::string("session store: ") + operation + " is not built yet");
}

} // namespace

void SQLiteSessionStore::applyFolderRules() const {
    notBuilt("applyFolderRules");
}

int SQLiteSessionStore::folderMatchCount(const std::vector<ProjectFolderRule> &,
                                         const std::optional<UserProjectID> &) const {
    notBuilt("folderMatchCount");
}

// Placeholders: until folder rules are stored, no session is claimed and none is let go.
void SQLiteSessionStore::stampFolderRules(SQLiteConnection &, Date,
                                          const std::optional<std::vector<std::string>> &,
                                          const std::optional<MachineID> &) {}

void SQLiteSessionStore::pruneRuleMembers(SQLiteConnection &) {}

} // namespace corvane::core
