/*
 * Each function takes a whole object and calls one member on it.
 */
#include "CorvaneUI/Views/Sidebar/Menu.h"

#include "CorvaneUI/WindowModel/AppModel.h"

namespace corvane::ui {

void fill(AppModel &app) {
    app.tabs();
}

void ask(SessionRunner *runner) {
    runner->lookup();
}

} // namespace corvane::ui
