#pragma once

#include "model/ProjectKey.h"
#include "model/SessionKey.h"
#include "model/TerminalTheme.h"
#include "model/ThemeChoice.h"
#include "model/ThemeID.h"
#include "model/Unicode.h"
#include "model/UserProjectID.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

// Folder key texts compare as texts do everywhere else: by canonical equivalence.
struct CanonicalTextHash {
    std::size_t operator()(std::string_view text) const { return unicode::canonicalHash(text); }
};
struct CanonicalTextEqual {
    bool operator()(std::string_view a, std::string_view b) const {
        return unicode::canonicallyEqual(a, b);
    }
};

// The user's own themes, the application's choice and the themes assigned to conversations,
// folders and user projects, with the order in which a terminal's theme is looked up.
// Assignments may name themes that no longer exist; lookups pass over them.
class ThemeLibrary {
public:
    using SessionThemes = std::unordered_map<SessionKey, ThemeID>;
    using ProjectThemes =
        std::unordered_map<std::string, ThemeID, CanonicalTextHash, CanonicalTextEqual>;
    using UserProjectThemes = std::unordered_map<UserProjectID, ThemeID>;

    struct UserProjectTheme {
        UserProjectID project;
        TerminalTheme theme;
        bool operator==(const UserProjectTheme &) const = default;
    };

    // Never built-in themes: those come from the presets.
    std::vector<TerminalTheme> custom;
    ThemeChoice appChoice;
    SessionThemes sessions;
    UserProjectThemes userProjects;

    ThemeLibrary(std::vector<TerminalTheme> custom, ThemeChoice appChoice, SessionThemes sessions,
                 ProjectThemes projects, UserProjectThemes userProjects);

    // Keyed by folder key text; changed only through setTheme and forget.
    const ProjectThemes &projects() const { return projects_; }

    // The folder's key text, as `projects` is keyed.
    static std::string projectKey(const ProjectKey &folder) { return folder.rawValue(); }

    // No theme removes the folder's assignment.
    void setTheme(const std::optional<ThemeID> &theme, const ProjectKey &folder);
    // Drops the custom theme with this id and every assignment naming it; the app choice stays,
    // and falls back to a default theme when it names the id.
    void forget(const ThemeID &id);

    // The built-in themes in their order, then the custom ones.
    std::vector<TerminalTheme> all() const;
    // The first theme of `all` with this id; a built-in theme shadows a custom one.
    std::optional<TerminalTheme> theme(const ThemeID &id) const;

    // The assigned ids as stored, whether or not a theme has them.
    std::optional<ThemeID> explicitTheme(const SessionKey &session) const;
    std::optional<ThemeID> explicitTheme(const ProjectKey &folder) const;

    // The first of the user projects, in the given order, whose assignment names an existing
    // theme.
    std::optional<UserProjectTheme>
    userProjectTheme(const std::vector<UserProjectID> &projects) const;

    // The chosen theme for the appearance, or the default dark or light theme when the choice
    // names a theme that does not exist.
    TerminalTheme resolve(const ThemeChoice &choice, bool systemIsDark) const;

    // The conversation's own theme, then its user projects', its folder's, the folder of the
    // repository a work tree belongs to, and at last the app choice.
    TerminalTheme resolve(const std::optional<SessionKey> &session,
                          const std::vector<UserProjectID> &userProjects,
                          const std::optional<ProjectKey> &project,
                          const std::optional<ProjectKey> &parentProject, bool systemIsDark) const;

    bool operator==(const ThemeLibrary &other) const;

private:
    std::optional<TerminalTheme> themeOf(const std::optional<ThemeID> &id) const;

    ProjectThemes projects_;
};

} // namespace corvane

template <> struct std::hash<corvane::ThemeLibrary> {
    std::size_t operator()(const corvane::ThemeLibrary &library) const noexcept;
};
