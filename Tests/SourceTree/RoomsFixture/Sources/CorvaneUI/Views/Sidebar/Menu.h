#pragma once

namespace corvane::ui {

class AppModel;

// The whole model, where only the tabs are read.
void fill(AppModel &app);

} // namespace corvane::ui
