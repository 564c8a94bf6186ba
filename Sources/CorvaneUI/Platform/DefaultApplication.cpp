/*
 * Finds the desktop id of the application that opens a file, following the desktop's MIME lists
 * and installed entries. A file's type is widened to its aliases and ancestors, and these are
 * matched first against the default applications and then against the associations. The order of
 * the folders carries the precedence: config folders come before data folders, and the user's own
 * before the system's. Lists and entries are read from disk again for each query, so nothing is
 * cached between calls and a change on disk is seen by the next one.
 */
#include "CorvaneUI/Platform/DefaultApplication.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>

namespace corvane::ui {

namespace {

// Lists and entries are a few kilobytes; a larger file is read this far and no further.
constexpr std::size_t listReadLimit = 1 << 20;

std::string lowerCased(std::string text) {
    // The parameter is an unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string_view withoutBlanks(std::string_view text) {
    // The carriage return counts as a blank, so files with Windows line ends read the same. Line
    // feeds need no mention, since the lines are already split at them.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "a.desktop; b.desktop;" gives two items, as the empty piece after the last semicolon is dropped.
std::vector<std::string> splitList(std::string_view value) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // A start equal to the size is still a valid, empty piece. The step after it sets start to
    // size + 1, which ends the loop.
    while (start <= value.size()) {
        const auto end = std::min(value.find(';', start), value.size());
        if (const auto item = withoutBlanks(value.substr(start, end - start)); !item.empty())
            items.emplace_back(item);
        start = end + 1;
    }
    return items;
}

// A key file's groups, each a map of keys to their values; a key given twice keeps the last.
using KeyFile = std::map<std::string, std::map<std::string, std::string>>;

// Empty only when the file can't be opened; a file without usable lines gives an empty map. Values
// are kept as written, with no escapes resolved.
std::optional<KeyFile> readKeyFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(listReadLimit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // The buffer was sized for the limit, so it is cut to the bytes that were really read.
    // Otherwise the zero bytes after them would be parsed as text.
    text.resize(static_cast<std::size_t>(in.gcount()));
    KeyFile groups;
    std::string group;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        const std::string_view line =
            withoutBlanks(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // A header without its closing bracket clears the group, so the lines below it are
            // skipped instead of being added to the group before.
            group = line.back() == ']' ? std::string(line.substr(1, line.size() - 2)) : "";
            continue;
        }
        // Only the first equals sign separates, so "Name=a=b" has the value "a=b".
        const auto equals = line.find('=');
        if (group.empty() || equals == std::string_view::npos)
            continue;
        // A group that appears twice is merged into one.
        groups[group][std::string(withoutBlanks(line.substr(0, equals)))] =
            std::string(withoutBlanks(line.substr(equals + 1)));
    }
    return groups;
}

// A desktop id names a file below an "applications" folder: no folder parts, no way up.
bool isDesktopID(const std::string &id) {
    // ".desktop" alone is 8 characters long, so more than 8 means there is a name before it.
    return id.size() > 8 && id.ends_with(".desktop") && id.find('/') == std::string::npos &&
           id.front() != '.';
}

// A file that can't be read, or that lacks the "Desktop Entry" group, gives an entry as
// default-constructed, with no types filled in.
DefaultApplication::Entry readEntry(const std::filesystem::path &file) {
    DefaultApplication::Entry entry;
    const auto keys = readKeyFile(file);
    if (!keys)
        return entry;
    const auto group = keys->find("Desktop Entry");
    if (group == keys->end())
        return entry;
    if (const auto hidden = group->second.find("Hidden"); hidden != group->second.end())
        entry.hidden = hidden->second == "true";
    if (const auto types = group->second.find("MimeType"); types != group->second.end())
        for (std::string &type : splitList(types->second))
            entry.types.push_back(lowerCased(std::move(type)));
    return entry;
}

// The entry of a desktop id in one "applications" folder: "a-b.desktop" may also be
// "a/b.desktop".
std::optional<std::filesystem::path> findEntry(const std::filesystem::path &folder,
                                               const std::string &id) {
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / id, error))
        return folder / id;
    // For "a-b-c.desktop" this looks for "b-c.desktop" in the folder "a", then for "c.desktop" in
    // "a-b". Each call passes on a shorter id, and an id without a dash ends the search.
    for (auto dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1))
        if (std::filesystem::is_directory(folder / id.substr(0, dash), error))
            if (auto found = findEntry(folder / id.substr(0, dash), id.substr(dash + 1)))
                return found;
    return std::nullopt;
}

// The desktop ids of one "applications" folder and its subfolders, with their files, by id.
std::map<std::string, std::filesystem::path> entriesIn(const std::filesystem::path &folder) {
    std::map<std::string, std::filesystem::path> entries;
    std::error_code error;
    auto walk = std::filesystem::recursive_directory_iterator(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    // With the error code a missing folder ends the loop before its first step instead of
    // throwing, and a failing step ends it with the entries found so far.
    for (auto it = std::filesystem::begin(walk); !error && it != std::filesystem::end(walk);
         it.increment(error)) {
        if (!it->is_regular_file(error) || it->path().extension() != ".desktop")
            continue;
        // The reverse of findEntry: "a/b.desktop" below the folder gets the id "a-b.desktop". If a
        // file of that very name exists too, the one met first stays.
        std::string id = it->path().lexically_relative(folder).string();
        std::replace(id.begin(), id.end(), '/', '-');
        entries.emplace(std::move(id), it->path());
    }
    return entries;
}

bool isListed(const std::vector<std::string> &items, const std::string &item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Splits a colon-separated variable into folders. The fallback applies when it is unset, empty or
// without a single absolute path; "share:/opt/share:" gives only "/opt/share".
std::vector<std::filesystem::path> dirsOf(const std::map<std::string, std::string> &environment,
                                          const char *variable,
                                          std::vector<std::filesystem::path> fallback) {
    const auto found = environment.find(variable);
    if (found == environment.end() || found->second.empty())
        return fallback;
    std::vector<std::filesystem::path> dirs;
    std::size_t start = 0;
    const std::string &value = found->second;
    while (start <= value.size()) {
        const auto end = std::min(value.find(':', start), value.size());
        // Relative entries are invalid and ignored, as the base-directory rules say.
        if (const auto dir = value.substr(start, end - start); dir.starts_with('/'))
            dirs.emplace_back(dir);
        start = end + 1;
    }
    return dirs.empty() ? fallback : dirs;
}

} // namespace

// The groups of one list file, by MIME type.
struct DefaultApplication::Lists {
    struct File {
        std::map<std::string, std::vector<std::string>> defaults, added, removed;
    };
    // The order is the precedence, with the strongest file first.
    std::vector<File> files;
};

DefaultApplication::Places
DefaultApplication::Places::of(const std::map<std::string, std::string> &environment,
                               const std::filesystem::path &home) {
    Places places;
    places.configDirs = dirsOf(environment, "XDG_CONFIG_HOME", {home / ".config"});
    // The variable names one folder, but dirsOf splits it at colons, so only the first is kept.
    // The list is never empty here because the fallback has one folder, so resizing only cuts.
    places.configDirs.resize(1);
    for (auto &dir : dirsOf(environment, "XDG_CONFIG_DIRS", {"/etc/xdg"}))
        places.configDirs.push_back(std::move(dir));
    places.dataDirs = dirsOf(environment, "XDG_DATA_HOME", {home / ".local" / "share"});
    places.dataDirs.resize(1);
    for (auto &dir : dirsOf(environment, "XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"}))
        places.dataDirs.push_back(std::move(dir));
    if (const auto desktops = environment.find("XDG_CURRENT_DESKTOP");
        desktops != environment.end()) {
        std::size_t start = 0;
        const std::string &value = desktops->second;
        while (start < value.size()) {
            const auto end = std::min(value.find(':', start), value.size());
            // "KDE::GNOME" gives "kde" and "gnome". The lower case is needed for the file names
            // built from them, such as "kde-mimeapps.list".
            if (end > start)
                places.desktops.push_back(lowerCased(value.substr(start, end - start)));
            start = end + 1;
        }
    }
    return places;
}

DefaultApplication::DefaultApplication(Places places) : places_(std::move(places)) {}

std::optional<std::string> DefaultApplication::forFile(const std::filesystem::path &file) const {
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(file.string()));
    if (!type.isValid())
        return std::nullopt;
    // The order matters, as forTypes prefers earlier types: the type itself, its other names, then
    // its ancestors. A C++ source file with no application of its own can so end up with the one
    // for text/plain.
    std::vector<std::string> types{type.name().toStdString()};
    for (const QString &alias : type.aliases())
        types.push_back(alias.toStdString());
    for (const QString &parent : type.allAncestors())
        types.push_back(parent.toStdString());
    return forTypes(types);
}

// Reads the lists in order of precedence. In each folder the desktop-specific lists come before
// the general one, and data folders are searched in their "applications" subfolder.
DefaultApplication::Lists DefaultApplication::readLists() const {
    std::vector<std::filesystem::path> paths;
    auto addFolder = [&](const std::filesystem::path &folder, bool legacy) {
        for (const std::string &desktop : places_.desktops)
            paths.push_back(folder / (desktop + "-mimeapps.list"));
        paths.push_back(folder / "mimeapps.list");
        // The list older desktops wrote, read as defaults.
        if (legacy)
            paths.push_back(folder / "defaults.list");
    };
    for (const auto &dir : places_.configDirs)
        addFolder(dir, false);
    for (const auto &dir : places_.dataDirs)
        addFolder(dir / "applications", true);
    Lists lists;
    for (const auto &path : paths) {
        const auto keys = readKeyFile(path);
        // Most of the candidate paths usually don't exist, and those are passed over.
        if (!keys)
            continue;
        Lists::File file;
        auto take = [&](const char *group, std::map<std::string, std::vector<std::string>> &to) {
            // Types are lower-cased here and in forTypes, so that the two match however the list
            // spells them.
            if (const auto found = keys->find(group); found != keys->end())
                for (const auto &[type, value] : found->second)
                    to[lowerCased(type)] = splitList(value);
        };
        take("Default Applications", file.defaults);
        take("Added Associations", file.added);
        take("Removed Associations", file.removed);
        lists.files.push_back(std::move(file));
    }
    return lists;
}

// The id may come straight from a list file and is about to be joined to a path, so its form is
// checked first.
std::optional<std::filesystem::path> DefaultApplication::installed(const std::string &id) const {
    if (!isDesktopID(id))
        return std::nullopt;
    // The first folder that has the id decides, a hidden entry there included: it hides the
    // entries of the folders after it.
    for (const auto &dir : places_.dataDirs)
        if (auto found = findEntry(dir / "applications", id))
            return readEntry(*found).hidden ? std::nullopt : found;
    return std::nullopt;
}

// Looks through the defaults for all types before any association. A default for text/plain
// therefore wins over an added association for the more specific type of a source file.
std::optional<std::string>
DefaultApplication::forTypes(const std::vector<std::string> &given) const {
    std::vector<std::string> types;
    // Repeated types keep their first, strongest position.
    for (const auto &type : given)
        if (!isListed(types, lowerCased(type)))
            types.push_back(lowerCased(type));
    const Lists lists = readLists();
    // The type is the outer loop: a default for the first type in the last file beats one for the
    // second type in the first file. Ids in a list are tried in turn, and those not installed are
    // skipped.
    for (const auto &type : types)
        for (const auto &file : lists.files)
            if (const auto found = file.defaults.find(type); found != file.defaults.end())
                for (const auto &id : found->second)
                    if (installed(id))
                        return id;
    // No default: the associations, the lists' before the entries' own, less those removed.
    std::optional<std::vector<std::pair<std::string, Entry>>> entries;
    for (const auto &type : types) {
        std::set<std::string> removed;
        // Removals gather as the files are walked, so a file's removal holds for later files and
        // the installed entries but not for files before it. Within one file the additions are
        // checked first: an installed id that it both adds and removes is returned, unless an
        // earlier file removed it.
        for (const auto &file : lists.files) {
            if (const auto found = file.added.find(type); found != file.added.end())
                for (const auto &id : found->second)
                    if (!removed.contains(id) && installed(id))
                        return id;
            if (const auto found = file.removed.find(type); found != file.removed.end())
                removed.insert(found->second.begin(), found->second.end());
        }
        // Collecting the entries opens every desktop file, so it is put off until the lists have
        // given nothing for a type, and then done once for all types.
        if (!entries)
            entries = installedEntries();
        // Entries come in folder order and by id within a folder, so the first match is the same
        // on each run over the same files.
        for (const auto &[id, entry] : *entries)
            if (!removed.contains(id) && isListed(entry.types, type))
                return id;
    }
    return std::nullopt;
}

// Every installed entry, the folders in their order; an id in an earlier folder hides the same
// id in a later one.
std::vector<std::pair<std::string, DefaultApplication::Entry>>
DefaultApplication::installedEntries() const {
    std::vector<std::pair<std::string, Entry>> entries;
    std::set<std::string> seen;
    for (const auto &dir : places_.dataDirs)
        for (const auto &[id, path] : entriesIn(dir / "applications")) {
            // The id is marked as seen before the entry is read, so a hidden entry is left out
            // itself and still hides those with its id in later folders.
            if (!seen.insert(id).second)
                continue;
            Entry entry = readEntry(path);
            if (!entry.hidden)
                entries.emplace_back(id, std::move(entry));
        }
    return entries;
}

} // namespace corvane::ui
