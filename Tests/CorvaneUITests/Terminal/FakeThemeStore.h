/*
 * An in-memory theme store for tests that logs each write as a short string and can be told to
 * fail reads or writes. Only saving changes the library it returns; deletions and theme choices
 * are just logged.
 */
#pragma once

#include "CorvaneUI/Terminal/ThemeStore.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::ui {

inline ThemeLibrary emptyThemeLibrary() {
    return ThemeLibrary({}, ThemeChoice::systemDefault(), {}, {}, {});
}

// A store that keeps a library of its own, records each call and fails when told to.
class FakeThemeStore : public ThemeStore {
public:
    ThemeLibrary themeLibrary() override {
        std::lock_guard guard(lock);
        // Failed reads throw without being logged, as do successful ones: calls holds writes
        // alone.
        if (readsFail)
            throw std::runtime_error("store unreadable");
        return stored;
    }
    void saveTheme(const TerminalTheme &theme) override {
        // Comes before the lock because record takes the same non-recursive mutex. When writes
        // fail it throws here, so the library stays unchanged.
        record("save " + theme.name);
        std::lock_guard guard(lock);
        stored.custom.push_back(theme);
    }
    void deleteTheme(const ThemeID &id) override { record("delete " + id.rawValue()); }
    void setTheme(const std::optional<ThemeID> &theme, const SessionKey &session) override {
        // "-" stands for no theme, that is, a cleared choice.
        record("session " + session.rawValue() + " " + (theme ? theme->rawValue() : "-"));
    }
    void setTheme(const std::optional<ThemeID> &theme, const ProjectKey &) override {
        record(std::string("project ") + (theme ? theme->rawValue() : "-"));
    }
    void setTheme(const std::optional<ThemeID> &theme, const UserProjectID &) override {
        record(std::string("user project ") + (theme ? theme->rawValue() : "-"));
    }
    void setAppThemeChoice(const ThemeChoice &) override { record("app"); }

    void record(const std::string &call) {
        std::lock_guard guard(lock);
        // Logged before the throw, so a test can see that a failed write was attempted.
        calls.push_back(call);
        if (writesFail)
            throw std::runtime_error("disk full");
    }

    std::mutex lock;
    ThemeLibrary stored = emptyThemeLibrary();
    std::vector<std::string> calls;
    bool writesFail = false;
    bool readsFail = false;
};

} // namespace corvane::ui
