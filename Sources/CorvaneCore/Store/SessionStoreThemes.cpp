/*
 * Stores custom themes and the theme choices of sessions, folders and the app, and loads them all,
 * along with those of user projects, into one ThemeLibrary. Loading puts up with bad data: an
 * unreadable row is skipped and an unreadable app choice becomes the default, so one broken entry
 * does not cost the user the rest. An empty theme passed to a setter clears the choice but keeps
 * the row, which is why the loaders filter on theme_id IS NOT NULL.
 */
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/UserRecordSteps.h"

#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/StoredText.h"

#include "model/Json.h"
#include "model/Log.h"

#include <chrono>
#include <exception>
#include <string>
#include <utility>

namespace corvane::core {

namespace {

using storedText::textOf;

// appChoice and setAppThemeChoice share this key of ui_state. Changing it would leave a stored
// choice unread and bring back the default.
constexpr std::string_view themeChoiceKey = "theme.choice";

std::optional<std::string> idText(const std::optional<ThemeID> &theme) {
    if (theme)
        return theme->rawValue();
    return std::nullopt;
}

// Themes come in the order of their first save, with the id settling ties so that the order is
// stable.
std::vector<TerminalTheme> customThemes(SQLiteConnection &db) {
    std::vector<TerminalTheme> themes;
    for (const auto &row : db.fetchAll("SELECT json FROM themes ORDER BY created_at, id")) {
        try {
            if (auto text = textOf(row.value(0))) {
                themes.push_back(TerminalTheme::fromJson(json::parse(*text)));
                continue;
            }
        } catch (const std::exception &) {
        }
        // Reached both when the text is missing and when parsing throws, since the empty catch
        // falls through to here. A decoded theme has already continued with the next row.
        Log::store().error("a stored theme would not decode and was skipped");
    }
    return themes;
}

// Rows whose key does not parse are passed over without a log entry, unlike broken themes.
ThemeLibrary::SessionThemes sessionThemes(SQLiteConnection &db) {
    ThemeLibrary::SessionThemes themes;
    for (const auto &row :
         db.fetchAll("SELECT session_key, theme_id FROM session_user WHERE theme_id IS NOT NULL")) {
        auto keyText = textOf(row.value("session_key"));
        auto theme = textOf(row.value("theme_id"));
        auto key = keyText ? SessionKey::fromRawValue(*keyText) : std::nullopt;
        if (key && theme)
            themes.insert_or_assign(*key, ThemeID(*theme));
    }
    return themes;
}

// Folder choices are written as the caller keys them; a path on this computer is read back in
// its canonical form (no trailing "/"), a remote computer's path as it was stored.
ThemeLibrary::ProjectThemes projectThemes(SQLiteConnection &db) {
    ThemeLibrary::ProjectThemes themes;
    for (const auto &row :
         db.fetchAll("SELECT path, theme_id FROM project_user WHERE theme_id IS NOT NULL")) {
        auto path = textOf(row.value(0));
        auto theme = textOf(row.value(1));
        auto key = path ? ProjectKey::fromRawValue(*path) : std::nullopt;
        if (!key || !theme)
            continue;
        // Appending "" gives the path a trailing separator if it has none: "/a/b" and "/a/b/" both
        // become "/a/b/" before canonical sees them, so both spellings end under one key.
        if (key->isLocal()) {
            key = ProjectKey::withCanonicalPath(
                std::nullopt, ProjectKey::canonical(std::filesystem::path(key->path()) / ""));
        }
        // Rows that come to the same key overwrite each other, and the one read last stays. The
        // setter for folders builds its key with the same projectKey function.
        themes.insert_or_assign(ThemeLibrary::projectKey(*key), ThemeID(*theme));
    }
    return themes;
}

ThemeLibrary::UserProjectThemes userProjectThemes(SQLiteConnection &db) {
    ThemeLibrary::UserProjectThemes themes;
    for (const auto &row :
         db.fetchAll("SELECT id, theme_id FROM user_projects WHERE theme_id IS NOT NULL")) {
        auto id = textOf(row.value(0));
        auto theme = textOf(row.value(1));
        if (id && theme)
            themes.insert_or_assign(UserProjectID(*id), ThemeID(*theme));
    }
    return themes;
}

// A missing or unreadable choice is the default one.
ThemeChoice appChoice(SQLiteConnection &db) {
    auto text =
        db.fetchValue<std::string>("SELECT json FROM ui_state WHERE key = ?", themeChoiceKey);
    if (!text)
        return ThemeChoice::systemDefault();
    try {
        return ThemeChoice::fromJson(json::parse(*text));
    } catch (const std::exception &) {
        return ThemeChoice::systemDefault();
    }
}

} // namespace

// All five parts are read in one block on one connection and are then moved into the library.
ThemeLibrary SQLiteSessionStore::themeLibrary() const {
    return database_.writer.read([](SQLiteConnection &db) {
        auto custom = customThemes(db);
        auto sessions = sessionThemes(db);
        auto projects = projectThemes(db);
        auto userProjects = userProjectThemes(db);
        auto choice = appChoice(db);
        return ThemeLibrary(std::move(custom), std::move(choice), std::move(sessions),
                            std::move(projects), std::move(userProjects));
    });
}

void SQLiteSessionStore::saveTheme(const TerminalTheme &theme) const {
    // Refused before the database is touched, so the themes table gets no row under a built-in id
    // from here.
    if (theme.id.isBuiltIn()) {
        throw CorvaneError::databaseUnavailable(theme.id.rawValue() +
                                                " is a built-in theme and cannot be written");
    }
    const auto text = json::dump(theme.toJson());
    // The first save fixes the theme's place in the list.
    const Date savedAt = clock_->now();
    database_.writer.write([&](SQLiteConnection &db) {
        // A conflict replaces the json alone. A theme first saved at time 10 and again at 20 keeps
        // created_at 10.
        db.execute("INSERT INTO themes (id, json, created_at) VALUES (?, ?, ?)\n"
                   "ON CONFLICT(id) DO UPDATE SET json = excluded.json",
                   theme.id.rawValue(), text, savedAt);
    });
}

// The choices that name the theme are cleared in the same write block as its row, so sessions,
// folders and user projects are not left pointing at a deleted theme. Their rows stay, since they
// hold more than the theme.
void SQLiteSessionStore::deleteTheme(const ThemeID &id) const {
    database_.writer.write([&](SQLiteConnection &db) {
        const auto &text = id.rawValue();
        db.execute("DELETE FROM themes WHERE id = ?", text);
        db.execute("UPDATE session_user SET theme_id = NULL WHERE theme_id = ?", text);
        db.execute("UPDATE project_user SET theme_id = NULL WHERE theme_id = ?", text);
        db.execute("UPDATE user_projects SET theme_id = NULL WHERE theme_id = ?", text);
    });
}

// Writes the choice under each key that threadKeys returns for the session, so the whole thread
// carries one theme. The upsert covers keys that have no session_user row yet.
void SQLiteSessionStore::setTheme(const std::optional<ThemeID> &theme,
                                  const SessionKey &key) const {
    const auto text = idText(theme);
    database_.writer.write([&](SQLiteConnection &db) {
        // Prepared once and bound again for each key; bindAll must set both values before each
        // execute.
        auto upsert = db.prepare("INSERT INTO session_user (session_key, theme_id) VALUES (?, ?)\n"
                                 "ON CONFLICT(session_key) DO UPDATE SET theme_id = "
                                 "excluded.theme_id");
        for (const auto &keyText : userRecords::threadKeys(key.rawValue(), db)) {
            upsert.bindAll(keyText, text);
            upsert.execute();
        }
    });
}

// The path stored is the text from projectKey, not the raw value of the project, and the row is
// created if the folder had none.
void SQLiteSessionStore::setTheme(const std::optional<ThemeID> &theme,
                                  const ProjectKey &project) const {
    const auto text = idText(theme);
    const auto path = ThemeLibrary::projectKey(project);
    database_.writer.write([&](SQLiteConnection &db) {
        db.execute("INSERT INTO project_user (path, theme_id) VALUES (?, ?)\n"
                   "ON CONFLICT(path) DO UPDATE SET theme_id = excluded.theme_id",
                   path, text);
    });
}

// The app has a single choice, so each call overwrites the one row.
void SQLiteSessionStore::setAppThemeChoice(const ThemeChoice &choice) const {
    const auto text = json::dump(choice.toJson());
    database_.writer.write([&](SQLiteConnection &db) {
        db.execute("INSERT INTO ui_state (key, json) VALUES (?, ?)\n"
                   "ON CONFLICT(key) DO UPDATE SET json = excluded.json",
                   themeChoiceKey, text);
    });
}

} // namespace corvane::core
