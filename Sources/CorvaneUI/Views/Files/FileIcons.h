#pragma once

#include <QIcon>

#include <string>

namespace corvane::ui {

// A file's icon from its name alone (the desktop's icon for its type, by extension), so that no
// icon ever waits on the disk; the style's plain file icon when the theme has none.
struct FileIcons {
    FileIcons() = delete;

    static QIcon forFile(const std::string &name);
};

} // namespace corvane::ui
