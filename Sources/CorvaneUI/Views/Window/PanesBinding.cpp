/*
 * Connects a window's sidebar width, tab menus and status bar items to its model. Dragging the
 * handle only asks the layout for a width; the width that is shown is read back from the layout by
 * `apply`, which runs on a pane resize and through the live binding. The window's content width
 * goes along with each read, because the answer depends on it.
 */
#include "CorvaneUI/Views/Window/PanesBinding.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/SidebarResizer.h"
#include "CorvaneUI/Views/Window/WorkspaceBinding.h"
#include "CorvaneUI/Views/Workspace/ArtifactItem.h"
#include "CorvaneUI/Views/Workspace/ProgramCopyItem.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/Views/Workspace/TabStripView.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"

#include <cmath>
#include <limits>

namespace corvane::ui {

void PanesBinding::attach(MainWindow &window, AppModel &app, ProgramCopies *copies,
                          SessionActionsMenu::Options tabMenu) {
    WindowLayout *layout = &app.layout();
    MainWindow *shown = &window;
    SidebarResizer &resizer = *window.sidebarResizer();
    // These callbacks keep raw pointers to the layout and the window, so both must stay alive for
    // as long as the handle can call them.
    resizer.shownWidth = [layout, shown] { return layout->sidebarWidth(shown->contentWidth()); };
    resizer.resize = [layout, shown](double width) {
        layout->setSidebarWidth(width, shown->contentWidth());
    };
    // The default whatever the window's width: the window then shows what fits.
    resizer.reset = [layout] {
        layout->setSidebarWidth(WindowLayout::defaultSidebarWidth,
                                std::numeric_limits<double>::infinity());
    };
    auto apply = [layout, shown] {
        // The layout works in doubles and the window takes whole pixels: 239.6 becomes 240, where
        // a bare cast would give 239.
        shown->setSidebarWidth(
            static_cast<int>(std::lround(layout->sidebarWidth(shown->contentWidth()))));
    };
    // The frame may not become narrower than the panes it shows need.
    LiveUpdate::bind(&window, [layout, shown] {
        shown->setMinimumWidth(static_cast<int>(std::lround(layout->minimumWindowWidth())));
    });
    // The content width comes from the window and not from the layout, so a resize has to run this
    // again as well as a change in the model.
    window.onPanesResized = apply;
    LiveUpdate::bind(&window, apply);
    // The workspace has to be attached first, since the tab strip that takes the options comes
    // from the binding it returns.
    WorkspaceBinding::attach(window, app)->tabStrip()->setMenuOptions(std::move(tabMenu));
    const WindowContext &context = app.context();
    window.statusView()->addAfterGit(
        new ArtifactItem(*context.clock, app.artifacts(), window.statusView()));
    if (copies) {
        const ProgramCopyRuns runs{.lookup = app.runnerParts().lookup,
                                   .shells = app.runnerParts().shells};
        window.statusView()->placeNote(StatusBarView::Note::programCopy,
                                       new ProgramCopyItem(runs, context.announce, *copies));
    }
}

} // namespace corvane::ui
