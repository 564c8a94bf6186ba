#pragma once

#include "model/ProjectKey.h"
#include "model/SessionKey.h"
#include "model/TerminalTheme.h"
#include "model/ThemeChoice.h"
#include "model/ThemeID.h"
#include "model/ThemeLibrary.h"
#include "model/UserProjectID.h"

#include <memory>
#include <optional>

namespace corvane::core {
class SessionStore;
}

namespace corvane::ui {

// Where theme edits are kept: the session store's theme tables. Every call may block and
// throw; the theme model calls them off the main thread.
class ThemeStore {
public:
    virtual ~ThemeStore() = default;
    virtual ThemeLibrary themeLibrary() = 0;
    virtual void saveTheme(const TerminalTheme &theme) = 0;
    virtual void deleteTheme(const ThemeID &id) = 0;
    virtual void setTheme(const std::optional<ThemeID> &theme, const SessionKey &session) = 0;
    virtual void setTheme(const std::optional<ThemeID> &theme, const ProjectKey &project) = 0;
    virtual void setTheme(const std::optional<ThemeID> &theme, const UserProjectID &project) = 0;
    virtual void setAppThemeChoice(const ThemeChoice &choice) = 0;

    // The store of the application.
    static std::shared_ptr<ThemeStore> over(std::shared_ptr<core::SessionStore> store);
};

} // namespace corvane::ui
