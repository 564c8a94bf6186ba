/*
 * Lends a row the app's tabs by pointer, without the model.
 */
#include "CorvaneUI/Views/Sidebar/Row.h"
#include "CorvaneUI/WindowModel/AppModel.h"

namespace corvane::ui {

Row::Services rowServices(AppModel &app) {
    return {.tabs = &app.tabs()};
}

} // namespace corvane::ui
