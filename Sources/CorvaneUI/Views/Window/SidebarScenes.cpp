/*
 * Supplies the theme library, the menu links and the sidebar column of the application's windows.
 * giveThemes sets one theme model on the run views, and its changes are then applied to them.
 * attach lets a window's menus read the undo manager and the themes, and puts undo and redo in
 * front of the window's command handler. makeView builds the session list and adds the other
 * sections to it. Both take the undo manager from ViewServices, so the sidebar's changes appear in
 * the Edit menu unless the caller's options name another manager.
 */
#include "CorvaneUI/Views/Window/SidebarScenes.h"

#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/Platform/Appearance.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/Terminal/ThemeStore.h"
#include "CorvaneUI/Views/Common/ThemeMenu.h"
#include "CorvaneUI/Views/Projects/ProjectsSidebar.h"
#include "CorvaneUI/Views/Sheets/RenameSessionSheet.h"
#include "CorvaneUI/Views/Sidebar/CompactSessionRow.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionsSection.h"
#include "CorvaneUI/Views/Sidebar/SessionListBinding.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/Views/Usage/PlanUsageSection.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/MenuBarController.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QMenu>
#include <QPointer>

namespace corvane::ui::SidebarScenes {

void giveThemes(RunViews &views, std::shared_ptr<core::SessionStore> store,
                const Appearance &appearance, Background &background, Sleeper &sleeper) {
    // Starts with a nearly empty library set to the system default choice, which serves until the
    // stored one has been read.
    auto *themes = new ThemeModel(ThemeStore::over(std::move(store)),
                                  ThemeLibrary({}, ThemeChoice::systemDefault(), {}, {}, {}),
                                  appearance.isDark(), background, sleeper, &views);
    // A change reported after the views are gone finds this null and does nothing.
    QPointer<RunViews> owner(&views);
    themes->onChange = [owner] {
        if (owner)
            owner->applyThemes();
    };
    // The desktop turning dark or light repaints every terminal that follows the system.
    QObject::connect(&appearance, &Appearance::isDarkChanged, themes,
                     [themes, &appearance] { themes->setSystemIsDark(appearance.isDark()); });
    views.setThemes(themes);
    // Started after the callback and the views have been set up, so the result of the load has
    // somewhere to go. Nothing here waits for it.
    detach(themes->load(), "theme library");
}

// Wraps the command handler the window has at this moment, so handlers that should still receive
// the other ids must be installed before this call.
void attach(MainWindow &window, AppModel &app) {
    QPointer<AppModel> model(&app);
    UndoManager *undo = ViewServices::undoManager(app);
    MenuBarController &menus = window.menus();
    // Read while the window renders its menus, so the menus follow the undo manager.
    const ThemeMenu::Services themes = ViewServices::themeMenu(app);
    // The undo manager is held as a raw pointer and is touched only after the check that the model
    // still exists. The context stays as it was when the model is gone.
    menus.complete = [model, undo, themes](MenuBarContext &context) {
        if (!model)
            return;
        context.undo = {undo->canUndo(), undo->canRedo(), undo->undoActionName(),
                        undo->redoActionName()};
        context.offersTheme = ThemeMenu::themes(themes) != nullptr;
    };
    // Called with the id of whichever submenu is opening, so ids other than "theme" are left
    // alone. With no session open the theme submenu gets no entries from here.
    menus.fillSubmenu = [model, themes](const std::string &id, QMenu &menu) {
        if (!model || id != "theme")
            return;
        if (const auto &open = model->tabs().openSession())
            ThemeMenu::fill(menu, themes, ThemeMenu::SessionScope{*open});
    };
    auto command = window.onCommand;
    // Undo and redo end here even when the model is gone, so the earlier handler never receives
    // them; every other id is passed on to it.
    window.onCommand = [model, undo, command](const std::string &id) {
        if (id == "undo" || id == "redo") {
            if (model && id == "undo")
                undo->undo();
            else if (model)
                undo->redo();
            return;
        }
        if (command)
            command(id);
    };
}

// The view is created without a parent, so the caller has to place it in a widget or delete it.
SessionListView *makeView(AppModel &app, SessionActionsMenu::Options menuOptions) {
    auto *view = new SessionListView;
    // Archiving and project membership are undone through the window's one undo manager.
    if (!menuOptions.undo)
        menuOptions.undo = ViewServices::undoManager(app);
    // Designated initializers must follow the order in which the struct declares its members, or
    // this does not compile.
    SessionListBinding::Facets facets{.browser = app.browser(),
                                      .tabs = app.tabs(),
                                      .opening = app.opening(),
                                      .flags = app.flags(),
                                      .folds = app.folds(),
                                      .navigation = app.navigation(),
                                      .machines = app.machines(),
                                      .archiving = app.archiving(),
                                      .saving = app.saving(),
                                      .welcomePane = app.welcomePane()};
    const SessionActionsMenu::Services menus = ViewServices::sessionMenu(app);
    SessionActionsMenu::ForWindow sessionMenu = SessionActionsMenu::forWindow(menus);
    // These callbacks run long after this function has returned: the filter one refers to the
    // model, which must therefore outlive the column, while the group menu one carries its own
    // copy of the services.
    SessionListBinding::WindowActions window{
        .setFilter = [&app](SessionFilter filter) { app.setFilter(std::move(filter)); },
        .menuEntries = std::move(sessionMenu.entries),
        .fillMenu = std::move(sessionMenu.fill),
        .fillGroupMenu =
            [menus](QMenu &menu, const ProjectGroup &group,
                    const SessionActionsMenu::Options &options) {
                SessionActionsMenu::fillGroup(menu, menus, group, options);
            }};
    // The options are passed without a move because the open sessions section below needs them
    // too; that last use is the one that may move them. Their undo manager is filled in above so
    // that both receive it.
    new SessionListBinding(ViewServices::sessionList(app), facets, std::move(window), *view,
                           menuOptions);
    ProjectsSidebar::attach(
        view,
        ViewServices::projectsSidebar(
            app, CompactSessionRow::maker(ViewServices::compactSessionRow(app))),
        view->undoBar());
    // Open sessions come first, above the projects.
    OpenSessionsSection::attach(view, ViewServices::openSessions(app), std::move(menuOptions));
    RenameSessionSheet::present(ViewServices::renameSheet(app), *view);
    // The plan-usage card stands at the foot of the column, under the list.
    const WindowContext &context = app.context();
    // Without run reports the card is left out and the rest of the column stands unchanged.
    if (RunReports *reports = app.runnerParts().reports)
        PlanUsageSection::attach(reports->planUsage(), context.clock, context.sleeper, view);
    return view;
}

} // namespace corvane::ui::SidebarScenes
