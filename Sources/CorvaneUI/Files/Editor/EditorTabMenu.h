#pragma once

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include <string>
#include <vector>

namespace corvane::ui {

// The context menu of an editor tab: which items it shows, which act, and what each does.
struct EditorTabMenu {
    EditorTabMenu() = delete;

    enum class Action { close, closeOthers, revealInPanel, revealExternally, copyPath, mention };
    struct Item {
        // None for a separator.
        std::optional<Action> action;
        std::string title;
        bool enabled = true;
        bool operator==(const Item &) const = default;
    };

    static std::vector<Item> items(const WorkspaceFiles &files, const EditorTab &tab);
    static void perform(WorkspaceFiles &files, const EditorTab &tab, Action action);
};

} // namespace corvane::ui
