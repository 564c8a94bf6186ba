/*
 * Stores theme assignments as ids and turns them into themes only at lookup. A lookup goes from a
 * key to an id in one of the maps, then from that id to a preset or custom theme. An id that
 * matches neither counts as no assignment, so the search moves on to the next level. The app
 * choice ends the search and yields a theme in every case. Equality and the hash cover the same
 * five members, so a change to one has to be weighed against the other.
 */
#include "model/ThemeLibrary.h"

#include "model/Hashing.h"

#include <algorithm>

namespace corvane {

namespace {

// Matches on the assigned id, not the key, so an id assigned under several keys goes from all of
// them in one pass.
template <typename Map> void eraseValue(Map &map, const ThemeID &id) {
    std::erase_if(map, [&](const auto &entry) { return entry.second == id; });
}

template <typename Map> std::optional<ThemeID> lookUp(const Map &map, const auto &key) {
    auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

// The entries of an unordered map come in no particular order, so they are summed.
template <typename Map, typename KeyHash>
void hashMap(std::size_t &seed, const Map &map, KeyHash keyHash) {
    std::size_t sum = 0;
    for (const auto &[key, value] : map) {
        // Each entry starts from its own key's hash, which ties the value to the key: {a: x, b: y}
        // and {a: y, b: x} put different pairs into the sum.
        std::size_t entry = keyHash(key);
        hashCombine(entry, value);
        sum += entry;
    }
    hashCombine(seed, map.size());
    hashCombine(seed, sum);
}

} // namespace

ThemeLibrary::ThemeLibrary(std::vector<TerminalTheme> custom, ThemeChoice appChoice,
                           SessionThemes sessions, ProjectThemes projects,
                           UserProjectThemes userProjects)
    : custom(std::move(custom)), appChoice(std::move(appChoice)), sessions(std::move(sessions)),
      userProjects(std::move(userProjects)), projects_(std::move(projects)) {}

void ThemeLibrary::setTheme(const std::optional<ThemeID> &theme, const ProjectKey &folder) {
    std::string key = projectKey(folder);
    if (theme) {
        // Over an existing key only the id is replaced; the stored key keeps its spelling, since
        // canonically equivalent texts count as one key.
        projects_.insert_or_assign(std::move(key), *theme);
    } else {
        projects_.erase(key);
    }
}

// The id is not tested for being a preset's: given one, the preset stays but the assignments to it
// are dropped.
void ThemeLibrary::forget(const ThemeID &id) {
    std::erase_if(custom, [&](const TerminalTheme &theme) { return theme.id == id; });
    eraseValue(sessions, id);
    eraseValue(projects_, id);
    eraseValue(userProjects, id);
}

std::vector<TerminalTheme> ThemeLibrary::all() const {
    std::vector<TerminalTheme> themes = TerminalTheme::presets();
    themes.insert(themes.end(), custom.begin(), custom.end());
    return themes;
}

std::optional<TerminalTheme> ThemeLibrary::theme(const ThemeID &id) const {
    if (auto preset = TerminalTheme::preset(id))
        return preset;
    for (const TerminalTheme &theme : custom) {
        if (theme.id == id)
            return theme;
    }
    return std::nullopt;
}

std::optional<TerminalTheme> ThemeLibrary::themeOf(const std::optional<ThemeID> &id) const {
    if (!id)
        return std::nullopt;
    return theme(*id);
}

std::optional<ThemeID> ThemeLibrary::explicitTheme(const SessionKey &session) const {
    return lookUp(sessions, session);
}

std::optional<ThemeID> ThemeLibrary::explicitTheme(const ProjectKey &folder) const {
    return lookUp(projects_, projectKey(folder));
}

std::optional<ThemeLibrary::UserProjectTheme>
ThemeLibrary::userProjectTheme(const std::vector<UserProjectID> &projects) const {
    // The caller's order decides, as the map has none. With projects A and B, where A's id matches
    // no theme and B's does, the result is B with its theme.
    for (const UserProjectID &project : projects) {
        if (auto found = themeOf(lookUp(userProjects, project))) {
            return UserProjectTheme{project, std::move(*found)};
        }
    }
    return std::nullopt;
}

TerminalTheme ThemeLibrary::resolve(const ThemeChoice &choice, bool systemIsDark) const {
    const ThemeID *id = nullptr;
    if (const auto *match = std::get_if<ThemeChoice::MatchSystem>(&choice.value())) {
        id = systemIsDark ? &match->dark : &match->light;
    } else {
        // Throws if the choice holds neither alternative, so a new kind of choice needs a branch
        // of its own here.
        id = &std::get<ThemeChoice::Fixed>(choice.value()).id;
    }
    if (auto found = theme(*id))
        return std::move(*found);
    return systemIsDark ? TerminalTheme::corvaneDark() : TerminalTheme::corvaneLight();
}

TerminalTheme ThemeLibrary::resolve(const std::optional<SessionKey> &session,
                                    const std::vector<UserProjectID> &userProjects,
                                    const std::optional<ProjectKey> &project,
                                    const std::optional<ProjectKey> &parentProject,
                                    bool systemIsDark) const {
    if (session) {
        if (auto found = themeOf(explicitTheme(*session)))
            return std::move(*found);
    }
    if (auto found = userProjectTheme(userProjects))
        return std::move(found->theme);
    // Pointers keep the optionals from being copied, and their order lets the folder win over its
    // parent.
    for (const auto *folder : {&project, &parentProject}) {
        if (*folder) {
            if (auto found = themeOf(explicitTheme(**folder)))
                return std::move(*found);
        }
    }
    return resolve(appChoice, systemIsDark);
}

bool ThemeLibrary::operator==(const ThemeLibrary &other) const {
    return custom == other.custom && appChoice == other.appChoice && sessions == other.sessions &&
           projects_ == other.projects_ && userProjects == other.userProjects;
}

} // namespace corvane

std::size_t
std::hash<corvane::ThemeLibrary>::operator()(const corvane::ThemeLibrary &library) const noexcept {
    using namespace corvane;
    std::size_t seed = 0;
    hashCombine(seed, library.custom.size());
    for (const TerminalTheme &theme : library.custom)
        hashCombine(seed, theme);
    hashCombine(seed, library.appChoice);
    hashMap(seed, library.sessions, std::hash<SessionKey>{});
    // The hash is the map's own, so keys that the map treats as one add the same amount.
    hashMap(seed, library.projects(), CanonicalTextHash{});
    hashMap(seed, library.userProjects, std::hash<UserProjectID>{});
    return seed;
}
