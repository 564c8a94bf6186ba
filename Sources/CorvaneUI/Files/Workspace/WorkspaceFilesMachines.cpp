// Computers coming and going under the workspace, as its root tells them: a new connection
// reads the computer's open files again, a removal takes everything of the computer out.
#include "CorvaneUI/Files/Buffers/BufferStore.h"
#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

namespace corvane::ui {

void WorkspaceFiles::readOpenFilesAgain(const MachineID &machine) {
    if (services_)
        services_->buffers().checkFiles(machine);
    editorTabs_->readFailedAgain(machine);
}

void WorkspaceFiles::forgetMachine(const MachineID &machine) {
    editorTabs_->closeAllOn(machine);
    for (auto entry = trees_.begin(); entry != trees_.end();) {
        if (entry->first.machine == machine) {
            entry->second->stopWatching();
            entry = trees_.erase(entry);
        } else {
            ++entry;
        }
    }
    if (tree_ && tree_->location().machine == machine) {
        tree_->stopWatching();
        setTree(nullptr);
    }
    std::erase_if(restoredFiles_,
                  [&](const auto &entry) { return entry.first.machine == machine; });
    std::erase_if(restoredExpansion_,
                  [&](const auto &entry) { return entry.first.machine == machine; });
    if (services_)
        services_->buffers().forgetFiles(machine);
    stateChanged();
}

} // namespace corvane::ui
