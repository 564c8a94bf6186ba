/*
 * Puts the grid commands in front of a window's command handler and ties the window to the
 * WindowRegistry that carries them out. Once attached, the window's handler keeps three ids for
 * itself and passes the others to the handler it replaced; opener offers the same grid opening for
 * sessions that its caller picks.
 */
#include "CorvaneUI/Views/Window/WindowGridCommands.h"

#include "CorvaneUI/Views/Common/MenuBarPresentation.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/TabSelection.h"

#include <QPointer>
#include <QWindow>

namespace corvane::ui {

void WindowGridCommands::attach(MainWindow &window, AppModel &app, WindowRegistry &registry,
                                WindowRegistry::OpenWindow openWindow) {
    // Asking for winId() makes Qt create the platform window; before that windowHandle() may be
    // null and the registry would be given no window.
    if (!window.windowHandle())
        window.winId();
    registry.attach(window.windowHandle(), app.windowID());
    // Copied before onCommand is replaced below, or the commands handled so far would be lost. A
    // handler assigned to onCommand later has to chain in the same way.
    auto previous = window.onCommand;
    QPointer<AppModel> model(&app);
    QPointer<WindowRegistry> windows(&registry);
    window.onCommand = [previous, model, windows,
                        openWindow = std::move(openWindow)](const std::string &id) {
        const bool ours = id == "arrangeInGrid" || id == "closeOtherWindows" || id == "openInGrid";
        if (!ours) {
            if (previous)
                previous(id);
            return;
        }
        // Ends here for the grid's own ids too, so they never fall through to the previous
        // handler.
        if (!model || !windows)
            return;
        if (id == "arrangeInGrid")
            windows->arrangeWindows(*model, ViewServices::undoManager(*model));
        else if (id == "closeOtherWindows")
            windows->closeOtherWindows(*model);
        else
            windows->openInGrid(model->selection().gridTargetsForMenu(), *model, openWindow);
    };
}

WindowGridCommands::OpenInGrid WindowGridCommands::opener(AppModel &app, WindowRegistry &registry,
                                                          WindowRegistry::OpenWindow openWindow) {
    QPointer<AppModel> model(&app);
    QPointer<WindowRegistry> windows(&registry);
    return [model, windows,
            openWindow = std::move(openWindow)](const std::vector<SessionSummary> &sessions) {
        if (model && windows)
            windows->openInGrid(sessions, *model, openWindow);
    };
}

void WindowGridCommands::enable(MenuBarContext &context) {
    context.parts.windowArrangement = true;
}

} // namespace corvane::ui
