/*
 * Turns a window's state into the titles and enabled states of six menus, as plain data with no
 * widget involved. present() picks the state to read and hands it, with flags for what exists, to
 * one builder per menu, which makes its entries through item(). The builders keep nothing between
 * calls, so a changed state shows only after present() runs again. The File and Session menus are
 * tied together: both read editorHasKeyboard to decide which close command carries its shortcut,
 * so the two tests must stay opposite.
 */
#include "CorvaneUI/Views/Common/MenuBarPresentation.h"

namespace corvane::ui {

namespace {

using Context = Shortcuts::Context;

// Entries made here are visible and have their shortcut in the window context, as those are the
// defaults of the spec. A caller that needs otherwise changes the result, as closeFile and
// themeItem do. An empty shortcut means that the entry shows no key.
MenuItemSpec item(std::string id, std::string title, std::string shortcut, bool enabled,
                  std::string help = {}) {
    MenuItemSpec spec;
    spec.id = std::move(id);
    spec.title = std::move(title);
    spec.shortcut = std::move(shortcut);
    spec.help = std::move(help);
    spec.enabled = enabled;
    return spec;
}

MenuSpec fileMenu(const MenuState &s, bool hasModel, const MenuBarContext::Parts &parts) {
    const auto &f = s.files;
    // The key moves between the two close commands with the keyboard, so one of them owns it.
    MenuItemSpec closeFile = item("closeFile", MenuBarPresentation::closeFileTitle,
                                  f.editorHasKeyboard ? "closeFile" : "", f.hasEditor,
                                  "Closes the file, asking first if it has unsaved changes.");
    // Replaces the window context that item() leaves, since the key belongs to this command only
    // while the editor has the keyboard.
    closeFile.shortcutContext = Context::editor;
    // The flag changes only the wording; whether the item can be chosen follows canMention.
    const std::string mentionHelp =
        f.sessionTakesMentions
            ? "Types the files selected in the file panel, or else the editor’s file, into the "
              "prompt of the session in front."
            : "Types a file into the prompt of the session in front. The session must be "
              "running.";
    // Settings and Quit do not look at the model, so they can be available without a key window,
    // while New Project needs one. Revert needs both of its flags: a file without edits that can
    // be saved offers Save but not Revert.
    return {"File",
            {item("newSession", "New Session…", "newSession", s.hasRunner),
             item("newProject", "New Project…", "", hasModel),
             item("newFile", "New File…", "newFile", f.hasFolder),
             item("newFolder", "New Folder…", "", f.hasFolder),
             item("openFile", "Open File…", "openFile", f.hasFolder), MenuItemSpec::divider(),
             item("save", "Save", "saveFile", f.canSave),
             item("revertToSaved", "Revert to Saved", "", f.isDirty && f.canSave,
                  "Goes back to the file on disk. " +
                      Shortcuts::displayText("undo", Context::editor) + " brings your edits back."),
             closeFile, MenuItemSpec::divider(),
             item("mention", "Mention in Session", "", f.canMention, mentionHelp),
             MenuItemSpec::divider(),
             item("settings", "Settings…", "settings", parts.settingsWindow),
             MenuItemSpec::divider(), item("quit", "Quit Corvane", "quit", true)}};
}

MenuSpec editMenu(const MenuState &s, const MenuBarContext::Undo &undo) {
    // The entries of the submenu are all enabled, so hasText on this parent is their one gate. An
    // entry moved out of the submenu would need that test itself.
    MenuItemSpec find = item("find", "Find", "", s.files.hasText);
    find.submenu = {
        item("findShow", "Find…", "findInFile", true),
        item("findReplace", "Find and Replace…", "findAndReplace", true),
        item("findNext", "Find Next", "findNext", true),
        item("findPrevious", "Find Previous", "findPrevious", true),
        item("findUseSelection", "Use Selection for Find", "useSelectionForFind", true)};
    // Ctrl+Z stays with the terminal and the editor: the window's undo goes by the menu. The
    // clipboard items act on whatever has the keyboard, so they are always there to choose.
    return {"Edit",
            {item("undo", MenuBarPresentation::undoTitle("Undo", undo.undoName), "", undo.canUndo),
             item("redo", MenuBarPresentation::undoTitle("Redo", undo.redoName), "", undo.canRedo),
             MenuItemSpec::divider(), item("cut", "Cut", "cut", true),
             item("copy", "Copy", "copy", true), item("paste", "Paste", "paste", true),
             item("selectAll", "Select All", "selectAll", true), MenuItemSpec::divider(), find,
             item("goToLine", "Go to Line…", "goToLine", s.files.hasText)}};
}

// Only there while a session is in front of a window that can theme it: no empty submenu waits.
MenuItemSpec themeItem(bool offered) {
    // One flag drives both enabled and visible, so the item is never shown greyed out. The submenu
    // stays empty in the spec because its items are made on opening.
    MenuItemSpec theme = item("theme", "Theme", "", offered);
    theme.visible = offered;
    theme.isDynamicSubmenu = true;
    return theme;
}

// Three titles share one id and shortcut. An overview that shows without having been asked for is
// treated as not shown: with showing true and asked false the title is "Show All Sessions" and
// canShow decides. With both true, canGoBack picks the wording while canLeave decides whether the
// item can be chosen.
MenuItemSpec overviewItem(const MenuState::Overview &o) {
    if (o.showing && o.asked)
        return item("overview", o.canGoBack ? "Back to Session" : "Hide All Sessions",
                    "toggleOverview", o.canLeave);
    return item("overview", "Show All Sessions", "toggleOverview", o.canShow);
}

// Titles of the toggles name what choosing them will do, not the present state: an editor placed
// below gives "Move Editor Beside Terminal". The file panel, hidden files and editor placement
// items test hasFileWorkspace besides the state, so they stay disabled while that part is absent.
// Reveal in File Panel goes by hasEditor alone.
MenuSpec viewMenu(const MenuState &s, bool hasModel, bool hasFileWorkspace) {
    const auto &f = s.files;
    const bool editorBelow = f.placement == WorkspacePlacement::below;
    const bool shellsBelow = s.shells.placement == WorkspacePlacement::below;
    return {
        "View",
        {overviewItem(s.overview), MenuItemSpec::divider(),
         item("toggleSidebar", s.sidebarVisible ? "Hide Session List" : "Show Session List",
              "toggleSidebar", hasModel),
         item("toggleFilePanel", f.panelVisible ? "Hide File Panel" : "Show File Panel",
              "toggleFilePanel", hasFileWorkspace && s.openSession.has_value()),
         item("toggleHiddenFiles", f.showsHiddenFiles ? "Hide Hidden Files" : "Show Hidden Files",
              "toggleHiddenFiles", hasFileWorkspace && hasModel),
         item("toggleEditorPlacement",
              editorBelow ? "Move Editor Beside Terminal" : "Move Editor Below Terminal", "",
              hasFileWorkspace && hasModel),
         item("togglePreview", f.showsPreview ? "Show Markdown Source" : "Show Markdown Preview",
              "togglePreview", f.canPreview),
         item("switchEditorAndTerminal", "Switch Between Editor and Terminal",
              "switchEditorAndTerminal", f.hasEditor),
         item("revealInFilePanel", "Reveal in File Panel", "revealInFilePanel", f.hasEditor),
         MenuItemSpec::divider(),
         item("toggleShells", s.shells.showing ? "Hide Terminal" : "Show Terminal", "toggleShells",
              s.shells.canToggle),
         item("newShell", "New Terminal", "newShell", s.shells.canOpen),
         // Terminals that are hidden take the placement when they show.
         item("toggleShellPlacement",
              shellsBelow ? "Move Terminal Beside Session" : "Move Terminal Below Session", "",
              hasModel),
         MenuItemSpec::divider(),
         item("biggerText", "Bigger Text", "biggerText", s.canGrowTerminalFont),
         item("smallerText", "Smaller Text", "smallerText", s.canShrinkTerminalFont),
         item("defaultTextSize", "Default Text Size", "defaultTextSize",
              hasModel && !s.isDefaultTerminalFontSize)}};
}

MenuSpec sessionMenu(const MenuState &s, bool hasModel, bool arranges, bool hasSwitcher,
                     bool offersTheme) {
    const bool hasSession = s.openSession.has_value();
    // Held as an int to compare with the signed n below. With three names, recent1 to recent3 are
    // enabled and recent4 to recent9 are not.
    const int recentCount = static_cast<int>(s.recentNames.size());
    std::vector<MenuItemSpec> items{
        item("sessionSwitcher", "Session Switcher", "sessionSwitcher", hasSwitcher && hasModel),
        MenuItemSpec::divider()};
    // Nine fixed items: past the recent sessions they stand as placeholders, disabled.
    for (int n = 1; n <= 9; ++n)
        items.push_back(item("recent" + std::to_string(n),
                             MenuBarPresentation::recentTitle(n - 1, s),
                             "recent" + std::to_string(n), hasModel && n <= recentCount));
    // hasSession must be tested first, because reading through an empty optional is undefined.
    // Without a session both flags are false, and the titles fall back to "Pin" and "Archive".
    const bool pinned = hasSession && s.openSession->isPinned();
    const bool archived = hasSession && s.openSession->isArchived();
    // The archive item bars one case besides a missing session: a live session that is not
    // archived cannot be archived, while a live one that already is can be unarchived. Next and
    // Previous need two recent sessions, as with one there is no other to go to. Clear Scrollback
    // is also enabled without a live session when terminals are showing.
    std::vector<MenuItemSpec> rest{
        MenuItemSpec::divider(),
        item("closeSessionView", "Close Session View",
             s.files.editorHasKeyboard ? "" : "closeSessionView", hasSession,
             "Closes the view. It never stops the process, and a pinned session stays listed."),
        // Needs no model: it closes whichever window is in front.
        item("closeWindow", "Close Window", "closeWindow", true,
             "Closes this window. The sessions in it keep running."),
        item("clearScrollback", "Clear Scrollback", "clearScrollback",
             s.openSessionIsLive || s.shells.showing),
        MenuItemSpec::divider(),
        item("nextSession", "Next Session", "nextSession", recentCount >= 2),
        item("previousSession", "Previous Session", "previousSession", recentCount >= 2),
        item("nextWaitingSession", "Next Waiting Session", "nextWaitingSession",
             s.hasSessionWaitingForPerson,
             "Goes to a session waiting on a permission or a question first, then to one whose "
             "turn has finished."),
        MenuItemSpec::divider(),
        item("openInNewWindow", "Open in New Window", "openInNewWindow", hasSession),
        item("openInGrid", MenuBarPresentation::gridTitle(s.gridTargetCount), "",
             s.gridTargetCount != 0 && arranges),
        MenuItemSpec::divider(),
        item("rename", "Rename…", "", hasSession),
        themeItem(hasSession && offersTheme),
        item("togglePin", pinned ? "Unpin" : "Pin", "togglePin", hasSession),
        item("toggleArchive", archived ? "Unarchive" : "Archive", "",
             hasSession && !(s.openSessionIsLive && !archived)),
        MenuItemSpec::divider(),
        item("restart", "Restart Process", "", s.canRestartOpenSession,
             "Quits the CLI and resumes the same conversation in a new process."),
        item("stop", "Stop Process…", "", s.canStopOpenSession),
        item("copyAttachCommand", "Copy Attach Command", "", s.canCopyAttachCommand)};
    // Appended after the loop, so the menu runs from the switcher through the recent sessions to
    // the commands for the open one.
    items.insert(items.end(), rest.begin(), rest.end());
    return {"Session", std::move(items)};
}

MenuSpec windowMenu(bool hasModel, bool arranges) {
    // A missing model, registry or arrangement part disables both commands, but they stay listed.
    const bool enabled = hasModel && arranges;
    return {"Window",
            {MenuItemSpec::divider(),
             item("arrangeInGrid", MenuBarPresentation::arrangeTitle, "arrangeInGrid", enabled,
                  "Arranges every window on this display in a grid, in Open Sessions' order."),
             item("closeOtherWindows", MenuBarPresentation::closeOthersTitle, "", enabled,
                  "Closes every window but this one and the main one. The sessions in them keep "
                  "running.")}};
}

// Only the welcome item depends on the model. Updates follow their own flag, and About can always
// be chosen.
MenuSpec helpMenu(bool hasModel, bool hasWelcomeSheet, bool updatesAvailable) {
    return {"Help",
            {item("welcome", "Welcome to Corvane", "", hasWelcomeSheet && hasModel),
             MenuItemSpec::divider(),
             item("checkForUpdates", "Check for Updates…", "", updatesAvailable),
             MenuItemSpec::divider(), item("about", MenuBarPresentation::aboutTitle, "", true)}};
}

} // namespace

std::vector<MenuSpec> MenuBarPresentation::present(const MenuBarContext &context) {
    // Stands in for a missing state, so that the builders can read s without testing for null.
    // hasModel is passed beside it, because some items must be disabled without a model and the
    // default state does not carry that fact.
    static const MenuState empty;
    const bool hasModel = context.state != nullptr;
    const MenuState &s = hasModel ? *context.state : empty;
    const auto &parts = context.parts;
    // Covers opening sessions in a grid, arranging windows and closing the others; each of these
    // also has its own condition in its builder.
    const bool arranges = context.hasRegistry && parts.windowArrangement;
    return {
        fileMenu(s, hasModel, parts),
        editMenu(s, context.undo),
        viewMenu(s, hasModel, parts.fileWorkspace),
        sessionMenu(s, hasModel, arranges, parts.sessionSwitcher, hasModel && context.offersTheme),
        windowMenu(hasModel, arranges),
        helpMenu(hasModel, parts.welcomeSheet, context.updatesAvailable)};
}

// Leaves no trailing space when the action has no name: "Undo" alone stays "Undo", and with
// "Rename" it becomes "Undo Rename".
std::string MenuBarPresentation::undoTitle(const std::string &verb, const std::string &actionName) {
    return actionName.empty() ? verb : verb + " " + actionName;
}

// A count of 1 keeps the plain title although the item can then be enabled, since sessionMenu only
// tests for a count other than 0. A count of 3 gives "Open 3 Sessions in Grid".
std::string MenuBarPresentation::gridTitle(int count) {
    if (count < 2)
        return "Open in Grid";
    return "Open " + std::to_string(count) + " Sessions in Grid";
}

// The index counts from 0 and the placeholder from 1: with two names, index 1 gives the second
// name and index 2 gives "Recent Session 3". The lower bound is tested before the cast, because a
// negative index would turn into a huge unsigned one.
std::string MenuBarPresentation::recentTitle(int index, const MenuState &state) {
    if (index >= 0 && index < static_cast<int>(state.recentNames.size()))
        return state.recentNames[static_cast<std::size_t>(index)];
    return "Recent Session " + std::to_string(index + 1);
}

} // namespace corvane::ui
