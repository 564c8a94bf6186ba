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
    struct Failed {
        FileKey group;
        Editor tab;
    };
    std::vector<Failed> failed;
    for (const auto &[group, tabs] : editors_)
        for (const Editor &tab : tabs.files)
            // A tab not read yet is read when it is shown.
            if (tab.location.machine == machine && tab.isFailure() && !unread.contains(tab.id))
                failed.push_back({group, tab});
    for (const Failed &one : failed) {
        // A new id: every view of the failed tab shows the tab loading afresh.
        Editor fresh{Uuid::random(),       one.tab.location,     one.tab.url,
                     EditorTab::Loading{}, one.tab.showsPreview, one.tab.fileKey};
        if (editors_.contains(one.group))
            editGroup(one.group, [&](Tabs &tabs) { tabs.replace(one.tab.id, fresh); });
        if (finders_->lineRequest() && finders_->lineRequest()->editor == one.tab.id)
            finders_->dropLineRequest();
        load(fresh, false);
    }
}

void WorkspaceFiles::forgetMachine(const MachineID &machine) {
    if (comparing_ && comparing_->id().machine == machine)
        setComparing(nullptr);
    std::vector<std::pair<FileKey, Uuid>> closing;
    for (const auto &[group, tabs] : editors_)
        for (const Editor &tab : tabs.files)
            if (tab.location.machine == machine)
                closing.emplace_back(group, tab.id);
    for (const auto &[group, id] : closing)
        removeTab(id, group, false);
    for (auto entry = trees.begin(); entry != trees.end();) {
        if (entry->first.machine == machine) {
            entry->second->stopWatching();
            entry = trees.erase(entry);
        } else {
            ++entry;
        }
    }
    if (tree_ && tree_->location().machine == machine) {
        tree_->stopWatching();
        setTree(nullptr);
    }
    std::erase_if(restoredFiles, [&](const auto &entry) { return entry.first.machine == machine; });
    std::erase_if(restoredExpansion,
                  [&](const auto &entry) { return entry.first.machine == machine; });
    if (services_)
        services_->buffers().forgetFiles(machine);
    stateChanged();
}

} // namespace corvane::ui
