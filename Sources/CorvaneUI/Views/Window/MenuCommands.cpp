/*
 * Maps menu command ids to actions on a window's AppModel and puts them in front of whatever
 * command handler the window already has. A chosen id reaches the handler that attach installs,
 * which calls run; run looks the id up in one shared table and hands the entry both the model and
 * the window opener. Entries about a session read the open one at that moment and keep none. An id
 * the table lacks goes on to the earlier handler, so that handler has to be set before attach is
 * called.
 */
#include "CorvaneUI/Views/Window/MenuCommands.h"

#include "CorvaneUI/Views/Sheets/StopSessionQuestion.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/FrontSession.h"
#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"
#include "CorvaneUI/WindowModel/SessionArchiving.h"
#include "CorvaneUI/WindowModel/SessionEdits.h"
#include "CorvaneUI/WindowModel/SessionRestart.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/WindowOverviewCards.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "CorvaneUI/WindowModel/WindowSwitcher.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QPointer>

#include <map>

// Items left without a command here, disabled by the menu bar until their part exists:
// the file workspace's (new file and folder, save, revert, close file, mention, find, go to
// line, the file panel, hidden files, editor placement, preview, reveal) and the welcome sheet.
// The grid arrangement's items have their commands in WindowGridCommands; "Settings…" and
// "Check for Updates…" are the application's (ApplicationScenes).

namespace corvane::ui {

namespace {

using Action = std::function<void(AppModel &, const MenuCommands::OpenWindow &)>;

// An action on the session in front, read when the item is chosen; none in front, nothing.
Action onFront(std::function<void(AppModel &, const SessionSummary &)> act) {
    // The optional is a local object, so the reference given to the action stays valid for the
    // whole call, even if the action changes which session is open.
    return [act = std::move(act)](AppModel &app, const MenuCommands::OpenWindow &) {
        if (const std::optional<SessionSummary> front = app.tabs().openSession())
            act(app, *front);
    };
}

// Fits an action that needs only the model to the table's signature and drops the window opener.
// Unlike onFront it runs whether or not a session is open, so any check for one is left to the
// method it calls.
Action simple(std::function<void(AppModel &)> act) {
    return [act = std::move(act)](AppModel &app, const MenuCommands::OpenWindow &) { act(app); };
}

// The keys are matched exactly by run: an id spelled differently in the menu would fall through to
// the window's earlier handler instead of raising an error.
std::map<std::string, Action> makeActions() {
    std::map<std::string, Action> actions{
        // The View menu's overview item; the toolbar's button goes by "toggleOverview".
        {"overview", simple([](AppModel &app) { WindowOverviewCards::toggleOverview(app); })},
        {"newSession", simple([](AppModel &app) { app.newSessionEntry().showFromMenu(); })},
        {"newProject", simple([](AppModel &app) { app.projectOperations().showNewProject({}); })},
        {"closeSessionView", simple([](AppModel &app) { app.tabClosing().closeOpenSession(); })},
        {"clearScrollback", simple([](AppModel &app) { app.front().clearScrollback(); })},
        {"sessionSwitcher", simple([](AppModel &app) { app.switcher().showSwitcher(); })},
        {"nextSession", simple([](AppModel &app) { app.navigation().selectNextTab(); })},
        {"previousSession", simple([](AppModel &app) { app.navigation().selectPreviousTab(); })},
        {"nextWaitingSession", simple([](AppModel &app) { app.navigation().openNextWaiting(); })},
        {"openInNewWindow",
         [](AppModel &app, const MenuCommands::OpenWindow &openWindow) {
             // Written out rather than wrapped in onFront, which passes on only the model and the
             // session; this entry needs the window opener too.
             if (const std::optional<SessionSummary> front = app.tabs().openSession())
                 SessionActionsMenu::openInNewWindow(ViewServices::sessionMenu(app), *front,
                                                     {.openWindow = openWindow});
         }},
        {"rename", onFront([](AppModel &app, const SessionSummary &s) {
             app.questions().setRenamingSession(s);
         })},
        {"togglePin", onFront([](AppModel &app, const SessionSummary &s) {
             // The new value is the opposite of the state just read, so a pinned session sends
             // false and an unpinned one true.
             app.edits().setPinned(!s.isPinned(), s);
         })},
        {"toggleArchive", onFront([](AppModel &app, const SessionSummary &s) {
             // Both directions get the same undo manager, so archiving and unarchiving are
             // recorded in one place.
             UndoManager *undo = ViewServices::undoManager(app);
             if (s.isArchived())
                 app.archiving().unarchiveSessions({s}, undo);
             else
                 app.archiving().archiveSessions({s}, undo);
         })},
        {"restart",
         onFront([](AppModel &app, const SessionSummary &s) { app.restarts().restart(s); })},
        {"stop", onFront([](AppModel &app, const SessionSummary &s) {
             app.questions().setStoppingSession(s);
         })},
        {"copyAttachCommand",
         onFront([](AppModel &app, const SessionSummary &s) { app.front().copyAttachCommand(s); })},
        {"toggleShellPlacement",
         simple([](AppModel &app) { app.shellActions().toggleShellPlacement(); })},
        {"biggerText", simple([](AppModel &app) { app.front().stepTerminalFontSize(1); })},
        {"smallerText", simple([](AppModel &app) { app.front().stepTerminalFontSize(-1); })},
        {"defaultTextSize", simple([](AppModel &app) { app.front().resetTerminalFontSize(); })},
    };
    // Menu numbers start at 1 and the recent list at 0: "recent1" opens index 0 and "recent9"
    // index 8. Capturing n by value gives each entry its own number.
    for (int n = 1; n <= 9; ++n)
        actions.emplace("recent" + std::to_string(n),
                        simple([n](AppModel &app) { app.navigation().openRecent(n - 1); }));
    return actions;
}

// Built on the first call and shared by every window afterwards. That works because no entry
// captures a model; run supplies it each time.
const std::map<std::string, Action> &actions() {
    static const std::map<std::string, Action> table = makeActions();
    return table;
}

} // namespace

// True means the id is in the table, not that anything happened: "rename" with no session open
// does nothing and still returns true, which keeps the id from reaching the earlier handler.
bool MenuCommands::run(AppModel &app, const std::string &id, const OpenWindow &openWindow) {
    const auto found = actions().find(id);
    if (found == actions().end())
        return false;
    found->second(app, openWindow);
    return true;
}

void MenuCommands::attach(MainWindow &window, AppModel &app, OpenWindow openWindow) {
    // "Stop Process…" only sets the question; the window asks it.
    StopSessionQuestion::present(window, {.ask = app.context().ask,
                                          .texts = ViewServices::sessionTexts(app),
                                          .questions = app.questions(),
                                          .tabClosing = app.tabClosing()});
    // Copied before the assignment below replaces it. The link attached last therefore sees an id
    // first.
    auto previous = window.onCommand;
    // The window's handler can outlive the model; this pointer then reads as null instead of
    // dangling.
    QPointer<AppModel> model(&app);
    window.onCommand = [previous, model,
                        openWindow = std::move(openWindow)](const std::string &id) {
        // With the model gone the test stops before run, and even ids of the table go to the
        // earlier handler.
        if (model && run(*model, id, openWindow))
            return;
        if (previous)
            previous(id);
    };
}

} // namespace corvane::ui
