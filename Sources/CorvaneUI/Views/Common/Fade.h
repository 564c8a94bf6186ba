#pragma once

class QWidget;

namespace corvane::ui::Fade {

// Shows the widget and brings its opacity to whole with an ease-out over `milliseconds`, from
// where an overtaken fade left it, or from clear when `afresh` (a new note fades in even over
// the one it replaces). Once whole the widget paints as it would without the fade.
void in(QWidget &widget, int milliseconds, bool afresh = false);

// Brings the widget's opacity to clear with an ease-out over `milliseconds` and hides it then.
void out(QWidget &widget, int milliseconds);

} // namespace corvane::ui::Fade
