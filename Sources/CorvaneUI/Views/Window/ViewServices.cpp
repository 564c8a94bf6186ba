#include "CorvaneUI/Views/Window/ViewServices.h"

#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowContext.h"

namespace corvane::ui::ViewServices {

WelcomeView::Services welcome(const AppModel &app) {
    const WindowContext &context = app.context();
    return {.machines = context.machines,
            .openLink = context.openLink,
            .showSettings = context.showSettings};
}

LocateFolderSheet::Services locateFolder(const AppModel &app) {
    const WindowContext &context = app.context();
    return {
        .machines = context.machines, .background = context.background, .sleeper = context.sleeper};
}

} // namespace corvane::ui::ViewServices
