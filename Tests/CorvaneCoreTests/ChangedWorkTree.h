#pragma once

// A git work tree whose index still names files that went from the disk: what Open File's
// listings of it must leave out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace corvane::core::testing {

// How a file or folder of the work tree is renamed and removed: on disk only, as the file
// panel does, never through git.
struct WorkTreeChanges {
    std::function<void(const std::string &from, const std::string &to)> rename;
    std::function<void(const std::string &path)> remove;
};

inline void gitThere(const std::string &folder, const std::string &arguments,
                     bool mayFail = false) {
    const std::string line = "git -C '" + folder +
                             "' -c user.name=Tester -c user.email=tester@example.invalid " +
                             arguments + " >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    if (!mayFail) {
        EXPECT_EQ(status, 0) << arguments;
    }
}

inline void writeThere(const std::string &folder, const std::string &relative,
                       const std::string &text) {
    const std::filesystem::path path = std::filesystem::path(folder) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Makes a repository in `folder` whose merge stopped at two files in conflict (each in the
// index once per stage), then renames and removes on disk: a tracked file, one in conflict, a
// file renamed and a folder renamed. Answers the root-relative paths of the files there, which
// are what a listing of the folder gives (in any order).
inline std::vector<std::string> changedWorkTree(const std::string &folder,
                                                const WorkTreeChanges &changes) {
    gitThere(folder, "init -q -b main");
    for (const char *name : {"kept.txt", "gone.txt", "old name.txt", "before/inner.txt"})
        writeThere(folder, name, name);
    for (const char *name : {"both.txt", "both gone.txt"})
        writeThere(folder, name, "base\n");
    gitThere(folder, "add -A");
    gitThere(folder, "commit -q -m base");
    gitThere(folder, "checkout -q -b side");
    for (const char *name : {"both.txt", "both gone.txt"})
        writeThere(folder, name, "side\n");
    gitThere(folder, "commit -q -a -m side");
    gitThere(folder, "checkout -q main");
    for (const char *name : {"both.txt", "both gone.txt"})
        writeThere(folder, name, "main\n");
    gitThere(folder, "commit -q -a -m main");
    gitThere(folder, "merge -q --no-edit side", true);

    changes.remove(folder + "/gone.txt");
    changes.remove(folder + "/both gone.txt");
    changes.rename(folder + "/old name.txt", folder + "/new name.txt");
    changes.rename(folder + "/before", folder + "/after");
    return {"kept.txt", "both.txt", "new name.txt", "after/inner.txt"};
}

} // namespace corvane::core::testing
