#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include <stdexcept>

namespace corvane::core {

// Placeholder: the machines are not written yet; every call fails loudly until they are.
namespace {

[[noreturn]] void notBuilt(const char *operation) {
    throw std::logic_error(std::string("session store: ") + operation + " is not built yet");
}

} // namespace

std::vector<Machine> SQLiteSessionStore::machines() const {
    notBuilt("machines");
}

void SQLiteSessionStore::saveMachine(const Machine &) const {
    notBuilt("saveMachine");
}

void SQLiteSessionStore::removeMachine(const MachineID &) const {
    notBuilt("removeMachine");
}

int SQLiteSessionStore::listedSessionCount(const MachineID &) const {
    notBuilt("listedSessionCount");
}

void SQLiteSessionStore::forgetDerivedRows(const MachineID &) const {
    notBuilt("forgetDerivedRows");
}

} // namespace corvane::core
