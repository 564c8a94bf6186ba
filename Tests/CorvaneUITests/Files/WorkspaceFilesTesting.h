#pragma once

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane::ui {

// What a workspace keeps waiting for its roots, for tests to seed and read.
class WorkspaceFilesTesting {
public:
    static std::map<FileKey, std::shared_ptr<FileTreeModel>> &trees(WorkspaceFiles &files) {
        return files.trees_;
    }
    static std::map<FileKey, WorkspaceFiles::RestoredTabs> &restoredFiles(WorkspaceFiles &files) {
        return files.restoredFiles_;
    }
    static std::map<FileKey, std::pair<FileLocation, std::vector<std::string>>> &
    restoredExpansion(WorkspaceFiles &files) {
        return files.restoredExpansion_;
    }
};

} // namespace corvane::ui
