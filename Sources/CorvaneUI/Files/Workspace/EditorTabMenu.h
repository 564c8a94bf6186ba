#pragma once

#include "CorvaneUI/Files/Workspace/EditorTabs.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// The context menu of an editor tab: which items it shows, which act, and what each does. Acts on
// the tabs itself and on the rest of the workspace through the hooks of `Workspace`.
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

    // What the menu asks of the workspace beyond the tabs. Each may be empty.
    struct Workspace {
        // A session in front can take a mention now.
        std::function<bool()> canMention;
        // Shows the file panel, revealing the front tab's file, with the keyboard.
        std::function<void()> showInPanel;
        // Shows a file of this computer in the file manager.
        std::function<void(const std::filesystem::path &url)> revealExternally;
        // Puts a path on the pasteboard.
        std::function<void(const std::string &path)> copyPath;
        // Types the mention of files into the session in front.
        std::function<QCoro::Task<bool>(std::vector<std::filesystem::path> files)> mention;
    };

    static std::vector<Item> items(const EditorTabs &tabs, const Workspace &workspace,
                                   const EditorTab &tab);
    static void perform(EditorTabs &tabs, const Workspace &workspace, const EditorTab &tab,
                        Action action);
};

} // namespace corvane::ui
