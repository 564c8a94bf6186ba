#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::ui {

// The desktop entry the desktop would open a file with, named by its desktop id (such as
// "org.gnome.TextEditor.desktop"), as `xdg-mime query default` names it for the file's type. Read
// from the files themselves, never through a shell: the MIME type from the MIME database, then
// the "mimeapps.list" files of the XDG config and data folders (the desktop's own first), and
// where they name no installed entry, the entries whose MimeType= lists the type. The type's
// aliases and then its parent types are tried after it, as the desktop's opener does. Nothing
// is cached: each answer reads the disk. Any thread.
class DefaultApplication {
public:
    // Where the lists and the entries are, most important first.
    struct Places {
        std::vector<std::filesystem::path> configDirs;
        std::vector<std::filesystem::path> dataDirs;
        // The desktops named by XDG_CURRENT_DESKTOP, lower-cased, for "<desktop>-mimeapps.list".
        std::vector<std::string> desktops;

        // The XDG variables of the environment, with their defaults below the home folder and
        // in /etc/xdg, /usr/local/share and /usr/share.
        static Places of(const std::map<std::string, std::string> &environment,
                         const std::filesystem::path &home);
    };

    explicit DefaultApplication(Places places);

    // The desktop id for the file, absent when no installed entry opens its type.
    std::optional<std::string> forFile(const std::filesystem::path &file) const;
    // The desktop id for the first of the types that has one: a default before any association.
    std::optional<std::string> forTypes(const std::vector<std::string> &types) const;

    // What a desktop entry says of itself.
    struct Entry {
        bool hidden = false;
        // Lower-cased.
        std::vector<std::string> types;
    };

private:
    struct Lists;
    Lists readLists() const;
    // The entry's file, absent when the id names none or the entry is hidden.
    std::optional<std::filesystem::path> installed(const std::string &id) const;
    std::vector<std::pair<std::string, Entry>> installedEntries() const;

    Places places_;
};

} // namespace corvane::ui
