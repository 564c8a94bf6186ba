#pragma once

#include "model/ProjectKey.h"
#include "model/SessionSummary.h"
#include "model/ThemeID.h"
#include "model/ThemeLibrary.h"
#include "model/UserProjectID.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QMenu;

namespace corvane::ui {

class ThemeModel;
class UserProjects;
class RunLookup;
class RunViews;

// The "Theme" submenu: sets or clears the terminal theme chosen at one level (a session, a
// folder or a user project), listing the entry that clears it, naming the theme that would then
// apply, and every theme of the library. It keeps no state; the library is read when it opens.
namespace ThemeMenu {

struct SessionScope {
    SessionSummary session;
};
struct ProjectScope {
    ProjectKey folder;
    std::string name;
};
struct UserProjectScope {
    UserProjectID project;
    std::string name;
};
using Scope = std::variant<SessionScope, ProjectScope, UserProjectScope>;

// One line of the submenu: a theme (or the inherited entry, whose value is none) or a divider.
struct Entry {
    enum class Kind { theme, divider, editThemes };
    Kind kind = Kind::theme;
    std::string title{};
    std::optional<ThemeID> value{};
    bool isChecked = false;
    bool isEnabled = true;
    bool operator==(const Entry &) const = default;
};

// The name of a loaded user project, none when the window has not loaded it.
using ProjectName = std::function<std::optional<std::string>(const UserProjectID &)>;

// The theme chosen at the scope's own level, as stored; none when nothing is chosen there.
std::optional<ThemeID> explicitTheme(const Scope &scope, const ThemeLibrary &library);
// The text of the entry that clears the scope's choice.
std::string inheritedTitle(const Scope &scope, const ThemeLibrary &library, bool systemIsDark,
                           const ProjectName &projectName);
// The submenu's lines: the inherited entry, a divider, every theme, a divider, "Edit Themes…"
// (enabled when the window can open the place where themes are edited).
std::vector<Entry> entries(const Scope &scope, const ThemeLibrary &library, bool systemIsDark,
                           const ProjectName &projectName, bool canEditThemes = false);

// What the submenu reads and sets: the runner's views (the theme library) and lookup (the keys
// sessions run under), the projects whose names it shows, and the opening of the settings
// window on a tab (absent where there is none). All outlive the window; without a runner there
// is no theme library.
struct Services {
    const RunViews *views = nullptr;
    const RunLookup *lookup = nullptr;
    const UserProjects *projects = nullptr;
    std::function<void(const std::string &tab)> showSettings{};
};

// The window's theme model: none without a runner or a theme library.
ThemeModel *themes(const Services &services);
// Stores the choice at the scope's level; none clears it. A session's choice is also kept under
// the key it runs under, so that a resumed run takes it at once.
void set(const Services &services, const Scope &scope, const std::optional<ThemeID> &theme);
// The lines as they would show now for the window; empty when the window has no theme model.
std::vector<Entry> entries(const Services &services, const Scope &scope);
// Adds the "Theme" submenu to `menu`, unless the window has no theme model.
void add(QMenu &menu, const Services &services, const Scope &scope);
// Fills `menu` itself with the lines; a choice made once the runner's views are gone does
// nothing.
void fill(QMenu &menu, const Services &services, const Scope &scope);

} // namespace ThemeMenu
} // namespace corvane::ui
