#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include <stdexcept>

namespace corvane::core {

// Placeholder: the themes are not written yet; every call fails loudly until they are.
namespace {

[[noreturn]] void notBuilt(const char *operation) {
    throw std::logic_error(std::string("session store: ") + operation + " is not built yet");
}

} // namespace

ThemeLibrary SQLiteSessionStore::themeLibrary() const {
    notBuilt("themeLibrary");
}

void SQLiteSessionStore::saveTheme(const TerminalTheme &) const {
    notBuilt("saveTheme");
}

void SQLiteSessionStore::deleteTheme(const ThemeID &) const {
    notBuilt("deleteTheme");
}

void SQLiteSessionStore::setTheme(const std::optional<ThemeID> &, const SessionKey &) const {
    notBuilt("setTheme");
}

void SQLiteSessionStore::setTheme(const std::optional<ThemeID> &, const ProjectKey &) const {
    notBuilt("setTheme");
}

void SQLiteSessionStore::setAppThemeChoice(const ThemeChoice &) const {
    notBuilt("setAppThemeChoice");
}

} // namespace corvane::core
