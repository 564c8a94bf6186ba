#include "CorvaneUI/Views/Window/SidebarScenes.h"

#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/Platform/Appearance.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/Terminal/ThemeStore.h"
#include "CorvaneUI/Views/Common/ThemeMenu.h"
#include "CorvaneUI/Views/Projects/ProjectsSidebar.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/MenuBarController.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QMenu>
#include <QPointer>

namespace corvane::ui::SidebarScenes {

void giveThemes(SessionRunner &runner, std::shared_ptr<core::SessionStore> store,
                const Appearance &appearance, Background &background, Sleeper &sleeper) {
    auto *themes = new ThemeModel(ThemeStore::over(std::move(store)),
                                  ThemeLibrary({}, ThemeChoice::systemDefault(), {}, {}, {}),
                                  appearance.isDark(), background, sleeper, &runner);
    QPointer<SessionRunner> owner(&runner);
    themes->onChange = [owner] {
        if (owner)
            owner->views().applyThemes();
    };
    // The desktop turning dark or light repaints every terminal that follows the system.
    QObject::connect(&appearance, &Appearance::isDarkChanged, themes,
                     [themes, &appearance] { themes->setSystemIsDark(appearance.isDark()); });
    runner.views().setThemes(themes);
    detach(themes->load(), "theme library");
}

void attach(MainWindow &window, AppModel &app) {
    QPointer<AppModel> model(&app);
    UndoManager *undo = ProjectsSidebar::undoManager(app);
    MenuBarController &menus = window.menus();
    // Read while the window renders its menus, so the menus follow the undo manager.
    const ThemeMenu::Services themes = ViewServices::themeMenu(app);
    menus.complete = [model, undo, themes](MenuBarContext &context) {
        if (!model)
            return;
        context.undo = {undo->canUndo(), undo->canRedo(), undo->undoActionName(),
                        undo->redoActionName()};
        context.offersTheme = ThemeMenu::themes(themes) != nullptr;
    };
    menus.fillSubmenu = [model, themes](const std::string &id, QMenu &menu) {
        if (!model || id != "theme")
            return;
        if (const auto &open = model->tabs().openSession())
            ThemeMenu::fill(menu, themes, ThemeMenu::SessionScope{*open});
    };
    auto command = window.onCommand;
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

} // namespace corvane::ui::SidebarScenes
