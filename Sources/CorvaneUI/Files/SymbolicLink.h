#pragma once

#include <string>
#include <vector>

namespace corvane::ui {

// How the file panel words where a symbolic link on this computer points. Pure text work: the
// resolving happens where the folder is listed, off the main thread.
struct SymbolicLink {
    SymbolicLink() = delete;

    // `resolved`: the link's path with every link resolved. `roots`: the tree's root keys, its
    // canonical form first, so that a root reached through a link still gives relative paths.
    // `homeKey`: the canonical home folder. Inside a root: the path relative to it; the home
    // itself: "~"; under home: "~/…"; anything else: the resolved path. The root itself is no
    // path inside it.
    static std::string target(const std::string &resolved, const std::vector<std::string> &roots,
                              const std::string &homeKey);
    // The tooltip line: “name” is a link to target. Edits are saved to target.
    static std::string help(const std::string &name, const std::string &target);
};

} // namespace corvane::ui
