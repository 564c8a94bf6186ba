#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include <stdexcept>

namespace corvane::core {

// Placeholder: the interface state are not written yet; every call fails loudly until they are.
namespace {

[[noreturn]] void notBuilt(const char *operation) {
    throw std::logic_error(std::string("session store: ") + operation + " is not built yet");
}

} // namespace

std::optional<Bytes> SQLiteSessionStore::uiState(std::string_view) const {
    notBuilt("uiState");
}

void SQLiteSessionStore::setUIState(const std::optional<Bytes> &, std::string_view) const {
    notBuilt("setUIState");
}

} // namespace corvane::core
