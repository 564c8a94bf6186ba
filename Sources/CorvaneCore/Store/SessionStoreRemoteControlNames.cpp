#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include <stdexcept>

namespace corvane::core {

// Placeholder: the remote-control names are not written yet; every call fails loudly until they
// are.
namespace {

[[noreturn]] void notBuilt(const char *operation) {
    throw std::logic_error(std::string("session store: ") + operation + " is not built yet");
}

} // namespace

std::optional<std::string>
SQLiteSessionStore::remoteControlName(std::string_view, const std::optional<MachineID> &) const {
    notBuilt("remoteControlName");
}

void SQLiteSessionStore::recordRemoteControlName(const std::string &, const std::string &,
                                                 const std::optional<MachineID> &, Date,
                                                 bool) const {
    notBuilt("recordRemoteControlName");
}

} // namespace corvane::core
