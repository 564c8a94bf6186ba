/*
 * Builds an editor tab's context menu as plain values and carries out the action picked from it.
 * `items` asks the workspace which entries apply to the tab, and `perform` turns an `Action` into
 * calls on a workspace. A separator has no action, so it gives `perform` nothing to run.
 */
#include "CorvaneUI/Files/Editor/EditorTabMenu.h"

namespace corvane::ui {

std::vector<EditorTabMenu::Item> EditorTabMenu::items(const WorkspaceFiles &files,
                                                      const EditorTab &tab) {
    std::vector<Item> items{
        {Action::close, "Close Tab", true},
        {Action::closeOthers, "Close Other Tabs", files.canCloseOtherTabs(tab.id)},
        {std::nullopt, {}, true},
        {Action::revealInPanel, "Reveal in File Panel", files.isOnRootsFileSystem(tab)}};
    if (tab.machine())
        items.push_back({Action::copyPath, "Copy Path", true});
    else
        items.push_back({Action::revealExternally, "Reveal in the file manager", true});
    // `mentionTarget` is tested for being set before it is called; an unset one ends the condition
    // there and the item is left out.
    if (files.mentionTarget && files.mentionTarget() && !tab.isFailure() &&
        files.isOnRootsFileSystem(tab))
        items.push_back({Action::mention, "Mention in Session", true});
    return items;
}

void EditorTabMenu::perform(WorkspaceFiles &files, const EditorTab &tab, Action action) {
    // The tab may go while the menu acts: work on copies.
    const Uuid id = tab.id;
    const std::filesystem::path url = tab.url;
    const std::string path = tab.location.path;
    switch (action) {
    case Action::close:
        files.closeTab(id);
        break;
    case Action::closeOthers:
        files.closeOtherTabs(id);
        break;
    case Action::revealInPanel:
        files.selectTab(id, false);
        files.setPanelVisible(true);
        files.requestReveal();
        files.setWantsPanelFocus(true);
        break;
    case Action::revealExternally:
        // The hook may be unset, in which case choosing the item does nothing; `copyToPasteboard`
        // is treated the same way.
        if (files.revealExternally)
            files.revealExternally(url);
        break;
    case Action::copyPath:
        if (files.copyToPasteboard)
            files.copyToPasteboard(path);
        break;
    case Action::mention:
        detach(files.mention({url}), "mentioning a tab's file");
        break;
    }
}

} // namespace corvane::ui
