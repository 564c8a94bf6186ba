#pragma once

#include <QIcon>

#include <string>

namespace corvane::ui {

class FileNode;

// Files' icons from their names alone (the desktop's icon for the type, by extension), so that no
// icon ever waits on the disk. Each kind is looked up once per process and shared: "/folder" for
// folders, the lower-cased extension for files, "link:" and one of those for a symbolic link's
// icon, which carries a link badge. Main thread only.
struct FileIcons {
    FileIcons() = delete;

    // A file by its name: the style's plain file icon when the theme has none for its type.
    static QIcon forFile(const std::string &name);
    // A listed entry: the folder icon for a folder (whatever its name), a badge for a link.
    static QIcon forNode(const FileNode &node);
    static QIcon icon(bool isDirectory, const std::string &extension);
    // The part after the last "." of the last component; empty without one.
    static std::string extensionOf(const std::string &name);
};

} // namespace corvane::ui
