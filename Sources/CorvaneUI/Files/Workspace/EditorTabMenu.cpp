/*
 * Builds the context menu of one editor tab and carries out the item picked from it. `items` reads
 * the tabs and the hooks to decide what is offered and enabled; `perform` turns the chosen action
 * into calls on the tabs or on a hook. Nothing is kept between the two, so `perform` tests each
 * hook itself before calling it.
 */
#include "CorvaneUI/Files/Workspace/EditorTabMenu.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/SystemOpener.h"

namespace corvane::ui {

std::vector<EditorTabMenu::Item>
EditorTabMenu::items(const EditorTabs &tabs, const Workspace &workspace, const EditorTab &tab) {
    std::vector<Item> items{
        {Action::close, "Close Tab", true},
        {Action::closeOthers, "Close Other Tabs", tabs.canCloseOtherTabs(tab.id)},
        {std::nullopt, {}, true},
        {Action::revealInPanel, "Reveal in File Panel", tabs.isOnRootsFileSystem(tab)}};
    // A tab with a machine offers its path as text; a file of this computer can be shown in the
    // file manager instead.
    if (tab.machine())
        items.push_back({Action::copyPath, "Copy Path", true});
    else
        items.push_back({Action::revealExternally, SystemOpener::revealTitle, true});
    if (workspace.canMention && workspace.canMention() && !tab.hasFailed() &&
        tabs.isOnRootsFileSystem(tab))
        items.push_back({Action::mention, "Mention in Session", true});
    return items;
}

void EditorTabMenu::perform(EditorTabs &tabs, const Workspace &workspace, const EditorTab &tab,
                            Action action) {
    // The tab may go while the menu acts: work on copies.
    const Uuid id = tab.id;
    const std::filesystem::path url = tab.url;
    const std::string path = tab.location.path;
    switch (action) {
    case Action::close:
        tabs.closeTab(id);
        break;
    case Action::closeOthers:
        tabs.closeOtherTabs(id);
        break;
    case Action::revealInPanel:
        // Passing false asks for no editor focus, as the panel hook called next takes the
        // keyboard.
        tabs.selectTab(id, false);
        if (workspace.showInPanel)
            workspace.showInPanel();
        break;
    case Action::revealExternally:
        if (workspace.revealExternally)
            workspace.revealExternally(url);
        break;
    case Action::copyPath:
        if (workspace.copyPath)
            workspace.copyPath(path);
        break;
    case Action::mention:
        if (workspace.mention)
            detach(workspace.mention({url}), "mentioning a tab's file");
        break;
    }
}

} // namespace corvane::ui
